#pragma once

#include "../classlink/managerfixture.h"

#include "media/mediapanelchoice.h"
#include "message/tsprotocolanalysis.h"
#include "platform/capturesource.h"
#include "userinfo/userinfo.h"
#include "container/userinfohash.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>

// The RTMP class as a lecturer's client meets it: logged in through the class-server peer (whose
// login reply names the RTMP media server), the class joined, the class panel chosen, and
// students who publish to nginx with the ffmpeg tool.
namespace ClassStream {

using namespace ManagerFixture;

// Paced substitutes for the lecturer's camera and microphone.
inline void useTestDevices()
{
    CaptureSource::setSubstitutes(QStringLiteral("testsrc2=size=320x240:rate=15,realtime"),
                                  QStringLiteral("sine=frequency=440:sample_rate=44100:samples_per_frame=4410,"
                                                 "aformat=channel_layouts=stereo,arealtime"));
}

// The login reply of the tests' lecturer "u1", with the RTMP media server at 127.0.0.1:port.
inline QStringList loginReplyWithMediaPort(quint16 port)
{
    QStringList reply = loginReply();
    reply[5] = QString::number(port);
    return reply;
}

// One stream-control message the peer received: to the class (toUser empty) or to one user.
struct Forward
{
    QString toUser;
    StreamMediaMessage message;
};

struct ClassSession
{
    ClassServerPeer peer;
    SocketClientManager manager{GlobalEnum::Teacher};

    // Logs in, joins class "C100" of the given type and chooses the class panel.
    bool start(quint16 mediaPort, int classType = 6)
    {
        resetGlobals();
        g_boardShown = true;
        g_userType = 0;
        g_classId = QStringLiteral("C100");
        g_groupId = QStringLiteral("G7");
        g_lectId = QStringLiteral("u1");
        g_recordId = QStringLiteral("R9");
        if (!peer.listen() || !login(manager, peer, loginReplyWithMediaPort(mediaPort)))
            return false;
        g_socketClientManager = &manager;
        g_classType = classType;
        g_userInfoHash.insertUserInfo(UserInfo(QStringLiteral("s1"), QStringLiteral("李明"), QStringLiteral("1")));
        g_userInfoHash.insertUserInfo(UserInfo(QStringLiteral("s2"), QStringLiteral("赵敏"), QStringLiteral("1")));
        if (MediaPanelChoice::choose(MediaPanelChoice::SchoolClassBoard, classType) != MediaPanelChoice::ClassPanel)
            return false;
        peer.clearReceived();
        return true;
    }

    ~ClassSession()
    {
        g_socketClientManager = nullptr;
        g_boardShown = false;
    }

    // Every stream-control message the peer received so far, in order.
    QList<Forward> forwards() const
    {
        QList<Forward> out;
        for (const ClassServerPeer::Received &line : peer.receivedOfType(11)) {
            if (line.fields.size() < 4)
                continue;
            Forward forward;
            if (line.fields.at(1) == QLatin1String("1"))
                forward.toUser = line.fields.at(2);
            TSProtocolAnalysis::readStreamMediaMessage(line.fields.at(3), forward.message);
            out << forward;
        }
        return out;
    }
    // "kind>target" of every forward ("0>class", "5>late1").
    QStringList forwardKinds() const
    {
        QStringList out;
        for (const Forward &f : forwards())
            out << QStringLiteral("%1>%2").arg(f.message.getSmmType())
                       .arg(f.toUser.isEmpty() ? QStringLiteral("class") : f.toUser);
        return out;
    }
    // The class lines (type 8) the peer received, as raw text.
    QStringList classLines() const
    {
        QStringList out;
        for (const ClassServerPeer::Received &line : peer.receivedOfType(8))
            out << QString::fromUtf8(line.raw);
        return out;
    }

    // A stream-control message from another client of the class, as the server forwards it.
    bool receive(int kind, const QString &from, const QString &streamId = QString(), int errorType = 0,
                 const QString &to = QString())
    {
        StreamMediaMessage smm;
        smm.setSmmType(kind);
        smm.setFromUserId(from);
        smm.setStreamId(streamId);
        smm.setErrorType(errorType);
        smm.setToUserId(to);
        QString packet;
        if (!TSProtocolAnalysis::sendStreamMediaMessage(smm, packet))
            return false;
        QSignalSpy arrived(&manager, &SocketClientManager::readStreamMediaMessage);
        return peer.sendLine({"11", "1", packet}) && arrived.wait(5000);
    }
};

inline QString startLine(const QString &sid, int classType)
{
    return QStringLiteral("8\tu1\t0\tC100\t%1\t%2\t1").arg(sid).arg(classType);
}

inline QString endLine(const QString &sid)
{
    return QStringLiteral("8\tu1\t1\tC100\t%1\tR9").arg(sid);
}

// A student's client publishing its camera to nginx with the ffmpeg tool: a solid colour and a
// tone.
class Student
{
public:
    Student(const QString &url, const QString &colour)
    {
        process.setProgram(QStringLiteral("ffmpeg"));
        process.setArguments({"-v", "error", "-re", "-f", "lavfi", "-i",
                              QStringLiteral("color=c=%1:size=176x144:rate=15").arg(colour), "-f", "lavfi", "-i",
                              "sine=frequency=440:sample_rate=44100", "-c:v", "libx264", "-preset", "ultrafast",
                              "-tune", "zerolatency", "-g", "15", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ar",
                              "44100", "-ac", "1", "-f", "flv", url});
        process.start();
    }
    ~Student()
    {
        process.kill();
        process.waitForFinished(3000);
    }
    QProcess process;
};

// Whether nginx serves a live stream of that name now: a second publisher of the same name is
// refused while one publishes.
inline bool hasPublisher(const QString &url)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-rw_timeout", "8000000", "-show_entries",
                                            "stream=codec_type", "-of", "csv=p=0", "-rtmp_live", "live", url});
    if (!probe.waitForFinished(20000)) {
        probe.kill();
        probe.waitForFinished(2000);
        return false;
    }
    const QByteArray out = probe.readAllStandardOutput();
    if (probe.exitCode() != 0 || !out.contains("video"))
        qInfo() << "ffprobe" << url << probe.exitCode() << out << probe.readAllStandardError().right(300);
    return probe.exitCode() == 0 && out.contains("video");
}

// The threads of this process whose name starts with prefix.
inline int threadsNamed(const QString &prefix)
{
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && QString::fromUtf8(comm.readAll()).startsWith(prefix))
            ++count;
    }
    return count;
}

} // namespace ClassStream
