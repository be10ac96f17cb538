#include "democlassroom.h"

#include "classserverpeer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

const QList<int> DemoClassroom::lessonTypes = {6, 5};

namespace {

QString compact(const QJsonValue &value)
{
    return QString::fromUtf8(value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                             : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

// The presence line: the lecturer and every student of the class.
QStringList presence(const QString &lecturerId, const DemoClassroom &room)
{
    const ClassServerDemoAccount account;
    QJsonArray list;
    list.append(QJsonObject{{"userId", lecturerId}, {"userName", account.userName}, {"userType", "0"},
                            {"classCode", room.classCode}, {"accountId", account.accountId},
                            {"isMainAccount", 1}, {"loginDevice", 2}});
    for (const DemoClassroom::Student &s : room.students)
        list.append(QJsonObject{{"userId", s.userId}, {"userName", s.userName}, {"userType", "1"},
                                {"classCode", room.classCode}, {"accountId", QStringLiteral("A") + s.userId},
                                {"isMainAccount", 1}, {"loginDevice", 2}});
    return {QStringLiteral("3"), compact(list)};
}

// A stream-control packet as clients exchange it: "3$kind$from$to$stream$error$third$reply".
QString streamPacket(int kind, const QString &from, const QString &to, const QString &streamId)
{
    return QStringLiteral("3$%1$%2$%3$%4$0$$").arg(kind).arg(from, to, streamId);
}

} // namespace

void installDemoClassroom(ClassServerPeer &peer, const QString &lecturerId, const DemoClassroom &room)
{
    // "3 uid": who is in the class, then each student's stream as its client announces it.
    peer.setReply(3, [lecturerId, room](const QStringList &) -> QList<QStringList> {
        QList<QStringList> out{presence(lecturerId, room)};
        for (const DemoClassroom::Student &s : room.students)
            out.append({"18", s.userId, s.streamId, "1"});
        return out;
    });
    // "4 uid 2": the lecturer's files; "4 uid 1 fileIdAll 1": where one is fetched.
    peer.setReply(4, [room](const QStringList &f) -> QList<QStringList> {
        if (room.filesUrl.isEmpty())
            return {};
        QList<QStringList> out;
        if (f.size() == 3 && f.value(2) == QLatin1String("2")) {
            QJsonArray list;
            for (const DemoClassroom::CourseFile &file : room.files)
                list.append(QJsonObject{{"id", file.id}, {"courseType", file.courseType}, {"fileName", file.fileName},
                                        {"uploadDate", "2026-12-14 08:30:00"}});
            out.append({"4", "2", compact(list)});
            for (const DemoClassroom::CourseFile &file : room.files)
                out.append({"4", "3", file.id, "0", room.classCode, file.courseType});
            return out;
        }
        for (const DemoClassroom::CourseFile &file : room.files)
            if (f.size() == 5 && f.value(2) == QLatin1String("1") && f.value(3) == file.id + QLatin1Char('_') + file.courseType)
                out.append({"4", "1", file.fileName, f.value(3), room.filesUrl + file.served, "1"});
        return out;
    });
    // The class list keeps the lessons of the types the demo serves, and adds a meeting.
    const ClassServerPeer::Script classes = peer.replyScript(21);
    peer.setReply(21, [classes](const QStringList &f) -> QList<QStringList> {
        QList<QStringList> out = classes ? classes(f) : QList<QStringList>();
        for (QStringList &line : out) {
            QJsonArray kept;
            const QJsonArray all = QJsonDocument::fromJson(line.value(2).toUtf8()).array();
            for (const QJsonValue &lesson : all)
                if (DemoClassroom::lessonTypes.contains(lesson.toObject().value("lessonType").toInt()))
                    kept.append(lesson);
            if (!kept.isEmpty()) {
                QJsonObject meeting = kept.first().toObject();
                meeting["id"] = 103;
                meeting["title"] = QStringLiteral("教研会议");
                meeting["tClass"] = QStringLiteral("M103");
                meeting["parentTitle"] = QStringLiteral("会议");
                meeting["sort"] = 3;
                meeting["lessonType"] = 5;
                kept.append(meeting);
            }
            if (line.size() > 2)
                line[2] = compact(kept);
        }
        return out;
    });
    // Stream ids: the students' published streams are listed with the announced ones.
    const ClassServerPeer::Script streams = peer.replyScript(18);
    peer.setReply(18, [streams, room](const QStringList &f) -> QList<QStringList> {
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
        const QStringList packet = f.value(3).split(QLatin1Char('$'));
        if (packet.size() != 8 || packet.at(0) != QLatin1String("3") || packet.at(1) != QLatin1String("2"))
            return out;
        for (const DemoClassroom::Student &s : room.students)
            if (s.userId == packet.at(3))
                out.append({"11", "1", streamPacket(5, s.userId, packet.at(2), s.streamId)});
        return out;
    });
}
