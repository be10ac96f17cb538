// Feeds arbitrary bytes to the web-API reply readers as the HTTP client hands them over.
#include "utils/stringutil.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = [] {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        return true;
    }();
    Q_UNUSED(quiet)

    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    RecordList list;
    QString loginStatus;
    QString body;
    StringUtil::httpJsonToList(text, list);
    StringUtil::httpJsonToList(text, list, loginStatus);
    StringUtil::httpJsonToString(text, loginStatus, body);
    RecordList array;
    if (StringUtil::jsonToList(text, array)) {
        QString json;
        StringUtil::listToJson(array, json);
        // What the writer makes, the array reader reads back with as many rows.
        RecordList back;
        if (!StringUtil::jsonToList(json, back) || back.size() != array.size())
            __builtin_trap();
    }
    StringUtil::stringToJsonObject(text);
    StringUtil::pinyinInitials(text);
    return 0;
}
