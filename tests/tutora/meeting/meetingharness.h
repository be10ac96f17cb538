#pragma once

#include "../classlink/managerfixture.h"

#include "container/pulluserinfohash.h"
#include "media/pullenginefactory.h"
#include "media/pullstreammanager.h"
#include "message/tsprotocolanalysis.h"
#include "model/pulluserinfo.h"

#include <QImage>
#include <QStringList>

// Helpers shared by the meeting tests: the stream-control messages the class-server peer
// received, and a trace of what a meeting pull manager decided.
namespace MeetingHarness {

// "kind>target:tripartite" of every stream-control forward the peer received ("5>class:pB").
inline QStringList forwardKinds(const ClassServerPeer &peer)
{
    QStringList out;
    for (const ClassServerPeer::Received &line : peer.receivedOfType(11)) {
        if (line.fields.size() < 4)
            continue;
        StreamMediaMessage smm;
        if (!TSProtocolAnalysis::readStreamMediaMessage(line.fields.at(3), smm))
            continue;
        const QString target = line.fields.at(1) == QLatin1String("1") ? line.fields.at(2) : QStringLiteral("class");
        QString text = QStringLiteral("%1>%2").arg(smm.getSmmType()).arg(target);
        if (!smm.getTripartiteUserId().isEmpty())
            text += QLatin1Char(':') + smm.getTripartiteUserId();
        out << text;
    }
    return out;
}

// Records a pull manager's decisions in order: "+uid" a pull started (with "~" when silent),
// "-uid" a pull stopped, "tile:from>to" a tile change, "sub:from>to" / "main:from>to" a change
// of the chosen pictures, "manual:uid" a rotation participant taken into the sub picture.
// Pulls never reach the pool: the test plays the pool (first frames, results).
class Trace : public QObject
{
public:
    explicit Trace(PullStreamManager *manager) : manager(manager)
    {
        QObject::disconnect(manager, &PullStreamManager::startPullStreamOut, manager->getFactory(), nullptr);
        QObject::disconnect(manager, &PullStreamManager::stopPullStreamOut, manager->getFactory(), nullptr);
        QObject::disconnect(manager, &PullStreamManager::startPlayAudioOut, manager->getFactory(), nullptr);
        connect(manager, &PullStreamManager::startPullStreamOut, this,
                [this](const QString &uid, PullStreamEngine::PullStreamType, const QString &url, bool sound) {
                    events << (sound ? QStringLiteral("+") : QStringLiteral("~")) + uid;
                    urls << url;
                });
        connect(manager, &PullStreamManager::stopPullStreamOut, this,
                [this](const QString &uid) { events << QStringLiteral("-") + uid; });
        connect(manager, &PullStreamManager::pullStreamChangeOut, this,
                [this](const QString &from, const QString &to, bool isAuto, bool isMain) {
                    const QString kind = isAuto ? QStringLiteral("tile") : isMain ? QStringLiteral("main")
                                                                                  : QStringLiteral("sub");
                    events << QStringLiteral("%1:%2>%3").arg(kind, from, to);
                });
        connect(manager, &PullStreamManager::autoToManualOut, this,
                [this](const QString &uid) { events << QStringLiteral("manual:") + uid; });
        connect(manager, &PullStreamManager::startPlayAudioOut, this,
                [this](const QString &uid, bool on) { events << QStringLiteral("sound:%1=%2").arg(uid).arg(on); });
    }

    QStringList take()
    {
        const QStringList out = events;
        events.clear();
        return out;
    }

    // The pool's first frame of a participant; true when the manager passed it on.
    bool frame(const QString &uid)
    {
        QImage image(16, 12, QImage::Format_RGB32);
        image.fill(Qt::green);
        int shown = 0;
        const QMetaObject::Connection c = connect(manager, &PullStreamManager::showVideoImageOut, this,
                                                  [&](const QString &who, const QImage &) { shown += who == uid; });
        manager->showVideoImageIn(uid, image);
        disconnect(c);
        return shown == 1;
    }

    const PullUserInfo *record(const QString &uid) const
    {
        PullUserInfo *info = nullptr;
        return manager->getTable().selectObject(uid, &info, false) ? info : nullptr;
    }

    // "uid:fromType/streamState/showState[swapTo|swapFrom]" of one participant.
    QString state(const QString &uid) const
    {
        const PullUserInfo *info = record(uid);
        if (!info)
            return QStringLiteral("none");
        QString text = QStringLiteral("%1/%2/%3").arg(info->getPullFromType()).arg(info->getPullStreamState())
                           .arg(info->getPullShowState());
        if (!info->getSwapToUserId().isEmpty())
            text += QStringLiteral(" to ") + info->getSwapToUserId();
        if (!info->getSwapFromUserId().isEmpty())
            text += QStringLiteral(" from ") + info->getSwapFromUserId();
        return text;
    }

    PullStreamManager *manager;
    QStringList events;
    QStringList urls;
};

} // namespace MeetingHarness

#include "nginxrunner.h"

#include "media/mediapanelchoice.h"
#include "platform/capturesource.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace MeetingHarness {

// A participant publishing to nginx with the ffmpeg tool: a plain colour at 160x120 and 10 fps
// (so a small machine keeps up with six) and a quiet tone, H.264 and AAC in FLV.
class Participant
{
public:
    Participant(const QString &url, const QString &colour)
    {
        process.setProgram(QStringLiteral("ffmpeg"));
        process.setArguments({"-v", "error", "-re", "-f", "lavfi", "-i",
                              QStringLiteral("color=c=%1:size=160x120:rate=10").arg(colour),
                              "-f", "lavfi", "-i", "sine=frequency=500:sample_rate=44100",
                              "-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-g", "10",
                              "-pix_fmt", "yuv420p", "-c:a", "aac", "-ar", "44100", "-ac", "1", "-f", "flv", url});
        process.start();
    }
    ~Participant()
    {
        process.kill();
        process.waitForFinished(3000);
    }
    QProcess process;
};

// The login reply of the tests' user, naming nginx as the media server.
inline QStringList loginReplyWithMedia(quint16 rtmpPort)
{
    QStringList reply = ManagerFixture::loginReply();
    reply[5] = QString::number(rtmpPort);
    return reply;
}

// Width and height of a live stream as the ffprobe tool reads them; empty when unreadable.
inline QSize probeVideoSize(const QString &url)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-rw_timeout", "8000000", "-select_streams", "v:0",
                                            "-show_streams", "-of", "json", url});
    if (!probe.waitForFinished(20000)) {
        probe.kill();
        probe.waitForFinished(2000);
        return QSize();
    }
    const QJsonArray streams = QJsonDocument::fromJson(probe.readAllStandardOutput()).object()
                                   .value(QStringLiteral("streams")).toArray();
    if (streams.isEmpty())
        return QSize();
    const QJsonObject s = streams.first().toObject();
    return QSize(s.value(QStringLiteral("width")).toInt(), s.value(QStringLiteral("height")).toInt());
}

// Logs in to the peer as the meeting's lecturer u1 (or as the listener "me" of u1's meeting),
// with the login reply naming nginx's RTMP port as the media server, and sets what the board
// sets before it builds the meeting panel.
inline bool joinMeeting(ManagerFixture::Session &session, quint16 mediaPort, bool lecturer)
{
    ManagerFixture::resetGlobals();
    QStringList reply = loginReplyWithMedia(mediaPort);
    if (!lecturer)
        reply[1] = QStringLiteral("me");
    // Heartbeats are answered, so the link holds through a long meeting.
    session.peer.setReply(1, [](const QStringList &f) { return QList<QStringList>{{"1", f.value(1), "1"}}; });
    if (!session.peer.listen() || !ManagerFixture::login(session.manager, session.peer, reply))
        return false;
    g_socketClientManager = &session.manager;
    g_boardShown = true;
    g_userType = lecturer ? 2 : 3;
    g_classType = 5;
    g_classId = QStringLiteral("M1");
    g_lectId = QStringLiteral("u1");
    return MediaPanelChoice::choose(MediaPanelChoice::TeacherClassBoard, 5) == MediaPanelChoice::MeetingPanel;
}

// Threads of this process.
inline int threadCount()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

// The own camera and microphone stand-ins of every push in these tests.
inline void useTestDevices()
{
    CaptureSource::setSubstitutes(QStringLiteral("testsrc2=size=320x240:rate=15,realtime"),
                                  QStringLiteral("sine=frequency=700:sample_rate=44100,arealtime"));
}

} // namespace MeetingHarness
