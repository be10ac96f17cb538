/*
 * Layers a demo classroom onto a ClassServerPeer: presence, student streams, course files, the
 * lesson list and answers to stream requests. Several handlers fetch the script already set for
 * their line type with replyScript and call it inside the new one, so installDemoScript must run
 * first or those base answers stay empty. A shared string holds the class code last entered: the
 * type-6 handler writes it and the presence and file handlers read it. The DemoClassroom is copied
 * into each lambda, so changes made after installation are not seen.
 */
#include "democlassroom.h"

#include "classserverpeer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace {

QString compact(const QJsonValue &value)
{
    // Any value that is not an array goes through toObject, so a string or number comes out as
    // "{}".
    return QString::fromUtf8(value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                             : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

// The presence line: the lecturer and every student, in the class entered.
QStringList presence(const QString &lecturerId, const DemoClassroom &room, const QString &classCode)
{
    // The lecturer's name and account id always come from the default account, whatever lecturerId
    // is passed.
    const ClassServerDemoAccount account;
    QJsonArray list;
    list.append(QJsonObject{{"userId", lecturerId}, {"userName", account.userName}, {"userType", "0"},
                            {"classCode", classCode}, {"accountId", account.accountId},
                            {"isMainAccount", 1}, {"loginDevice", 2}});
    for (const DemoClassroom::Student &s : room.students)
        list.append(QJsonObject{{"userId", s.userId}, {"userName", s.userName}, {"userType", "1"},
                                {"classCode", classCode}, {"accountId", QStringLiteral("A") + s.userId},
                                {"isMainAccount", 1}, {"loginDevice", 2}});
    return {QStringLiteral("3"), compact(list)};
}

// A stream-control packet as clients exchange it: "3$kind$from$to$stream$error$third$reply".
QString streamPacket(int kind, const QString &from, const QString &to, const QString &streamId)
{
    // Kind 5, from "s1", to "t" and stream "x" give "3$5$s1$t$x$0$$", which splits on "$" into
    // eight fields, the last two empty.
    return QStringLiteral("3$%1$%2$%3$%4$0$$").arg(kind).arg(from, to, streamId);
}

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

} // namespace

QDateTime DemoClassroom::beginOf(int row) const
{
    // The first lesson starts five minutes after started, with seconds dropped: 09:58:40 gives
    // 10:03:00, and row 2 then begins at 12:03:00.
    QDateTime first = started.addSecs(5 * 60);
    first.setTime(QTime(first.time().hour(), first.time().minute()));
    return first.addSecs(qint64(row) * 3600);
}

int DemoClassroom::rowOfClass(const QString &code) const
{
    // The first lesson with the code wins; -1 means none.
    for (int i = 0; i < lessons.size(); ++i)
        if (lessons.at(i).classCode == code)
            return i;
    return -1;
}

void installDemoClassroom(ClassServerPeer &peer, const QString &lecturerId, const DemoClassroom &room)
{
    // "6 uid classCode ...": the class entered, whose users the next "3" asks for.
    const auto entered = std::make_shared<QString>(room.classCode);
    const ClassServerPeer::Script enter = peer.replyScript(6);
    peer.setReply(6, [enter, entered](const QStringList &f) -> QList<QStringList> {
        // An empty class field keeps the code entered before.
        if (!f.value(2).isEmpty())
            *entered = f.value(2);
        // The earlier script still answers, so its reply is kept.
        return enter ? enter(f) : QList<QStringList>();
    });
    // "3 uid": who is in the class, then each student's stream as its client announces it.
    peer.setReply(3, [lecturerId, room, entered](const QStringList &) -> QList<QStringList> {
        // Each student's stream line follows the presence line in the same write.
        QList<QStringList> out{presence(lecturerId, room, *entered)};
        for (const DemoClassroom::Student &s : room.students)
            out.append({"18", s.userId, s.streamId, "1"});
        return out;
    });
    // "4 uid 2": the lecturer's files; "4 uid 1 fileIdAll 1": where one is fetched.
    peer.setReply(4, [room, entered](const QStringList &f) -> QList<QStringList> {
        // Without a files address, type 4 lines are never answered.
        if (room.filesUrl.isEmpty())
            return {};
        QList<QStringList> out;
        // A list request gets the list line, then one "4 3" line per file naming the entered
        // class.
        if (f.size() == 3 && f.value(2) == QLatin1String("2")) {
            QJsonArray list;
            for (const DemoClassroom::CourseFile &file : room.files)
                list.append(QJsonObject{{"id", file.id}, {"courseType", file.courseType}, {"fileName", file.fileName},
                                        {"uploadDate", room.started.addSecs(-3600).toString(kTimeFormat)}});
            out.append({"4", "2", compact(list)});
            for (const DemoClassroom::CourseFile &file : room.files)
                out.append({"4", "3", file.id, "0", *entered, file.courseType});
            return out;
        }
        for (const DemoClassroom::CourseFile &file : room.files)
            if (f.size() == 5 && f.value(2) == QLatin1String("1") && f.value(3) == file.id + QLatin1Char('_') + file.courseType)
                out.append({"4", "1", file.fileName, f.value(3), room.filesUrl + file.served, "1"});
        return out;
    });
    // The class list: the demo's lessons, each on the demo script's first row.
    const ClassServerPeer::Script classes = peer.replyScript(21);
    peer.setReply(21, [classes, room](const QStringList &f) -> QList<QStringList> {
        // The first object of the base reply's field 2 is the template row; a line without that
        // array passes unchanged.
        QList<QStringList> out = classes ? classes(f) : QList<QStringList>();
        for (QStringList &line : out) {
            const QJsonArray base = QJsonDocument::fromJson(line.value(2).toUtf8()).array();
            if (base.isEmpty() || line.size() < 3)
                continue;
            QJsonArray rows;
            int sort = 0;
            for (const DemoClassroom::Lesson &lesson : room.lessons) {
                // Each row starts as a copy of the template; begin and end times use sort before
                // its increment, so the first lesson gets beginOf(0) and sort 1.
                QJsonObject row = base.first().toObject();
                row["beginTime"] = room.beginOf(sort).toString(kTimeFormat);
                row["endTime"] = room.endOf(sort).toString(kTimeFormat);
                row["id"] = lesson.id;
                row["title"] = lesson.title;
                row["tClass"] = lesson.classCode;
                row["lessonType"] = lesson.lessonType;
                row["sort"] = ++sort;
                row["classState"] = 1;
                // No subject: the card's tag names the lesson type.
                row["subjectName"] = QString();
                row["parentTitle"] = lesson.title;
                rows.append(row);
            }
            line[2] = compact(rows);
        }
        return out;
    });
    // Stream ids: the students' published streams are listed with the announced ones.
    const ClassServerPeer::Script streams = peer.replyScript(18);
    peer.setReply(18, [streams, room](const QStringList &f) -> QList<QStringList> {
        // Announcements go to the earlier script; any other request is answered with the students'
        // streams only.
        if (f.value(3) == QLatin1String("1"))
            return streams ? streams(f) : QList<QStringList>();
        QJsonObject ids;
        for (const DemoClassroom::Student &s : room.students)
            ids.insert(s.userId, s.streamId);
        return {{"18", compact(QJsonArray{ids}), "3"}};
    });
    // Forwards: keep the demo script's answers, and let an asked student answer with its stream.
    const ClassServerPeer::Script forwards = peer.replyScript(11);
    peer.setReply(11, [forwards, room](const QStringList &f) -> QList<QStringList> {
        QList<QStringList> out = forwards ? forwards(f) : QList<QStringList>();
        // Only eight-field packets of kinds "3" and "2" get student answers; the student named in
        // the fourth part answers the sender in the third part with a kind-5 packet naming its
        // stream.
        const QStringList packet = f.value(3).split(QLatin1Char('$'));
        if (packet.size() != 8 || packet.at(0) != QLatin1String("3") || packet.at(1) != QLatin1String("2"))
            return out;
        for (const DemoClassroom::Student &s : room.students)
            if (s.userId == packet.at(3))
                out.append({"11", "1", streamPacket(5, s.userId, packet.at(2), s.streamId)});
        return out;
    });
}
