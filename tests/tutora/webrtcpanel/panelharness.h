#pragma once

#include "managerharness.h"
#include "pulseserver.h"

#include "media/mediaviewwebrtc.h"
#include "media/videoshowwebrtc.h"
#include "utils/globalvalues.h"

#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

// The WebRTC video panel of a logged-in lecturer in a window of the test's own, as the
// school-class board holds it, with the class-server peer behind it and spies on what the
// board would receive.
namespace PanelHarness {

using namespace ManagerHarness;

struct Panel
{
    Session session;
    std::unique_ptr<QWidget> host;
    MediaViewWebrtc *panel = nullptr;
    std::unique_ptr<QSignalSpy> tips;
    std::unique_ptr<QSignalSpy> states;
    std::unique_ptr<QSignalSpy> records;
    std::unique_ptr<QSignalSpy> classes;
    std::unique_ptr<QSignalSpy> cams;
    // How the stand-in recording bar answers a start: with its success, or, as when no
    // microphone opens, with its end alone.
    bool recordingStarts = true;

    // Logs in and builds the panel for a class of the given type. With standInBar the panel's
    // recording requests are answered as the recording bar answers them (the real bar is driven
    // in the screen test).
    bool start(int classType, bool autoRecord, bool standInBar = true, const QString &title = QStringLiteral("board"))
    {
        if (!startLecturer(session, classType))
            return false;
        // Heartbeats answered: a long test under load keeps its link to the class server.
        session.peer.setReply(1, [](const QStringList &f) -> QList<QStringList> {
            return {{"1", f.value(1), "1"}};
        });
        g_autoRecord = autoRecord;
        host = std::make_unique<QWidget>();
        host->setWindowTitle(title);
        auto *layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        panel = new MediaViewWebrtc(300, host.get());
        layout->addWidget(panel);
        // Stored names go to the library unchanged.
        panel->streamManager()->setVideoDeviceName(QStringLiteral("cam-1"));
        panel->streamManager()->setAudioDeviceName(QStringLiteral("mic-1"));
        tips = std::make_unique<QSignalSpy>(panel, &MediaViewWebrtc::sendMessageBoxTipOut);
        states = std::make_unique<QSignalSpy>(panel, &MediaViewWebrtc::signalUserStateChange);
        records = std::make_unique<QSignalSpy>(panel, &MediaViewWebrtc::signalRecordRequest);
        classes = std::make_unique<QSignalSpy>(panel, &MediaViewWebrtc::signalClassBeginOrEnd);
        cams = std::make_unique<QSignalSpy>(panel, &MediaViewWebrtc::sendUserListCamState);
        if (standInBar) {
            QObject::connect(panel, &MediaViewWebrtc::signalRecordRequest, panel, [this](bool startIt) {
                QMetaObject::invokeMethod(
                    panel,
                    [this, startIt] {
                        if (startIt && recordingStarts)
                            panel->slotRecordSuccess();
                        else
                            panel->onSlotRecordEnd();
                    },
                    Qt::QueuedConnection);
            });
        }
        session.peer.clearReceived();
        return true;
    }

    ~Panel()
    {
        host.reset();
        g_socketClientManager = nullptr;
        g_boardShown = false;
        g_autoRecord = true;
    }

    bool show(const QSize &size = QSize(480, 360))
    {
        host->resize(size);
        host->show();
        return QTest::qWaitForWindowExposed(host.get(), 10000);
    }

    // "text/seconds" of every tip.
    QStringList tipList() const
    {
        QStringList out;
        for (const QList<QVariant> &args : *tips)
            out << QStringLiteral("%1/%2").arg(args.at(0).toString()).arg(args.at(1).toUInt());
        return out;
    }
    QList<int> stateList() const
    {
        QList<int> out;
        for (const QList<QVariant> &args : *states)
            out << int(args.at(0).value<MediaViewWebrtc::UserState>());
        return out;
    }
    // The bool arguments of a spy as "1,0".
    static QString bools(const QSignalSpy &spy, int index = 0)
    {
        QStringList out;
        for (const QList<QVariant> &args : spy)
            out << (args.at(index).toBool() ? QStringLiteral("1") : QStringLiteral("0"));
        return out.join(QLatin1Char(','));
    }
    // "uid:1" for every camera-button signal.
    QStringList camList() const
    {
        QStringList out;
        for (const QList<QVariant> &args : *cams)
            out << QStringLiteral("%1:%2").arg(args.at(0).toString()).arg(args.at(1).toBool() ? 1 : 0);
        return out;
    }
    QStringList forwardKinds() const { return forwardKindsOf(session); }
};

// The picture file a button's style sheet shows (its normal state), e.g. "startCourse.png".
inline QString pictureOf(const QWidget *button)
{
    const QString style = button->styleSheet();
    const int at = style.indexOf(QLatin1String("url("));
    if (at < 0)
        return QString();
    const int end = style.indexOf(QLatin1Char(')'), at);
    const QString path = style.mid(at + 4, end - at - 4);
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

using PulseTool::levelOf;
using PulseTool::muteOf;
using PulseTool::pactl;

} // namespace PanelHarness
