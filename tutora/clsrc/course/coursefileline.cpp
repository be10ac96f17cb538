/*
 * Reads one tab-separated class-server line about course files into a CourseFileLine. read splits
 * the line, chooses a branch by field 1 and fills only the fields of that kind. Every file id it
 * keeps, whether given whole or joined from a server id and course type, must first pass
 * isFileIdAll. A refused id drops the whole line, or in a list only that entry. Field counts are
 * checked before any field is indexed, and a rejected line is logged with at most its first 256
 * characters.
 */
#include "course/coursefileline.h"

#include "utils/stringutil.h"

#include <QStringList>
#include <QtDebug>

namespace {

bool isAsciiAlnum(QChar c)
{
    // Only ASCII letters and digits pass; any other character, such as 'é', fails.
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

bool isDigits(const QString &text)
{
    // An empty text is not digits, so an id that ends in "_" fails.
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c.unicode() < '0' || c.unicode() > '9')
            return false;
    }
    return true;
}

// Integers of the protocol: base 10, a field that does not parse counts as 0.
int toNumber(const QString &field)
{
    bool ok = false;
    const int value = field.toInt(&ok, 10);
    return ok ? value : 0;
}

// The server names a file by its id and course type; together they form the fileIdAll.
QString joinId(const QString &serverId, const QString &courseType)
{
    // For example, server id "a1" and course type "3" give "a1_3".
    return serverId + QLatin1Char('_') + courseType;
}

bool refuseId(const QString &fileIdAll, const QString &line)
{
    if (CourseFileLine::isFileIdAll(fileIdAll))
        return false;
    qWarning() << "the fileIdAll is refused! fia:" << fileIdAll.left(64) << "msg:" << line.left(256);
    return true;
}

bool readList(const QStringList &f, const QString &line, const QString &userId,
              CourseFileLine &out)
{
    // A list line with more than three fields is still read with only a warning; read has already
    // turned away lines with fewer than three.
    if (f.size() != 3)
        qWarning() << "the msgListSize != 3 error! " << "msg:" << line.left(256);
    QList<QMap<QString, QVariant>> maps;
    // Field 2 holds a JSON list of objects. If it does not parse, the whole line is dropped, while
    // an entry with a refused id is only skipped.
    if (!StringUtil::jsonToList(f.at(2), maps))
        return false;
    for (const QMap<QString, QVariant> &map : qAsConst(maps)) {
        const QString fileIdAll = joinId(map.value(QStringLiteral("id")).toString(),
                                         map.value(QStringLiteral("courseType")).toString());
        if (refuseId(fileIdAll, line))
            continue;
        UserFile file;
        file.composeId(fileIdAll, userId);
        file.setFileName(map.value(QStringLiteral("fileName")).toString());
        // The course type is taken from the file name; the courseType field is used only inside
        // the id.
        file.setCourseType(file.fileName());
        file.setFileSize(map.value(QStringLiteral("fileSize")).toString());
        file.setUploadDate(map.value(QStringLiteral("uploadDate")).toString().left(16));
        out.files.append(file);
    }
    return true;
}

} // namespace

bool CourseFileLine::isFileIdAll(const QString &fileIdAll)
{
    // The first "_" splits the id, and sep <= 0 refuses both a missing "_" (-1) and a leading one
    // (0). The part after it must be all digits, so a second "_" fails there. For example,
    // "ab12_3" passes, while "ab/12_3", "_3" and "ab_3x" fail.
    const int sep = fileIdAll.indexOf(QLatin1Char('_'));
    if (sep <= 0 || !isDigits(fileIdAll.mid(sep + 1)))
        return false;
    for (int i = 0; i < sep; ++i) {
        if (!isAsciiAlnum(fileIdAll.at(i)))
            return false;
    }
    return true;
}

bool CourseFileLine::read(const QString &line, const QString &userId, CourseFileLine &out)
{
    // out is reset first, so no field of an earlier line carries over into this one.
    out = CourseFileLine();
    // Empty fields are kept so each field keeps its index; for example, "4\t0\t\tid" still has the
    // id at index 3.
    const QStringList f = line.split(QLatin1Char('\t'), Qt::KeepEmptyParts);
    if (f.size() < 3) {
        qWarning() << "the msgListSize < 3 error! " << "msg:" << line.left(256);
        return false;
    }
    const QString &kind = f.at(1);
    if (kind == QLatin1String("0") || kind == QLatin1String("1")) {
        // kind is set before any check can fail, so the manager can still count a dropped FileInfo
        // answer for a waiting joiner.
        out.kind = FileInfo;
        if (f.size() < 6) {
            qWarning() << "the msgListSize < 6 error! " << "msg:" << line.left(256);
            return false;
        }
        // The name (2) and URL (4) may be empty. A flag that is present but not a number becomes
        // 0.
        if (f.at(3).isEmpty() || f.at(5).isEmpty()) {
            qWarning() << "fileIdAll or fileFlag is empty!";
            return false;
        }
        if (refuseId(f.at(3), line))
            return false;
        out.fileName = f.at(2);
        out.fileIdAll = f.at(3);
        out.fileUrl = f.at(4);
        out.number = toNumber(f.at(5));
        return true;
    }
    if (kind == QLatin1String("2")) {
        out.kind = FileList;
        return readList(f, line, userId, out);
    }
    if (kind == QLatin1String("3")) {
        out.kind = FilePushed;
        if (f.size() < 6) {
            qWarning() << "the msgListSize != 6 error! " << "msg:" << line.left(256);
            return false;
        }
        // Only fields 2 and 5 are read, to form the id.
        out.fileIdAll = joinId(f.at(2), f.at(5));
        return !refuseId(out.fileIdAll, line);
    }
    if (kind == QLatin1String("5")) {
        out.kind = DeleteResult;
        if (f.size() < 5) {
            qWarning() << "the msgListSize < 5 error!" << "msg:" << line.left(256);
            return false;
        }
        out.fileIdAll = joinId(f.at(2), f.at(3));
        out.number = toNumber(f.at(4));
        return !refuseId(out.fileIdAll, line);
    }
    if (kind == QLatin1String("6")) {
        out.kind = UploadConverted;
        if (f.size() < 8) {
            qWarning() << "the msgListSize < 8 error! " << "msg:" << line.left(256);
            return false;
        }
        // The transfer id (2) and result (7) must not be empty; field 4 is not read.
        if (f.at(2).isEmpty() || f.at(7).isEmpty()) {
            qWarning() << "the fileName or fileId is empty! ";
            return false;
        }
        out.transferId = f.at(2);
        out.fileIdAll = joinId(f.at(3), f.at(5));
        out.fileName = f.at(6);
        out.number = toNumber(f.at(7));
        return !refuseId(out.fileIdAll, line);
    }
    // Any other kind, "4" among them, is dropped here.
    qWarning() << "the msgType unknown error! " << "msg:" << line.left(256);
    return false;
}
