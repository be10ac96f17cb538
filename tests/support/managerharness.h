#pragma once

#include "../tutora/classlink/managerfixture.h"
#include "../tutora/classlink/streamforwards.h"
#include "testrtcsdk.h"

#include "media/lstreammediamanager.h"
#include "media/mediapanelchoice.h"
#include "message/tsprotocolanalysis.h"
#include "platform/webrtcsdkinterface.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The WebRTC class stream manager of a logged-in lecturer, wired to the class-server peer as the
// WebRTC panel wires it, with spies on its reports; and what every test of the manager or of the
// panel around it shares: the test SDK library as the client loads it, in a work folder of the
// test's own, and the waits around the library's threads and the stage guard.
namespace ManagerHarness {

using namespace ManagerFixture;

using StreamForwards::Forward;

// The test SDK library (path from the build), opened by the client's loader and by the test,
// which scripts its answers and reads its calls; the working folder is a private one.
struct RtcTestBed
{
    QTemporaryDir workDir;
    std::unique_ptr<TestRtcSdk> sdk;

    // Empty when all is ready, else what failed.
    QString setUp(const QString &libraryPath)
    {
        if (!workDir.isValid() || !QDir::setCurrent(workDir.path()))
            return QStringLiteral("no work folder");
        sdk = std::make_unique<TestRtcSdk>(libraryPath);
        if (!sdk->isLoaded())
            return sdk->errorString();
        WebrtcSdkInterface::setLibraryPath(libraryPath);
        WebrtcSdkInterface::onRtcInit();
        return WebrtcSdkInterface::isLoaded() ? QString() : QStringLiteral("the client did not load the library");
    }

    // After a test function, once its harness is gone: the library's threads are done and what
    // was deleted later is gone before the next function starts.
    void tearDown()
    {
        sdk->reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents();
    }
};

// Waits until the library's threads are done and what they queued has arrived.
inline void settle(TestRtcSdk &sdk)
{
    sdk.wait();
    QCoreApplication::sendPostedEvents();
    QTest::qWait(50);
    sdk.wait();
    QCoreApplication::sendPostedEvents();
}

// Lets the manager's stage guard pass, so the next stage request is taken.
inline void waitOutStageGuard()
{
    QTest::qWait(LStreamMediaManager::clickGuardMs + 100);
}

// Logs a lecturer in through the session's peer for a class of the given type that the
// school-class board serves with the WebRTC panel; g_socketClientManager points at the session.
inline bool startLecturer(Session &session, int classType)
{
    resetGlobals();
    g_boardShown = true;
    g_userType = 0;
    g_classId = QStringLiteral("C100");
    g_groupId = QStringLiteral("G7");
    g_lectId = QStringLiteral("u1");
    if (!session.start())
        return false;
    g_socketClientManager = &session.manager;
    g_classType = classType;
    return MediaPanelChoice::choose(MediaPanelChoice::SchoolClassBoard, classType) == MediaPanelChoice::WebRtcPanel;
}

// Every stream-control message the peer received so far, in order.
inline QList<Forward> forwardsOf(const Session &session)
{
    return StreamForwards::forwards(session.peer);
}

// "kind>target" of every forward ("0>class", "16>s1").
inline QStringList forwardKindsOf(const Session &session)
{
    return StreamForwards::forwardKinds(session.peer);
}

// The class lines (type 8) the peer received, as raw text.
inline QStringList classLinesOf(const Session &session)
{
    return StreamForwards::classLines(session.peer);
}

// A message arriving from the class server as a personal forward.
inline bool receiveOn(Session &session, int kind, const QString &from, const QString &streamId = QString(),
                      int errorType = 0, const QString &to = QString())
{
    return StreamForwards::receive(session.manager, session.peer, kind, from, streamId, errorType, to);
}

struct Harness
{
    Session session;
    std::unique_ptr<LStreamMediaManager> manager;
    std::unique_ptr<QSignalSpy> infos;
    std::unique_ptr<QSignalSpy> interacts;
    std::unique_ptr<QSignalSpy> images;

    // Logs in and builds the manager for a class of the given type.
    bool start(int classType)
    {
        if (!startLecturer(session, classType))
            return false;
        manager = std::make_unique<LStreamMediaManager>(g_userId, GlobalEnum::GroupType(classType), nullptr);
        QObject::connect(&session.manager, &SocketClientManager::readStreamMediaMessage, manager.get(),
                         &LStreamMediaManager::readSocketMessageIn);
        infos = std::make_unique<QSignalSpy>(manager.get(), &LStreamMediaManager::signalMediaManagerInfo);
        interacts = std::make_unique<QSignalSpy>(manager.get(), &LStreamMediaManager::signalInteractRequestResult);
        images = std::make_unique<QSignalSpy>(manager.get(), &LStreamMediaManager::sendRemoteStream);
        // Stored names go to the library unchanged.
        manager->setVideoDeviceName(QStringLiteral("cam-1"));
        manager->setAudioDeviceName(QStringLiteral("mic-1"));
        session.peer.clearReceived();
        return true;
    }

    ~Harness()
    {
        manager.reset();
        g_socketClientManager = nullptr;
        g_boardShown = false;
    }

    QString streamId() const { return manager->getPushStreamId(); }

    QList<Forward> forwards() const { return forwardsOf(session); }
    QStringList forwardKinds() const { return forwardKindsOf(session); }
    QStringList classLines() const { return classLinesOf(session); }
    QList<int> reportTypes() const
    {
        QList<int> out;
        for (const QList<QVariant> &args : *infos)
            out << args.at(0).value<MediaManagerInfo>().type;
        return out;
    }
    QStringList interactResults() const
    {
        QStringList out;
        for (const QList<QVariant> &args : *interacts)
            out << QStringLiteral("%1:%2").arg(args.at(0).toString())
                       .arg(int(args.at(1).value<LStreamMediaManager::InteractResult>()));
        return out;
    }

    bool receive(int kind, const QString &from, const QString &streamId = QString(), int errorType = 0,
                 const QString &to = QString())
    {
        return receiveOn(session, kind, from, streamId, errorType, to);
    }
};

} // namespace ManagerHarness
