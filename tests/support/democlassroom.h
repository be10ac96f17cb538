#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class ClassServerPeer;

// The lesson of the demo classroom (scripts/run with no arguments): on top of the demo account's
// login and class list, one class of type 6 with two students present, a course file served by
// the demo's web server, and the students' answers to being asked on stage (their cameras are
// published to the media server under the stream ids given here).
struct DemoClassroom
{
    struct Student
    {
        QString userId;
        QString userName;
        QString streamId;
    };

    // The lesson types listed: those whose board the demo has been shown to work with.
    static const QList<int> lessonTypes;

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
        {QStringLiteral("803"), QStringLiteral("4"), QStringLiteral("示例音频.mp3"), QStringLiteral("803_4.mp3")}};
    QString filesUrl; // the folder's address ending in "/"; empty: no course files
};

// Adds the classroom's replies to a peer that has the demo script installed: the users present,
// the course-file list (the file also pushed to the class, so it comes down when the lesson
// opens) and its download answer, and each student's stage answer.
void installDemoClassroom(ClassServerPeer &peer, const QString &lecturerId, const DemoClassroom &room);
