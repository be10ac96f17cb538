/*
 * Free functions with no shared state that read the fixed file layout of an HTML5 package and
 * check the answers of its player script. The paths and the HTML lookup locate the package's
 * files, the slide count is read from the outline with a cap, and the answers returned by
 * evaluated scripts are checked strictly before the course manager uses them.
 */
#include "course/html5package.h"

#include "course/coursepagelimit.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <limits>

namespace Html5Package {

QString outlinePath(const QString &folder)
{
    return folder + QStringLiteral("/data/pres/outline.xml");
}

QString slidePicturePath(const QString &folder)
{
    return folder + QStringLiteral("/data/pres/sb1.jpg");
}

QString findHtmlFile(const QString &folder)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (entry.suffix() == QLatin1String("html"))
            return entry.absoluteFilePath();
    }
    return QString();
}

unsigned int slideCount(const QString &outline)
{
    QDomDocument document;
    if (!document.setContent(outline))
        return 0;
    // Example: "<?xml version='1.0'?><outline><s/><s/></outline>" has the outline as its second
    // top-level node, and its two children give 2.
    const QDomNode second = document.firstChild().nextSibling();
    if (second.isNull())
        return 0;
    const int count = second.childNodes().count();
    // More slides than CoursePageLimit::mostPages counts as a broken outline, not as a truncated
    // one.
    if (count <= 0 || quint32(count) > CoursePageLimit::mostPages)
        return 0;
    return unsigned(count);
}

unsigned int readSlideCount(const QString &outlineFile)
{
    QFile file(outlineFile);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return slideCount(QString::fromUtf8(file.readAll()));
}

bool isReadyAnswer(const QVariant &answer)
{
    return answer.isValid();
}

bool readClickCount(const QVariant &answer, unsigned int &count)
{
    // 4294967295, which a double holds exactly.
    constexpr double most = std::numeric_limits<quint32>::max();
    switch (answer.userType()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        const double value = answer.toDouble();
        // Examples: 3.0 gives 3, while 2.5, -1, NaN and 4294967296.0 are refused.
        if (!std::isfinite(value) || value < 0 || value > most || std::floor(value) != value)
            return false;
        count = unsigned(value);
        return true;
    }
    case QMetaType::QString: {
        const QString text = answer.toString();
        // More than ten digits is always above the limit; a ten-digit text can still be too large,
        // and that is checked below.
        if (text.isEmpty() || text.size() > 10)
            return false;
        for (const QChar c : text) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
        const qulonglong value = text.toULongLong();
        // Example: "4294967295" is accepted, while "4294967296" is refused.
        if (value > quint32(most))
            return false;
        count = unsigned(value);
        return true;
    }
    default:
        return false;
    }
}

} // namespace Html5Package
