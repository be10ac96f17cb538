// The class-server manager against the loopback peer: login, the dispatcher and its replies,
// malformed lines, and every sender's line.

#include "logcapture.h"
#include "managerfixture.h"

#include <functional>

using namespace ManagerFixture;

class TstSocketClientManager : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init before every test function, so resetGlobals clears the shared g_ values
    // that earlier tests set. Each test that needs class values sets them again after this reset.
    void init();

    void loginLineAndReplyValues_data();
    void loginLineAndReplyValues();
    void loginRefusedWhileConnected();
    void lossAndErrorsAreReported();

    void replies_data();
    void replies();
    void malformedLinesChangeNothing_data();
    void malformedLinesChangeNothing();
    void classAndSubjectLists();
    void allStreamIds();
    void joinSendsPushStreamAddress();

    void senders_data();
    void senders();
    void logoutClosesTheLink();
    void valuesThatBreakTheLineAreRefused();
    void passwordWithTabFailsTheLogin();
    void sendersRefuseWithoutLink();

private:
    // Sends the fields wrapped and waits until the manager has handled them: a type-19 line
    // follows as a marker, since lines are handled in order.
    static bool deliver(ClassServerPeer &peer, SocketClientManager &manager,
                        const QByteArray &raw);
};

void TstSocketClientManager::init()
{
    // The manager reads and writes these globals, not its own fields. Without the reset, a value
    // written by one test, such as g_recordId or g_pushStreamId, would still be there for the next
    // test.
    resetGlobals();
}

// The heartbeat runs on its own clock; its signals may come at any time.
static QList<QByteArray> beatSignals()
{
    // The names are added to every firedExcept list below. Heartbeat signals firing during a check
    // then do not fail the "no other signal" comparisons.
    return {"signalSocketTimeout", "signalSocketElapsed", "heartTimerStop"};
}

// The marker works because the manager handles lines in order. When signalIntegralResult fires for
// the trailing type-19 line, every line in raw has already been handled. Returns false if the
// write fails or the marker does not arrive within 5000 ms.
bool TstSocketClientManager::deliver(ClassServerPeer &peer, SocketClientManager &manager,
                                     const QByteArray &raw)
{
    // The spy is attached before the write, so a marker handled before the wait starts is still
    // counted.
    QSignalSpy marker(&manager, &SocketClientManager::signalIntegralResult);
    // raw and the marker go out in a single write. A malformed raw that swallowed the marker would
    // make the wait time out.
    if (!peer.sendRaw(raw + peer.wrap({"19", "marker"})))
        return false;
    return marker.wait(5000);
}

// ---------------------------------------------------------------------------------------------

void TstSocketClientManager::loginLineAndReplyValues_data()
{
    // Each row gives the login reply the peer sends back. It also gives the result code expected
    // in signalConnectResult and whether the peer should see the link closed.
    QTest::addColumn<QStringList>("reply");
    QTest::addColumn<uint>("result");
    QTest::addColumn<bool>("closed");
    // Expected values after the reply; "keep" marks a value left as it was.
    QTest::addColumn<QStringList>("expect"); // userId userName mediaHost mediaPort rtcHost
                                             // rtcPort accountId signId needBind phone userType

    QTest::newRow("full reply") << loginReply() << 0u << false
        << QStringList{"u1", "张老师", "127.0.0.1", "19350", "127.0.0.2", "19351", "acc1",
                       "sign-1", "true", "13900000000", "0"};
    // mid(0, 12) keeps fields 0 through 11. The row shows that the sign id, needBind and phone
    // fields after these are optional: with them missing, the globals keep their old values and
    // login still succeeds with result 0.
    const QStringList twelve(loginReply().mid(0, 12));
    QTest::newRow("twelve fields keep the optional values") << twelve << 0u << false
        << QStringList{"u1", "张老师", "127.0.0.1", "19350", "127.0.0.2", "19351", "acc1",
                       "keep", "keep", "keep", "0"};
    QStringList kind0 = loginReply();
    // Field 7 set to "0" gives user type 5, per the row name. Field 14 set to "TRUE" leaves
    // needBind false, so only the exact text the full reply uses counts as true.
    kind0[7] = "0";
    kind0[14] = "TRUE";
    QTest::newRow("user kind 0 selects board 5") << kind0 << 0u << false
        << QStringList{"u1", "张老师", "127.0.0.1", "19350", "127.0.0.2", "19351", "acc1",
                       "sign-1", "false", "13900000000", "5"};
    QStringList kindText = loginReply();
    // Field 7 holding "abc" gives user type 5, as "0" does, and field 5 holding "port" gives media
    // port 0. Text that fails the number conversion is read as 0, not refused.
    kindText[7] = "abc";
    kindText[5] = "port";
    QTest::newRow("non-numbers read as 0") << kindText << 0u << false
        << QStringList{"u1", "张老师", "127.0.0.1", "0", "127.0.0.2", "19351", "acc1", "sign-1",
                       "true", "13900000000", "5"};
    // Dropping to 11 fields, one below the twelve-field row, fails the login with 6, closes the
    // link and writes none of the values.
    QTest::newRow("eleven fields fail with 6") << QStringList(loginReply().mid(0, 11)) << 6u << true
        << QStringList{"keep", "keep", "keep", "keep", "keep", "keep", "keep", "keep", "keep",
                       "keep", "keep"};
    // A four-field reply with result field "2" reports 2 and closes the link, and no session value
    // is touched.
    QStringList wrong = {"0", "", "", "2"};
    QTest::newRow("wrong password") << wrong << 2u << true
        << QStringList{"keep", "keep", "keep", "keep", "keep", "keep", "keep", "keep", "keep",
                       "keep", "keep"};
    // Each user id would become part of a path or holds a control character, and the empty id is
    // refused too. Every one is expected to fail with result 6 and leave all eleven values as they
    // were.
    const QList<QPair<const char *, QString>> badIds{
        {"parent folder", "../etc"}, {"slash", "a/b"}, {"backslash", "a\\b"}, {"dots", ".."},
        {"empty", ""}, {"control character", "a\x01z"}};
    for (const auto &bad : badIds) {
        QStringList reply = loginReply();
        reply[1] = bad.second;
        QTest::addRow("user id: %s", bad.first) << reply << 6u << true
            << QStringList{"keep", "keep", "keep", "keep", "keep", "keep", "keep", "keep",
                           "keep", "keep", "keep"};
    }
}

void TstSocketClientManager::loginLineAndReplyValues()
{
    QFETCH(QStringList, reply);
    QFETCH(uint, result);
    QFETCH(bool, closed);
    QFETCH(QStringList, expect);

    // Values the reply must overwrite or, for "keep", leave alone.
    g_userId = g_userName = g_mediaHost = g_rtcHost = g_accountId = QStringLiteral("old");
    g_loginSignId = g_userPhone = QStringLiteral("old");
    g_mediaPort = g_rtcPort = 1;
    g_needBind = true;
    g_userType = 0;
    // Built in the same order as the expect column, so index i in before, after and expect refers
    // to the same value.
    const QStringList before{g_userId, g_userName, g_mediaHost, QString::number(g_mediaPort),
                             g_rtcHost, QString::number(g_rtcPort), g_accountId, g_loginSignId,
                             g_needBind ? "true" : "false", g_userPhone,
                             QString::number(g_userType)};

    LogCapture log;
    ClassServerPeer peer;
    QVERIFY(peer.listen());
    peer.setReply(0, QList<QStringList>{reply});
    SocketClientManager manager(GlobalEnum::Teacher);
    QSignalSpy results(&manager, &SocketClientManager::signalConnectResult);
    QSignalSpy beat(&manager, &SocketClientManager::heartTimerStart);
    manager.setServerAddress(QStringLiteral("127.0.0.1"), peer.port());
    // The space and "%1" in the password check that it reaches the line byte for byte. A
    // placeholder fill or a split on spaces would change the login line compared below.
    manager.connectServerAndLogin(QStringLiteral("teacher"), QStringLiteral("pa ss%1"));

    QVERIFY(results.wait(5000));
    QCOMPARE(results.count(), 1);
    QCOMPARE(results.first().at(0).toUInt(), result);
    // The peer's first received line is the login: type 0, user name, password and a trailing 0,
    // separated by tabs.
    QCOMPARE(peer.receivedRaw().first(), QByteArray("0\tteacher\tpa ss%1\t0"));

    const QStringList after{g_userId, g_userName, g_mediaHost, QString::number(g_mediaPort),
                            g_rtcHost, QString::number(g_rtcPort), g_accountId, g_loginSignId,
                            g_needBind ? "true" : "false", g_userPhone,
                            QString::number(g_userType)};
    // For a "keep" entry the value must equal its sentinel from before. Any other entry must equal
    // the expected text exactly.
    for (int i = 0; i < expect.size(); ++i)
        QCOMPARE(after.at(i), expect.at(i) == "keep" ? before.at(i) : expect.at(i));

    // A failed login must close the link and never start the heartbeat. A successful one starts it
    // exactly once with 2000 and leaves the manager connected.
    if (closed) {
        QVERIFY(peer.waitForDisconnect());
        QCOMPARE(beat.count(), 0);
    } else {
        QCOMPARE(beat.count(), 1);
        QCOMPARE(beat.first().at(0).toInt(), 2000);
        QVERIFY(manager.isConnected());
    }
    // Neither the password nor the sign id reaches the log.
    QVERIFY(!log.anyContains(QStringLiteral("pa ss%1")));
    QVERIFY(!log.anyContains(QStringLiteral("sign-1")));
}

// A started Session is already logged in. A second connectServerAndLogin must neither emit
// connectToServer nor open a new connection, only log a warning.
void TstSocketClientManager::loginRefusedWhileConnected()
{
    LogCapture log;
    Session session;
    QVERIFY(session.start());
    ClassServerPeer &peer = session.peer;
    SocketClientManager &manager = session.manager;
    QSignalSpy connecting(&manager, &SocketClientManager::connectToServer);
    manager.connectServerAndLogin(QStringLiteral("other"), QStringLiteral("pw"));
    QCOMPARE(connecting.count(), 0);
    QVERIFY(log.anyContains(QStringLiteral("the connect already! serverConnectStatus:")));
    // The 100 ms wait gives any stray second connection time to reach the peer before
    // connectionCount is checked.
    QTest::qWait(100);
    QCOMPARE(peer.connectionCount(), 1);
}

// Covers two failure paths. A dropped link is reported through signalSocketTimeout, and a refused
// connection through signalConnectError.
void TstSocketClientManager::lossAndErrorsAreReported()
{
    Session session;
    QVERIFY(session.start());
    ClassServerPeer &peer = session.peer;
    SocketClientManager &manager = session.manager;
    QSignalSpy timeout(&manager, &SocketClientManager::signalSocketTimeout);
    peer.dropConnection();
    QVERIFY(timeout.wait(5000));
    // The first argument true and the text in the second mark the loss. QTRY_VERIFY follows
    // because isConnected may only turn false after the signal.
    QCOMPARE(timeout.last().at(0).toBool(), true);
    QCOMPARE(timeout.last().at(1).toString(), QStringLiteral("已掉线"));
    QTRY_VERIFY(!manager.isConnected());

    // A refused connection reports the error.
    peer.stopListening();
    QSignalSpy error(&manager, &SocketClientManager::signalConnectError);
    manager.connectServerAndLogin(QStringLiteral("teacher"), QStringLiteral("pw"));
    QVERIFY(error.wait(5000));
    QVERIFY(!manager.isConnected());
}

// ---------------------------------------------------------------------------------------------

void TstSocketClientManager::replies_data()
{
    // Each row sends one wrapped line and names the single signal it must raise, with that
    // signal's exact arguments. alsoAllowed lists other signals allowed to fire, and warning is
    // the start of the only warning expected.
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QList<QByteArray>>("alsoAllowed");
    QTest::addColumn<QString>("warning"); // the only warning expected, if any

    using L = QList<QByteArray>;
    QTest::newRow("5 create ok") << QStringList{"5", "0", "C9"} << QByteArray("signalCreateClassOK")
                                 << QVariantList{"C9"} << L{} << QString();
    QTest::newRow("6 join refused") << QStringList{"6", "1"} << QByteArray("signalEnterClass")
                                    << QVariantList{false} << L{} << QString();
    // Types 3, 4, 26 and 27 pass the whole line on, joined back with tabs. The empty field in the
    // type-4 row must survive as two adjacent tabs.
    QTest::newRow("3 presence") << QStringList{"3", "{\"a\":1}"}
                                << QByteArray("signalUserInfoProtocol")
                                << QVariantList{"3\t{\"a\":1}"} << L{} << QString();
    QTest::newRow("4 course files") << QStringList{"4", "x", "", "y"}
                                    << QByteArray("signalFileInfoProtocol")
                                    << QVariantList{"4\tx\t\ty"} << L{} << QString();
    // A four-field type-8 line is a record file result. The arguments are the file name from field
    // 3 and the number from field 2, so "7" arrives as 7.
    QTest::newRow("8 record file result") << QStringList{"8", "u1", "7", "f.mp4"}
                                          << QByteArray("signalRecordFileResult")
                                          << QVariantList{"f.mp4", 7} << L{} << QString();
    // With five fields, field 2 picks the event: "0" starts the class with the stream id from
    // field 3, "1" ends it. The test also checks that field 4 is stored in g_recordId.
    QTest::newRow("8 class start") << QStringList{"8", "u1", "0", "stream1", "R9"}
                                   << QByteArray("signalStartClass") << QVariantList{"stream1"}
                                   << L{} << QString();
    QTest::newRow("8 class end") << QStringList{"8", "u1", "1", "s", "R9"}
                                 << QByteArray("signalEndClass") << QVariantList{} << L{} << QString();
    QTest::newRow("9 question id") << QStringList{"9", "u1", "Q5"}
                                   << QByteArray("signalRecvQuestionID") << QVariantList{"Q5"}
                                   << L{} << QString();
    // A type-9 line of more than three fields joins fields 1, 3, 5 and so on with commas. Eight
    // fields give four names ("a,b,c,d") and seven give three.
    QTest::newRow("9 eight fields") << QStringList{"9", "a", "1", "b", "x", "c", "y", "d"}
                                    << QByteArray("signalShowAnswerInfo")
                                    << QVariantList{"a,b,c,d"} << L{} << QString();
    QTest::newRow("9 seven fields") << QStringList{"9", "a", "1", "b", "x", "c", "y"}
                                    << QByteArray("signalShowAnswerInfo")
                                    << QVariantList{"a,b,c"} << L{} << QString();
    // Field 3 picks the action on the stream id: "1" adds user and stream, "2" removes by user
    // only.
    QTest::newRow("18 add") << QStringList{"18", "u2", "s2", "1"} << QByteArray("readAddStreamId")
                            << QVariantList{"u2", "s2"} << L{} << QString();
    QTest::newRow("18 remove") << QStringList{"18", "u2", "s2", "2"}
                               << QByteArray("readDelStreamId") << QVariantList{"u2"} << L{} << QString();
    // Both bad type-21 lines still answer signalCourseInfoResult with false, so the caller learns
    // the list is unusable, and each logs one warning.
    QTest::newRow("21 too short") << QStringList{"21", "k"}
                                  << QByteArray("signalCourseInfoResult") << QVariantList{false}
                                  << L{} << QStringLiteral("the msgListSize < 3 error! ");
    QTest::newRow("21 not json") << QStringList{"21", "k", "[{"}
                                 << QByteArray("signalCourseInfoResult") << QVariantList{false}
                                 << L{} << QStringLiteral("the json analysisError! jsonError:");
    // Field 1 "1" means the quit was accepted, and "0" means it was refused.
    QTest::newRow("25 quit ok") << QStringList{"25", "1"} << QByteArray("signalQuitClass")
                                << QVariantList{true} << L{} << QString();
    QTest::newRow("25 quit refused") << QStringList{"25", "0"} << QByteArray("signalQuitClass")
                                     << QVariantList{false} << L{} << QString();
    QTest::newRow("26 create line") << QStringList{"26", "a", "b"}
                                    << QByteArray("signalCreateClassProtocol")
                                    << QVariantList{"26\ta\tb"} << L{} << QString();
    QTest::newRow("27 record check") << QStringList{"27", "0", "x"}
                                     << QByteArray("signalVerifyRecordFileResult")
                                     << QVariantList{"27\t0\tx"} << L{} << QString();
    // "yes" counts as sharing: the signal fires without arguments and field 2 is stored in
    // g_shareRtmpUrl. "FALSE", "0" and an empty field do not share; see the malformed rows.
    QTest::newRow("28 share") << QStringList{"28", "x", "rtmp://127.0.0.1/live/r", "yes"}
                              << QByteArray("signalAliyunShare") << QVariantList{} << L{} << QString();
    // In type 29, field 4 is the command and field 1 picks personal or class where that matters.
    // For lock screen and roll call, only the part of field 3 before the first '$' is passed on:
    // "a$b$c$d" gives "a".
    QTest::newRow("29 lock screen, class") << QStringList{"29", "0", "x", "a$b$c$d", "0"}
                                           << QByteArray("signalClassLockScreen")
                                           << QVariantList{"a"} << L{} << QString();
    QTest::newRow("29 quit, personal") << QStringList{"29", "1", "x", "bye", "1"}
                                       << QByteArray("signalPersonalQuit") << QVariantList{"bye"}
                                       << L{} << QString();
    QTest::newRow("29 quit, class") << QStringList{"29", "2", "x", "bye", "1"}
                                    << QByteArray("signalClassQuit") << QVariantList{"bye"} << L{} << QString();
    QTest::newRow("29 call roll") << QStringList{"29", "1", "x", "r$1$2$3$4", "2"}
                                  << QByteArray("signalClassCallRoll") << QVariantList{"r"} << L{} << QString();
    QTest::newRow("29 clear screen") << QStringList{"29", "0", "x", "", "3"}
                                     << QByteArray("signalClassClearScreen") << QVariantList{}
                                     << L{} << QString();
    QTest::newRow("29 end class") << QStringList{"29", "1", "x", "", "4"}
                                  << QByteArray("signalForceClassEnd") << QVariantList{} << L{} << QString();
}

void TstSocketClientManager::replies()
{
    QFETCH(QStringList, fields);
    QFETCH(QByteArray, signal);
    QFETCH(QVariantList, args);
    QFETCH(QList<QByteArray>, alsoAllowed);
    QFETCH(QString, warning);

    Session session;
    QVERIFY(session.start());
    ClassServerPeer &peer = session.peer;
    SocketClientManager &manager = session.manager;
    // Emitted before AllSignals attaches its spies, so this emission is never counted as a fired
    // signal.
    emit manager.heartTimerStop();
    AllSignals all(&manager);
    // The log capture starts after the login, so warnings from the session setup do not count
    // against the row's warning.
    LogCapture log;

    QVERIFY(deliver(peer, manager, peer.wrap(fields)));
    // spy is null when the row names a signal the manager does not have. QVERIFY2 then prints that
    // name.
    QSignalSpy *spy = all.spy(signal);
    QVERIFY2(spy, signal.constData());
    QCOMPARE(spy->count(), 1);
    QCOMPARE(spy->first(), args);
    // firedExcept returns the names of every signal that fired outside the given list. An empty
    // list proves the line raised nothing unexpected.
    QCOMPARE(all.firedExcept(alsoAllowed + QList<QByteArray>{signal, "signalIntegralResult"}
                             + beatSignals()),
             QStringList());
    if (warning.isEmpty()) {
        QCOMPARE(log.warnings(), QStringList());
    } else {
        QCOMPARE(log.warnings().size(), 1);
        QVERIFY(log.warnings().first().startsWith(warning));
    }
    // Only the five-field type-8 rows and the type-28 row write globals, so only they get these
    // extra checks.
    if (fields.first() == "8" && fields.size() == 5)
        QCOMPARE(g_recordId, QStringLiteral("R9"));
    if (fields.first() == "28")
        QCOMPARE(g_shareRtmpUrl, QStringLiteral("rtmp://127.0.0.1/live/r"));
}

void TstSocketClientManager::malformedLinesChangeNothing_data()
{
    // Each row is a line that must raise no signal, change no stored value and keep the link up.
    // It may log at most the given warning.
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("warning"); // empty: nothing logged as a warning

    // Used only for its wrap helper; this peer never listens.
    const ClassServerPeer wrapper;
    auto w = [&wrapper](const QStringList &f) { return wrapper.wrap(f); };
    // Lines without the wrapping, with it cut short, or with it only at the end all fail at
    // reading the type, just as non-numeric and negative types do.
    QTest::newRow("no wrapping") << QByteArray("19\tS\n") << "the toUInt error! msgType:";
    QTest::newRow("wrapping cut short") << QByteArray("ab\n") << "the toUInt error! msgType:";
    QTest::newRow("wrapping only at the end") << QByteArray("19\tS>#>\n")
                                              << "the toUInt error! msgType:";
    QTest::newRow("type not a number") << w({"x1", "a"}) << "the toUInt error! msgType:";
    QTest::newRow("negative type") << w({"-1", "a"}) << "the toUInt error! msgType:";
    // An unknown type such as 99 is ignored without any warning.
    QTest::newRow("unknown type") << w({"99", "a"}) << "";
    QTest::newRow("0 short") << w({"0", "u"}) << "the msgListSize < 4 error! msg:";
    QTest::newRow("0 result not a number") << w({"0", "u", "n", "x"}) << "the toUInt error! msg:";
    QTest::newRow("0 result 11") << w({"0", "u", "n", "11"}) << "the msgType unknown error! msg:";
    QStringList longReply = loginReply();
    // Field 3 is the login result. In a full-length reply, a non-numeric result is still refused
    // before any other field is used.
    longReply[3] = "x";
    QTest::newRow("0 long reply, result not a number") << w(longReply)
                                                       << "the toUInt error! msg:";
    QTest::newRow("1 short") << w({"1", "u1"}) << "the msgListSize < 3";
    // The user id in field 1 must match the logged-in user u1. A line for u2 is refused.
    QTest::newRow("1 other user") << w({"1", "u2", "1"})
                                  << "the recvUserId != currentUserId error! msg:";
    QTest::newRow("1 kind not a number") << w({"1", "u1", "k"}) << "the toUInt error! msg:";
    QTest::newRow("1 kind 5") << w({"1", "u1", "5"}) << "the msgType unknown error! msg:";
    QTest::newRow("2") << w({"2", "x"}) << "the msgType is TCPCMD_IP_RSP error! msg:";
    QTest::newRow("10") << w({"10", "x"}) << "the msgType is TCPCMD_RTPSTREAM_RSP error! msg:";
    QTest::newRow("5 short") << w({"5"}) << "the msgListSize < 2";
    QTest::newRow("5 not ok") << w({"5", "1", "x"}) << "the msgType unknown error! msg:";
    QTest::newRow("6 short") << w({"6"}) << "the msgType unknown error! msg:";
    QTest::newRow("7 table") << w({"7", "x"}) << "";
    QTest::newRow("8 three fields") << w({"8", "u1", "0"}) << "the msgListSize unknown error! ";
    // A five-field type-8 line with an empty record id, or one with a path in it, is refused, so
    // g_recordId keeps "R-before".
    QTest::newRow("8 empty record id") << w({"8", "u1", "0", "s", ""}) << "classesId is empty!";
    QTest::newRow("8 record id with path") << w({"8", "u1", "0", "s", "../r"})
                                           << "classesId is not a plain id!";
    QTest::newRow("8 unknown kind") << w({"8", "u1", "7", "s", "R2"})
                                    << "the msgType unknown error! ";
    QTest::newRow("9 five fields") << w({"9", "a", "b", "c", "d"})
                                   << "the msgListSize unknown error! msg:";
    QTest::newRow("9 eight, kind 0") << w({"9", "a", "0", "b", "x", "c", "y", "d"})
                                     << "the msgType unknown error! msg:";
    QTest::newRow("18 sign 9") << w({"18", "u", "s", "9"}) << "the sign type unknwon error! sign:";
    QTest::newRow("18 three, sign 4") << w({"18", "[]", "4"})
                                      << "the sign type unknwon error! sign:";
    // An empty stream id array is valid and raises nothing, not even readAllStreamId, and logs no
    // warning.
    QTest::newRow("18 empty array") << w({"18", "[]", "3"}) << "";
    QTest::newRow("18 bad json") << w({"18", "[{", "3"}) << "the json analysisError! jsonError:";
    QTest::newRow("18 five fields") << w({"18", "a", "b", "c", "d"})
                                    << "the msgList size unknown error! msg:";
    QTest::newRow("19 short") << w({"19"}) << "the msgList size unknown error! msg:";
    QTest::newRow("22 short") << w({"22"}) << "the msgListSize < 2 error! ";
    QTest::newRow("22 object") << w({"22", "{}"}) << "the json is not array error! jsonError:";
    QTest::newRow("25 short") << w({"25"}) << "the msgType unknown error! ";
    QTest::newRow("28 three fields") << w({"28", "x", "rtmp://h/x"})
                                     << "the msgType unknown error! ";
    // None of these values count as sharing, so g_shareRtmpUrl keeps "url-before" and nothing
    // fires.
    QTest::newRow("28 FALSE does not share") << w({"28", "x", "rtmp://h/x", "FALSE"}) << "";
    QTest::newRow("28 0 does not share") << w({"28", "x", "rtmp://h/x", "0"}) << "";
    QTest::newRow("28 empty does not share") << w({"28", "x", "rtmp://h/x", ""}) << "";
    QTest::newRow("29 short") << w({"29", "0", "x", "a$b$c$d"}) << "the msgType unknown error! ";
    // A lock command needs four '$'-separated parts. With three it warns only for the class form
    // (field 1 "0"); the personal form and roll call drop the line silently.
    QTest::newRow("29 lock, three parts, class") << w({"29", "0", "x", "a$b$c", "0"})
                                                 << "data is error!";
    QTest::newRow("29 lock, three parts, personal") << w({"29", "1", "x", "a$b$c", "0"}) << "";
    QTest::newRow("29 roll, three parts") << w({"29", "0", "x", "a$b$c", "2"}) << "";
    QTest::newRow("29 command 5") << w({"29", "0", "x", "a$b$c$d", "5"}) << "";
}

void TstSocketClientManager::malformedLinesChangeNothing()
{
    QFETCH(QByteArray, raw);
    QFETCH(QString, warning);

    Session session;
    QVERIFY(session.start());
    ClassServerPeer &peer = session.peer;
    SocketClientManager &manager = session.manager;
    emit manager.heartTimerStop();
    // Sentinels for the two globals that replies write, so an unwanted write shows up in the
    // comparison below.
    g_recordId = QStringLiteral("R-before");
    g_shareRtmpUrl = QStringLiteral("url-before");
    const QStringList before{g_userId, g_userName, g_accountId, g_recordId, g_shareRtmpUrl,
                             QString::number(g_userType)};
    AllSignals all(&manager);
    LogCapture log;

    QVERIFY(deliver(peer, manager, raw));
    QCOMPARE(all.firedExcept(QList<QByteArray>{"signalIntegralResult"} + beatSignals()),
             QStringList());
    // The marker after the bad line was still handled exactly once. A malformed line therefore
    // does not disturb the lines behind it.
    QCOMPARE(all.spy("signalIntegralResult")->count(), 1);
    const QStringList after{g_userId, g_userName, g_accountId, g_recordId, g_shareRtmpUrl,
                            QString::number(g_userType)};
    QCOMPARE(after, before);
    if (warning.isEmpty()) {
        QCOMPARE(log.warnings(), QStringList());
    } else {
        QCOMPARE(log.warnings().size(), 1);
        QVERIFY2(log.warnings().first().startsWith(warning), qPrintable(log.warnings().first()));
    }
    QVERIFY(manager.isConnected());
    // The login reply's sign id must not appear in any log, including the one for a bad line.
    QVERIFY(!log.anyContains(QStringLiteral("sign-1")));
}

// Type 21 delivers a course list and type 22 a subject list, each as a JSON array turned into
// GroupInfo records. The echoed key (field 1 of type 21) comes back as the second argument.
void TstSocketClientManager::classAndSubjectLists()
{
    Session session;
    QVERIFY(session.start());
    ClassServerPeer &peer = session.peer;
    SocketClientManager &manager = session.manager;
    QSignalSpy courses(&manager, &SocketClientManager::signalRecvCourseInfo);
    QSignalSpy usable(&manager, &SocketClientManager::signalCourseInfoResult);
    QSignalSpy subjects(&manager, &SocketClientManager::signalRecvSubjectInfo);

    const QString classes = QStringLiteral(
        "[{\"id\":101,\"title\":\"数学\",\"beginTime\":\"b\",\"endTime\":\"e\",\"actualTime\":\"a\","
        "\"grade\":\"7\",\"gradeName\":\"七年级\",\"tClass\":\"C101\",\"className\":\"一班\","
        "\"subject\":\"2\",\"subjectName\":\"数\",\"teacherId\":\"u1\",\"teacherName\":\"张\","
        "\"parentTitle\":\"P\",\"parentId\":100,\"viewingTimes\":4,\"sort\":3,\"classState\":1,"
        "\"lessonType\":6,\"isCompere\":true,\"isCanSit\":true},"
        "{\"id\":\"102\",\"title\":\"语文\"}]");
    // The first entry's id is the number 101 and the second's is the string "102". Both must come
    // out as strings.
    QVERIFY(deliver(peer, manager, peer.wrap({"21", "all", classes})));
    QCOMPARE(courses.count(), 1);
    QCOMPARE(usable.count(), 1);
    QCOMPARE(usable.first().at(0).toBool(), true);
    const auto list = courses.first().at(0).value<QList<GroupInfo>>();
    QCOMPARE(courses.first().at(1).toString(), QStringLiteral("all"));
    QCOMPARE(list.size(), 2);
    const GroupInfo &a = list.at(0);
    QCOMPARE(a.id(), QStringLiteral("101"));
    QCOMPARE(a.title(), QStringLiteral("数学"));
    QCOMPARE(a.beginTime(), QStringLiteral("b"));
    QCOMPARE(a.endTime(), QStringLiteral("e"));
    QCOMPARE(a.actualTime(), QStringLiteral("a"));
    QCOMPARE(a.grade(), QStringLiteral("7"));
    QCOMPARE(a.gradeName(), QStringLiteral("七年级"));
    QCOMPARE(a.tClass(), QStringLiteral("C101"));
    QCOMPARE(a.className(), QStringLiteral("一班"));
    QCOMPARE(a.subject(), QStringLiteral("2"));
    QCOMPARE(a.subjectName(), QStringLiteral("数"));
    QCOMPARE(a.teacherId(), QStringLiteral("u1"));
    QCOMPARE(a.teacherName(), QStringLiteral("张"));
    QCOMPARE(a.parentTitle(), QStringLiteral("P"));
    QCOMPARE(a.parentId(), 100);
    QCOMPARE(a.viewingTimes(), 4);
    QCOMPARE(a.sort(), 3);
    QCOMPARE(a.classState(), 1);
    QCOMPARE(a.lessonType(), 6);
    QVERIFY(a.isCompere());
    QVERIFY(a.isCanSit());
    // The second entry lacks most keys: they keep the record's defaults, not the first entry's.
    const GroupInfo &b = list.at(1);
    // The defaults for missing keys shown here are an empty teacher name, sort 0, class state 3,
    // lesson type -1 and isCompere false.
    QCOMPARE(b.id(), QStringLiteral("102"));
    QCOMPARE(b.title(), QStringLiteral("语文"));
    QCOMPARE(b.teacherName(), QString());
    QCOMPARE(b.sort(), 0);
    QCOMPARE(b.classState(), 3);
    QCOMPARE(b.lessonType(), -1);
    QVERIFY(!b.isCompere());

    const QString subjectJson = QStringLiteral(
        "[{\"id\":\"7\",\"classCode\":\"C7\",\"className\":\"二班\",\"gradeType\":\"g\","
        "\"schoolType\":\"s\",\"subjectType\":\"t\",\"classType\":\"6\"},{\"id\":\"8\"}]");
    QVERIFY(deliver(peer, manager, peer.wrap({"22", subjectJson})));
    QCOMPARE(subjects.count(), 1);
    const auto slist = subjects.first().at(0).value<QList<GroupInfo>>();
    QCOMPARE(slist.size(), 2);
    QCOMPARE(slist.at(0).id(), QStringLiteral("7"));
    QCOMPARE(slist.at(0).tClass(), QStringLiteral("C7"));
    QCOMPARE(slist.at(0).className(), QStringLiteral("二班"));
    QCOMPARE(slist.at(0).gradeType(), QStringLiteral("g"));
    QCOMPARE(slist.at(0).schoolType(), QStringLiteral("s"));
    QCOMPARE(slist.at(0).subjectType(), QStringLiteral("t"));
    QCOMPARE(slist.at(0).classType(), QStringLiteral("6"));
    // Subject entries take lessonType from classType: "6" gives 6, and a missing classType gives
    // -1.
    QCOMPARE(slist.at(0).lessonType(), 6);
    QCOMPARE(slist.at(1).classType(), QString());
    QCOMPARE(slist.at(1).lessonType(), -1);

    // An empty list is a usable reply.
    QVERIFY(deliver(peer, manager, peer.wrap({"21", "k", "[]"})));
    QCOMPARE(courses.count(), 2);
    QVERIFY(courses.last().at(0).value<QList<GroupInfo>>().isEmpty());
    QCOMPARE(usable.last().at(0).toBool(), true);
}

// With sign "3", field 1 is a JSON array of objects mapping user to stream id. The expected hash
// holds only the first object's pairs, with the number 7 turned into the string "7".
void TstSocketClientManager::allStreamIds()
{
    Session session;
    QVERIFY(session.start());
    ClassServerPeer &peer = session.peer;
    SocketClientManager &manager = session.manager;
    QSignalSpy all(&manager, &SocketClientManager::readAllStreamId);
    QVERIFY(deliver(peer, manager, peer.wrap({"18", "[{\"u2\":\"s2\",\"u3\":7},{\"u4\":\"x\"}]", "3"})));
    QCOMPARE(all.count(), 1);
    const auto ids = all.first().at(0).value<QHash<QString, QString>>();
    QCOMPARE(ids, (QHash<QString, QString>{{"u2", "s2"}, {"u3", "7"}}));
}

void TstSocketClientManager::joinSendsPushStreamAddress()
{
    Session session;
    QVERIFY(session.start());
    ClassServerPeer &peer = session.peer;
    SocketClientManager &manager = session.manager;
    g_classId = QStringLiteral("C1");
    g_pushStreamId = QStringLiteral("PS1");
    QSignalSpy joined(&manager, &SocketClientManager::signalEnterClass);
    peer.clearReceived();
    // sendLine is used rather than deliver because this test waits on signalEnterClass directly
    // and expects the manager to write a reply line.
    QVERIFY(peer.sendLine({"6", "0"}));
    QVERIFY(joined.wait(5000));
    QCOMPARE(joined.first().at(0).toBool(), true);
    QVERIFY(peer.waitForType(30));
    // After a successful join, a Teacher manager sends a type-30 line of user id, g_classId and
    // g_pushStreamId.
    QCOMPARE(peer.receivedOfType(30).first().raw, QByteArray("30\tu1\tC1\tPS1"));

    // A manager of another user type refuses that line.
    LogCapture log;
    ClassServerPeer peer2;
    QVERIFY(peer2.listen());
    // A Student manager on a second peer: the join still raises signalEnterClass, but the type-30
    // line is refused with a warning and never sent.
    SocketClientManager listener(GlobalEnum::Student);
    QVERIFY(login(listener, peer2));
    QSignalSpy joined2(&listener, &SocketClientManager::signalEnterClass);
    QVERIFY(deliver(peer2, listener, peer2.wrap({"6", "0"})));
    QCOMPARE(joined2.count(), 1);
    QVERIFY(log.warned(QStringLiteral("the socket is disconnect or userType != Teacher! ")));
    QVERIFY(peer2.receivedOfType(30).isEmpty());
}

// ---------------------------------------------------------------------------------------------

namespace {

// name is the QtTest row tag, send calls one sender on a connected manager, and line is the exact
// raw line the peer must then receive.
struct SenderCase
{
    const char *name;
    std::function<bool(SocketClientManager &)> send;
    QByteArray line;
};

// Built once as a function-local static so senders_data and senders see the same order. Data rows
// can then carry a plain index instead of the std::function.
const QList<SenderCase> &senderCases()
{
    using M = SocketClientManager;
    static const QList<SenderCase> cases{
        {"join", [](M &m) { return m.sendJoinGroupRequest(); },
         QStringLiteral("6\tu1\tC1\t数学 一\t5\tG1\tL1").toUtf8()},
        {"quit", [](M &m) { return m.sendQuit(); }, "25\tu1"},
        {"users", [](M &m) { return m.sendUserRequest(); }, "3\tu1"},
        {"file list", [](M &m) { return m.sendFileList(); }, "4\tu1\t2"},
        {"web file", [](M &m) { return m.sendWebFile("F1"); }, "4\tu1\t1\tF1\t1"},
        {"file to target", [](M &m) { return m.sendTFile("F1", "0", "C1"); },
         "4\tu1\t3\tF1\t1\t0\tC1"},
        {"delete file", [](M &m) { return m.sendDeleteFile("F1", "2"); }, "4\tu1\t5\tF1\t2"},
        {"class rtmp", [](M &m) { return m.sendClassRtmp("PS"); }, "8\tu1\t0\tC1\tPS\tG1\t0"},
        {"start class", [](M &m) { return m.sendStartClass("PS", "6"); },
         "8\tu1\t0\tC1\tPS\t6\t1"},
        {"end class", [](M &m) { return m.sendEndClass("PS"); }, "8\tu1\t1\tC1\tPS\tR1"},
        {"finish upload", [](M &m) { return m.sendFinishUploadRecord("a", "b", 3); },
         "8\tu1\ta\tb\t3"},
        {"question", [](M &m) { return m.sendQuestion("{\"q\":1}"); },
         "9\tu1\t0\t[{\"q\":1}]\tPS"},
        {"question to one", [](M &m) { return m.sendQuestionPerson("u9", "{}"); },
         "11\t1\tu9\t[{}]$Q5\t12"},
        {"forward to one", [](M &m) { return m.sendServerForwardPersonal("u9", "d$1", "3"); },
         "11\t1\tu9\td$1\t3"},
        {"forward to class", [](M &m) { return m.sendServerForwardSchoolClass("d", "0"); },
         "11\t0\tC1\td\t0"},
        {"add stream id", [](M &m) { return m.sendAddPushStreamIdToServer("S1"); },
         "18\tu1\tS1\t1"},
        {"all stream ids", [](M &m) { return m.sendRequestStreamIdToServer(); }, "18\tu1\t\t3"},
        {"class list", [](M &m) { return m.sendClassRequest("all", 2); }, "21\tu1\tall\t2"},
        {"subjects", [](M &m) { return m.sendSubjectRequest(); }, "22\tu1"},
        {"create class", [](M &m) { return m.sendCreateClass("x$y"); }, "26\tu1\tx$y"},
        {"placeholder text is not filled again", [](M &m) { return m.sendCreateClass("%2 %1"); },
         "26\tu1\t%2 %1"},
        {"verify record", [](M &m) { return m.sendVerifyRecordFile("a", "b", "c"); },
         "27\tu1\ta\tb\tc"},
        {"push address", [](M &m) { return m.sendPushStreamAddress(); }, "30\tu1\tC1\tPS"},
        {"teach class", [](M &m) { return m.sendCreateTeachClass("T"); }, "6\tu1\t\tT\t5\t"},
    };
    return cases;
}

// The senders read these globals when they build their lines. They must be set after init's reset
// and before any sender is called.
void setClassValues()
{
    g_classId = QStringLiteral("C1");
    g_classTitle = QStringLiteral("数学 一");
    g_lessonTitle = QStringLiteral("L1");
    g_classType = 5;
    g_groupId = QStringLiteral("G1");
    g_pushStreamId = QStringLiteral("PS");
    g_recordId = QStringLiteral("R1");
    g_loginPassword = QStringLiteral("pw");
}

} // namespace

void TstSocketClientManager::senders_data()
{
    QTest::addColumn<int>("index");
    // One row per case, tagged by its name; senders() looks the case up again by index.
    for (int i = 0; i < senderCases().size(); ++i)
        QTest::newRow(senderCases().at(i).name) << i;
}

void TstSocketClientManager::senders()
{
    QFETCH(int, index);
    const SenderCase &c = senderCases().at(index);
    Session session;
    QVERIFY(session.start());
    ClassServerPeer &peer = session.peer;
    SocketClientManager &manager = session.manager;
    setClassValues();
    // Delivers a question id of Q5 for the "question to one" case. The marker wait also confirms
    // the manager is handling lines.
    QVERIFY(deliver(peer, manager, peer.wrap({"9", "u1", "Q5"})));
    // Drops the login line so the comparison below sees only the sender's own line.
    peer.clearReceived();

    QVERIFY(c.send(manager));
    QVERIFY(peer.waitForReceived(1));
    // The extra 20 ms lets a second, unexpected line arrive, which the exact list comparison would
    // then catch.
    QTest::qWait(20);
    QCOMPARE(peer.receivedRaw(), QList<QByteArray>{c.line});
}

void TstSocketClientManager::logoutClosesTheLink()
{
    LogCapture log;
    Session session;
    QVERIFY(session.start());
    ClassServerPeer &peer = session.peer;
    SocketClientManager &manager = session.manager;
    g_loginPassword = QStringLiteral("pw-logout");
    QSignalSpy lost(&manager, &SocketClientManager::signalSocketTimeout);
    QVERIFY(manager.sendLogout());
    // waitForType(0, 2) waits for a second type-0 line after the login. The logout line repeats
    // user and password and ends with 1.
    QVERIFY(peer.waitForType(0, 2));
    QCOMPARE(peer.receivedOfType(0).last().raw, QByteArray("0\tu1\tpw-logout\t0\t1"));
    QVERIFY(peer.waitForDisconnect());
    // Closing the link is reported once through signalSocketTimeout, as for a drop. QTRY_COMPARE
    // allows for the signal coming after the disconnect.
    QTRY_COMPARE(lost.count(), 1);
    QVERIFY(!manager.isConnected());
    QVERIFY(!log.anyContains(QStringLiteral("pw-logout")));
}

void TstSocketClientManager::valuesThatBreakTheLineAreRefused()
{
    LogCapture log;
    Session session;
    QVERIFY(session.start());
    ClassServerPeer &peer = session.peer;
    SocketClientManager &manager = session.manager;
    setClassValues();
    peer.clearReceived();

    // A tab, CR or LF in any value would split or add fields or lines. Each call must return
    // false, and the checks below prove nothing was written.
    QVERIFY(!manager.sendWebFile(QStringLiteral("F\t1")));
    QVERIFY(!manager.sendCreateClass(QStringLiteral("a\nb")));
    QVERIFY(!manager.sendClassRequest(QStringLiteral("k\r"), 1));
    // With the newline, this value would end the line early and start a second, forged type-11
    // line for class C2.
    QVERIFY(!manager.sendServerForwardSchoolClass(QStringLiteral("x\n11\t0\tC2\ty"), "0"));
    g_classTitle = QStringLiteral("title\twith tab");
    QVERIFY(!manager.sendJoinGroupRequest());
    g_loginPassword = QStringLiteral("p\nw");
    QVERIFY(!manager.sendLogout());
    // Exactly one "the value holds TAB, CR or LF" warning per refused call, six in all.
    QCOMPARE(log.warnings().filter(QStringLiteral("the value holds TAB, CR or LF")).size(), 6);
    QVERIFY(!log.anyContains(QStringLiteral("p\nw")));

    // Nothing went out: the next line is the first the peer sees.
    QVERIFY(manager.sendQuit());
    QVERIFY(peer.waitForReceived(1));
    QTest::qWait(20);
    QCOMPARE(peer.receivedRaw(), QList<QByteArray>{"25\tu1"});
    QVERIFY(manager.isConnected());
}

// A tab in the password would add fields to the login line. The manager fails the login with
// result 6 before writing anything, then closes the connection.
void TstSocketClientManager::passwordWithTabFailsTheLogin()
{
    LogCapture log;
    ClassServerPeer peer;
    QVERIFY(peer.listen());
    peer.setReply(0, QList<QStringList>{loginReply()});
    SocketClientManager manager(GlobalEnum::Teacher);
    QSignalSpy result(&manager, &SocketClientManager::signalConnectResult);
    manager.setServerAddress(QStringLiteral("127.0.0.1"), peer.port());
    manager.connectServerAndLogin(QStringLiteral("teacher"), QStringLiteral("x\t0\t1"));
    QVERIFY(result.wait(5000));
    QCOMPARE(result.first().at(0).toUInt(), 6u);
    QVERIFY(peer.waitForConnection());
    QVERIFY(peer.waitForDisconnect());
    QCOMPARE(peer.receivedCount(), 0);
    // The warning names the field that was refused but never holds its value.
    QVERIFY(log.warned(QStringLiteral("field: \"password\"")));
    QVERIFY(!log.anyContains(QStringLiteral("x\t0\t1")));
    QTRY_VERIFY(!manager.isConnected());
}

// A manager that never connected must refuse each sender, emit no sendMessageOut and log a
// disconnect warning. The three named senders still emit the line and return true.
void TstSocketClientManager::sendersRefuseWithoutLink()
{
    setClassValues();
    SocketClientManager manager(GlobalEnum::Teacher);
    QSignalSpy out(&manager, &SocketClientManager::sendMessageOut);
    for (const SenderCase &c : senderCases()) {
        LogCapture log;
        const QString name = QString::fromLatin1(c.name);
        const bool guarded = name != "finish upload" && name != "verify record"
            && name != "teach class";
        const int before = out.count();
        // out counts sendMessageOut emissions per case, so before keeps each case's check separate
        // from the earlier ones.
        const bool sent = c.send(manager);
        if (guarded) {
            QVERIFY2(!sent, c.name);
            QCOMPARE(out.count(), before);
            QVERIFY2(log.warned(QStringLiteral("the socket is disconnect")), c.name);
        } else {
            // These skip the manager's check; the socket refuses the write itself.
            QVERIFY2(sent, c.name);
            QCOMPARE(out.count(), before + 1);
        }
    }

    // Connected, but no push stream yet: the question is refused.
    ClassServerPeer peer;
    QVERIFY(peer.listen());
    SocketClientManager connected(GlobalEnum::Teacher);
    QVERIFY(login(connected, peer));
    // Cleared after login, because the question line carries g_pushStreamId; the refusal logs
    // "error 0".
    g_pushStreamId.clear();
    LogCapture log;
    QVERIFY(!connected.sendQuestion(QStringLiteral("{}")));
    QVERIFY(log.warned(QStringLiteral("error 0")));
}

// Runs the test class without a GUI application object. The .moc include supplies the meta-object
// code for the Q_OBJECT class defined in this file.
QTEST_GUILESS_MAIN(TstSocketClientManager)
#include "tst_socketclientmanager.moc"
