#pragma once
// One WebRTC lesson (type 0) as the class-server peer serves it to the real client, and the
// screen helpers that find its panel's start button.
#include "desktopinput.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QRect>
#include <QStringList>

namespace WebRtcLesson {

const QString kUser = QStringLiteral("10001");
const QString kClass = QStringLiteral("C201");

// The class list (line type 21): one WebRTC lesson led by the logged-in user.
inline QList<QStringList> lessonList(const QStringList &f)
{
    QJsonArray list;
    if (f.value(3) == QLatin1String("1"))
        list.append(QJsonObject{
            {"id", 201}, {"title", QStringLiteral("英语 第三课")}, {"beginTime", "2026-12-14 09:00:00"},
            {"endTime", "2026-12-14 09:45:00"}, {"actualTime", ""}, {"grade", "7"},
            {"gradeName", QStringLiteral("七年级")}, {"tClass", kClass}, {"className", QStringLiteral("一班")},
            {"subject", "3"}, {"subjectName", QStringLiteral("英语")}, {"teacherId", kUser},
            {"teacherName", QStringLiteral("王老师")}, {"parentTitle", QStringLiteral("课程")},
            {"parentId", 200}, {"viewingTimes", 0}, {"sort", 1}, {"classState", 1},
            {"lessonType", 0}, {"isCompere", true}, {"isCanSit", true}});
    return {{"21", f.value(2), QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact))}};
}

// The presence list line: the lecturer and one student.
inline QStringList presence()
{
    QJsonArray list;
    list.append(QJsonObject{{"userId", kUser}, {"userName", QStringLiteral("王老师")}, {"userType", "0"},
                            {"classCode", kClass}, {"accountId", "20001"}, {"isMainAccount", 1},
                            {"loginDevice", 2}});
    list.append(QJsonObject{{"userId", "S1"}, {"userName", QStringLiteral("学生一")}, {"userType", "1"},
                            {"classCode", kClass}, {"accountId", "AS1"}, {"isMainAccount", 1},
                            {"loginDevice", 2}});
    return {"3", QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact))};
}

inline bool near(QRgb a, QRgb b, int tolerance)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
           && qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The box around every pixel of the area within tolerance of the colour.
inline QRect boxNear(const QImage &shot, const QRect &area, QRgb colour, int tolerance)
{
    QRect box;
    const QRect inside = area.intersected(shot.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (near(shot.pixel(x, y), colour, tolerance))
                box = box.united(QRect(x, y, 1, 1));
    return box;
}

// The panel's start button ("上课") on the board's frame, found by its green plate.
inline QRect startButton(const QImage &shot, const QRect &frame)
{
    return boxNear(shot, frame, qRgb(0x39, 0x72, 0x00), 4);
}

inline bool pointerTo(const QPoint &at)
{
    return DesktopInput::xdotoolOk({"mousemove", QString::number(at.x()), QString::number(at.y())});
}

} // namespace WebRtcLesson
