// Arbitrary bytes as one course-file line of the class server through the line reader. Whatever
// it accepts must carry only ids that stay inside the cache folder.

#include "course/coursefileline.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

bool staysInside(const QString &fileIdAll)
{
    return CourseFileLine::isFileIdAll(fileIdAll) && !fileIdAll.contains(QLatin1Char('/'))
           && !fileIdAll.contains(QLatin1Char('\\')) && !fileIdAll.contains(QLatin1String(".."));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    qInstallMessageHandler(quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString line = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    CourseFileLine out;
    if (!CourseFileLine::read(line, QStringLiteral("u1"), out))
        return 0;
    if (out.kind == CourseFileLine::FileList) {
        for (const UserFile &file : qAsConst(out.files)) {
            if (!staysInside(file.fileIdAll()) || file.id() != file.fileIdAll() + QStringLiteral("@u1"))
                std::abort();
        }
    } else if (!staysInside(out.fileIdAll)) {
        std::abort();
    }
    return 0;
}
