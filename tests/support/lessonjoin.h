#pragma once

// Entering a lesson of the class manager's list as a user does, by the pointer, and making sure
// the lesson joined is the one asked for: the row's enter button is found on the screen and the
// join line the class server receives must name that row's lesson of the list it served.
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

class ClassServerPeer;

namespace LessonJoin {

// One card of the class list, as the class server served it.
struct Lesson
{
    QString id;
    QString classCode;
    int lessonType = -1;
    QString title;
};

// The class list of the client's last request for a first page, in the order its cards show.
// The answer is made again by the peer's script for that request.
QList<Lesson> served(const ClassServerPeer &peer);
// Whether the client's last join line is for the lesson of that row; when not, *why names the
// asked and the joined lesson.
bool joinedRow(const ClassServerPeer &peer, int row, QString *why);
// The enter buttons of the first count cards, top to bottom, all read off the one shot; shorter
// when a card is not (wholly) on it.
QList<QRect> enterButtons(const QImage &shot, const QRect &page, int count);
// Clicks the enter button of the row in the class manager window and checks the lesson joined;
// when it fails, *why says what went wrong.
bool enterRow(ClassServerPeer &peer, const QString &manager, int row, QString *why);

} // namespace LessonJoin
