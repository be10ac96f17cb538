#include "lessonjoin.h"

#include "classserverpeer.h"
#include "desktopinput.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QTest>

namespace LessonJoin {

namespace {

QString describeLesson(const Lesson &lesson)
{
    return QStringLiteral("id %1 (class %2, type %3, %4)")
        .arg(lesson.id, lesson.classCode, QString::number(lesson.lessonType), lesson.title);
}

// A join line "6 uid classCode title lessonType groupId lessonTitle" names a listed lesson by its
// class and type, and by its id as the group (a type-0 lesson's group is its class).
bool joinNamesLesson(const QStringList &join, const Lesson &lesson)
{
    return join.value(2) == lesson.classCode && join.value(4) == QString::number(lesson.lessonType)
           && (join.value(5) == lesson.id || join.value(5) == lesson.classCode);
}

} // namespace

QList<Lesson> served(const ClassServerPeer &peer)
{
    QList<Lesson> lessons;
    // "21 uid key page": a first page starts the list afresh.
    QStringList asked;
    for (const ClassServerPeer::Received &line : peer.receivedOfType(21))
        if (line.fields.value(3) == QLatin1String("1"))
            asked = line.fields;
    const ClassServerPeer::Script script = peer.replyScript(21);
    if (asked.isEmpty() || !script)
        return lessons;
    for (const QStringList &line : script(asked)) {
        if (line.value(0) != QLatin1String("21"))
            continue;
        for (const QJsonValue &value : QJsonDocument::fromJson(line.value(2).toUtf8()).array()) {
            const QJsonObject row = value.toObject();
            lessons << Lesson{row.value("id").toVariant().toString(), row.value("tClass").toString(),
                              row.value("lessonType").toInt(-1), row.value("title").toString()};
        }
    }
    return lessons;
}

bool joinedRow(const ClassServerPeer &peer, int row, QString *why)
{
    const QList<Lesson> lessons = served(peer);
    const QList<ClassServerPeer::Received> joins = peer.receivedOfType(6);
    QString problem;
    if (row < 0 || row >= lessons.size()) {
        problem = QStringLiteral("row %1 was asked, but the class list served has %2 rows").arg(row).arg(lessons.size());
    } else if (joins.isEmpty()) {
        problem = QStringLiteral("row %1, %2, was asked, but no join line came").arg(row).arg(describeLesson(lessons.at(row)));
    } else if (!joinNamesLesson(joins.last().fields, lessons.at(row))) {
        QString joined = QStringLiteral("a lesson not on the list (\"%1\")").arg(QString::fromUtf8(joins.last().raw));
        for (int i = 0; i < lessons.size(); ++i)
            if (joinNamesLesson(joins.last().fields, lessons.at(i)))
                joined = QStringLiteral("row %1, %2").arg(i).arg(describeLesson(lessons.at(i)));
        problem = QStringLiteral("row %1, %2, was asked, but the client joined %3")
                      .arg(row)
                      .arg(describeLesson(lessons.at(row)), joined);
    }
    if (why)
        *why = problem;
    return problem.isEmpty();
}

QList<QRect> enterButtons(const QImage &shot, const QRect &page, int count)
{
    QList<QRect> buttons;
    QRect area = page;
    while (buttons.size() < count) {
        // The button's orange outline; a box narrower than the button is a card still being drawn.
        const QRect box = DesktopInput::firstBoxOfColour(shot, area, qRgb(0xff, 0x82, 0x14), 31);
        if (box.width() < 60)
            break;
        buttons << box;
        area.setTop(box.bottom() + 5);
    }
    return buttons;
}

bool enterRow(ClassServerPeer &peer, const QString &manager, int row, QString *why)
{
    // Every card down to the row's on one screenshot: a card above that has not shown yet makes
    // the search start over on a fresh one, so the click never lands on another row's button.
    QList<QRect> buttons;
    const bool shown = QTest::qWaitFor(
        [&] {
            buttons = enterButtons(DesktopInput::screenshot(), DesktopInput::geometryOf(manager), row + 1);
            return buttons.size() == row + 1;
        },
        30000);
    QString problem;
    const int joins = peer.receivedOfType(6).size();
    if (!shown)
        problem = QStringLiteral("the enter button of row %1 is not on the screen; cards seen: %2").arg(row).arg(buttons.size());
    else if (!DesktopInput::clickAt(buttons.last().center()) || !peer.waitForType(6, joins + 1, 10000))
        problem = QStringLiteral("no join line after the click on row %1").arg(row);
    else
        joinedRow(peer, row, &problem);
    if (why)
        *why = problem;
    return problem.isEmpty();
}

} // namespace LessonJoin
