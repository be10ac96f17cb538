// Arbitrary bytes as an HTML5 package's outline or as a player's step-count answer. The first
// byte picks the reader: 'o' the outline, 't' an answer as text, 'n' an answer as a number
// (the next eight bytes). A slide count stays within what a course file can have; a step
// count is only ever taken from plain digits or a whole number.

#include "course/coursepagelimit.h"
#include "course/html5package.h"

#include <QCoreApplication>
#include <QVariant>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    qInstallMessageHandler(quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const char kind = char(data[0]);
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), int(size - 1));
    if (kind == 'o') {
        if (Html5Package::slideCount(QString::fromUtf8(rest)) > CoursePageLimit::mostPages)
            abort();
    } else if (kind == 't') {
        const QString text = QString::fromUtf8(rest);
        unsigned int count = 0;
        if (Html5Package::readClickCount(QVariant(text), count)) {
            for (const QChar c : text)
                if (!c.isDigit() || c.unicode() > '9')
                    abort();
            if (QString::number(count) != QString::number(text.toULongLong()))
                abort();
        }
    } else if (kind == 'n' && rest.size() >= 8) {
        double value = 0;
        memcpy(&value, rest.constData(), sizeof value);
        unsigned int count = 0;
        if (Html5Package::readClickCount(QVariant(value), count) && double(count) != value)
            abort();
    }
    return 0;
}
