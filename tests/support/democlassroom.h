#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class ClassServerPeer;

// The lessons of the demo classroom (scripts/run with no arguments): on top of the demo account's
// login, a class list with a lesson of every type, two students present in whichever class the
// lecturer enters, the course files served by the demo's web server (a picture set, a video, a
// sound and an HTML5 package), and the students' answers to being asked on stage (their cameras
// are published to the media server under the stream ids given here).
struct DemoClassroom
{
    struct Student
    {
        QString userId;
        QString userName;
        QString streamId;
    };

    // One row of the class list: every lesson type has one, the lesson of type 6 first and the
    // meeting (type 5) second. Each title names what its type's card calls it (the tag and the
    // board's words come from the type).
    struct Lesson
    {
        int id;
        QString title;
        QString classCode;
        int lessonType;
    };
    QList<Lesson> lessons = {{101, QStringLiteral("七年级 家长会"), QStringLiteral("C101"), 6},
                             {103, QStringLiteral("教研会议"), QStringLiteral("M103"), 5},
                             {102, QStringLiteral("语文 名师课"), QStringLiteral("C102"), 7},
                             {104, QStringLiteral("英语 公共课"), QStringLiteral("C104"), 0},
                             {105, QStringLiteral("物理 班级课"), QStringLiteral("C105"), 1},
                             {106, QStringLiteral("化学 辅导班"), QStringLiteral("C106"), 2},
                             {107, QStringLiteral("生物 临时课"), QStringLiteral("C107"), 3},
                             {108, QStringLiteral("历史 在线课"), QStringLiteral("C108"), 4},
                             {109, QStringLiteral("地理 辅导课"), QStringLiteral("C109"), 8}};

    // The list is dated from the demo's start: the first lesson begins a few minutes after it,
    // the others follow on the hour, 45 minutes each.
    QDateTime started = QDateTime::currentDateTime();
    QDateTime beginOf(int row) const;
    QDateTime endOf(int row) const { return beginOf(row).addSecs(45 * 60); }
    // The row of the lesson held in that class; -1 when none.
    int rowOfClass(const QString &classCode) const;

    // The class the course files are pushed to when the lecturer has not entered one yet.
    QString classCode = QStringLiteral("C101");
    QList<Student> students = {{QStringLiteral("30001"), QStringLiteral("李明"), QStringLiteral("demo30001")},
                               {QStringLiteral("30002"), QStringLiteral("赵敏"), QStringLiteral("demo30002")}};
    // A course file: its id, course type, the name the lecturer sees, and its name on the file
    // server (under filesUrl).
    struct CourseFile
    {
        QString id;
        QString courseType;
        QString fileName;
        QString served;
    };
    QList<CourseFile> files = {
        {QStringLiteral("801"), QStringLiteral("1"), QStringLiteral("示例课件.pdf"), QStringLiteral("801_1.zip")},
        {QStringLiteral("802"), QStringLiteral("3"), QStringLiteral("示例视频.mp4"), QStringLiteral("802_3.mp4")},
        {QStringLiteral("803"), QStringLiteral("4"), QStringLiteral("示例音频.mp3"), QStringLiteral("803_4.mp3")},
        {QStringLiteral("804"), QStringLiteral("2"), QStringLiteral("示例动画.pptx"), QStringLiteral("804_2.zip")}};
    QString filesUrl; // the folder's address ending in "/"; empty: no course files
};

// Adds the classroom's replies to a peer that has the demo script installed: the users present,
// the course-file list (the file also pushed to the class, so it comes down when the lesson
// opens) and its download answer, and each student's stage answer.
void installDemoClassroom(ClassServerPeer &peer, const QString &lecturerId, const DemoClassroom &room);
