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
    // The course file: id, course type, the name the lecturer sees and where it is fetched.
    QString fileId = QStringLiteral("801");
    QString fileCourseType = QStringLiteral("1");
    QString fileName = QStringLiteral("示例课件.pdf");
    QString fileUrl; // empty: no course file
};

// Adds the classroom's replies to a peer that has the demo script installed: the users present,
// the course-file list (the file also pushed to the class, so it comes down when the lesson
// opens) and its download answer, and each student's stage answer.
void installDemoClassroom(ClassServerPeer &peer, const QString &lecturerId, const DemoClassroom &room);
