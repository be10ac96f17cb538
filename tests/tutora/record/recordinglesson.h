#pragma once

// The real Tutora in a WebRTC lesson that records: started against the loopback class server
// and web API with the test SDK library, logged in, the lesson joined, the class started by a
// click on the panel's start button, and the recording reported started. Needs a window
// manager on the display and a sound server with a microphone.
#include "../boards/webrtclesson.h"
#include "clientsession.h"
#include "classserverpeer.h"
#include "desktopinput.h"
#include "httppeer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <memory>

namespace RecordingLesson {

// The recordings in the client's media folder.
inline QStringList recordings(const QString &home)
{
    QStringList out;
    const QDir media(ClientSession::dataFolder(home) + QStringLiteral("/media"));
    for (const QString &name : media.entryList({QStringLiteral("*.ts")}, QDir::Files))
        out << media.filePath(name);
    return out;
}

// The class server serving the lesson's list, listening, and the web API answering the course's
// user list; false when the class server cannot listen.
inline bool startPeers(std::unique_ptr<ClassServerPeer> &peer, std::unique_ptr<HttpPeer> &web)
{
    peer = std::make_unique<ClassServerPeer>();
    peer->installDemoScript();
    peer->setReply(21, WebRtcLesson::lessonList);
    web = std::make_unique<HttpPeer>();
    web->setReply("/mobile/httpGetCourseUserList",
                  HttpPeer::Reply::json(R"({"requestStatus":"success","requestBody":[]})"));
    return peer->listen();
}

// Starts the client into *tutora, joins the lesson and starts the class with its recording;
// `recording` runs from the recorder's start report. The client's own command-line arguments
// and environment come on top of the usual ones. False when a step did not come.
inline bool start(std::unique_ptr<QProcess> &tutora, ClassServerPeer &peer, const HttpPeer &web,
                  const QString &home, QElapsedTimer &recording, const QStringList &arguments = {},
                  const QMap<QString, QString> &environment = {})
{
    using namespace DesktopInput;
    tutora = ClientSession::start(home, peer.port(), web.port(),
                                  {{QStringLiteral("WebRtc/library"), QStringLiteral(TEST_RTC_SDK_PATH)}},
                                  arguments, environment);
    if (!tutora || !ClientSession::login(peer, home) || !ClientSession::joinFirstLesson(peer))
        return false;
    const QString board = ClientSession::maximisedBoard();
    if (board.isEmpty() || !peer.waitForType(3, 1, 10000)
        || !QTest::qWaitFor([&] { return ClientSession::logLines(home, QStringLiteral("g_boardShown: true")) > 0; },
                            10000))
        return false;
    peer.sendLine(WebRtcLesson::presence());
    QTest::qWait(1500);
    const QRect frame = geometryOf(board);
    WebRtcLesson::pointerTo(QPoint(frame.left() + 600, frame.top() + 700));
    QRect button;
    if (!QTest::qWaitFor([&] { return (button = WebRtcLesson::startButton(screenshot(), frame)).width() >= 30; }, 10000)
        || !clickAt(button.center()))
        return false;
    // The recorder reports its start once its file is open and its capture runs.
    if (!QTest::qWaitFor([&] { return ClientSession::logLines(home, QStringLiteral("onSlotGetStatus")) > 0; },
                         30000))
        return false;
    recording.start();
    return recordings(home).size() == 1;
}

} // namespace RecordingLesson
