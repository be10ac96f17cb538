/*
 * Turns one reply element, a map of keys to variants, into a GroupInfo. common fills the fields
 * courses and lessons share. course then adds the planned begin and end dates reformatted for
 * display, and lesson adds the parent id. Every lookup goes through QMap::value, so an absent key
 * yields an invalid QVariant that converts to 0, false or empty text.
 */
#include "class/reviewrecords.h"

#include <QDateTime>

namespace {

// "yyyy-MM-dd hh:mm:ss" shown as "yyyy年MM月dd日"; empty when it does not parse.
QString displayDate(const QVariant &value)
{
    // Text of any other shape, such as a date with no time part, fails to parse and yields the
    // empty string.
    const QDateTime time = QDateTime::fromString(value.toString(), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return time.isValid() ? time.toString(QStringLiteral("yyyy年MM月dd日")) : QString();
}

GroupInfo common(const QMap<QString, QVariant> &e)
{
    GroupInfo info;
    // Read as a 64-bit number and turned back into text, so a numeric id and a digit string both
    // give the same digits. Text that is not a number gives "0".
    info.setId(QString::number(e.value(QStringLiteral("id")).toLongLong()));
    info.setTitle(e.value(QStringLiteral("title")).toString());
    info.setBeginTime(e.value(QStringLiteral("beginTime")).toString());
    info.setActualTime(e.value(QStringLiteral("actualTime")).toString());
    info.setGradeName(e.value(QStringLiteral("gradeName")).toString());
    info.setClassName(e.value(QStringLiteral("className")).toString());
    info.setSubjectName(e.value(QStringLiteral("subjectName")).toString());
    info.setTeacherId(e.value(QStringLiteral("teacherId")).toString());
    info.setTeacherName(e.value(QStringLiteral("teacherName")).toString());
    info.setVideoId(e.value(QStringLiteral("videoId")).toString());
    info.setStatus(e.value(QStringLiteral("status")).toInt());
    info.setIsParent(e.value(QStringLiteral("isParent")).toInt());
    // Any non-zero value counts as viewable.
    info.setCanLook(e.value(QStringLiteral("isCanLook")).toInt() != 0);
    info.setLessonType(e.value(QStringLiteral("lessonType")).toInt());
    return info;
}

} // namespace

namespace ReviewRecords {

GroupInfo course(const QMap<QString, QVariant> &element)
{
    GroupInfo info = common(element);
    info.setPlanBeginTime(displayDate(element.value(QStringLiteral("planBeginTime"))));
    info.setPlanEndTime(displayDate(element.value(QStringLiteral("planEndTime"))));
    return info;
}

GroupInfo lesson(const QMap<QString, QVariant> &element)
{
    GroupInfo info = common(element);
    info.setParentId(element.value(QStringLiteral("parentId")).toInt());
    return info;
}

} // namespace ReviewRecords
