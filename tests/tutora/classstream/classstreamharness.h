#pragma once

#include "../classlink/managerfixture.h"
#include "../classlink/streamforwards.h"

#include "media/mediapanelchoice.h"
#include "platform/capturesource.h"
#include "userinfo/userinfo.h"
#include "container/userinfohash.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QThreadPool>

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

using StreamForwards::Forward;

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

    QList<Forward> forwards() const { return StreamForwards::forwards(peer); }
    QStringList forwardKinds() const { return StreamForwards::forwardKinds(peer); }
    QStringList classLines() const { return StreamForwards::classLines(peer); }
    // A stream-control message from another client of the class, as the server forwards it.
    bool receive(int kind, const QString &from, const QString &streamId = QString(), int errorType = 0,
                 const QString &to = QString())
    {
        return StreamForwards::receive(manager, peer, kind, from, streamId, errorType, to);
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
// refused while one publishes. The probe ends once both streams are known, without also
// measuring the picture rate (which reads seconds of a live stream).
inline bool hasPublisher(const QString &url)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-rw_timeout", "8000000", "-fpsprobesize", "0",
                                            "-show_entries", "stream=codec_type", "-of", "csv=p=0", "-rtmp_live",
                                            "live", url});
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

// The threads of this process.
inline int threadCount()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

// Threads of the push and pull engines still running in this process (the system's thread
// names, as the engines' threads are named).
inline int mediaThreadCount()
{
    int count = 0;
    for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        const QByteArray name = comm.readAll();
        if (name.startsWith("Push Stream") || name.startsWith("Pull Stream"))
            ++count;
    }
    return count;
}

// Qt's own workers (image scaling and conversion of the previews) idle in its global pool for
// half a minute before they end; the pool ends its idle ones at once when asked. False while one
// of them still runs a task: only what something still holds is left to count.
inline bool idlePoolThreadsGone()
{
    return QThreadPool::globalInstance()->waitForDone(0);
}

// No thread of a push or pull engine (nor of their audio and video workers) runs any more, and
// the idle pool workers are gone: the process's thread count is its settled one.
inline bool engineThreadsGone()
{
    for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly) && (comm.peek(5) == "Push " || comm.peek(5) == "Pull "))
            return false;
    }
    return idlePoolThreadsGone();
}

} // namespace ClassStream
