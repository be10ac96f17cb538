// The chat message store, the engine's routing and the chat client against the loopback class
// server: what is shown, what is recorded and what goes on the wire.
#include "../classroom/classroomfixture.h"
#include "logcapture.h"

#include "chat/chatclient.h"
#include "chat/chatengine.h"
#include "chat/msgtoid.h"
#include "chat/msgtoidhash.h"
#include "container/userinfohash.h"
#include "userinfo/userinfo.h"
#include "message/tsprotocolanalysis.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
// Builds a ChatMessage whose send time is sendMs milliseconds after the epoch and whose receive
// time is now. The tests use kind 0 for personal, 1 for class, 2 for mute off and 3 for mute on,
// and the store sorts and deduplicates on the send time.
ChatMessage message(int kind, const QString &from, const QString &to, qint64 sendMs,
                    const QString &content = QStringLiteral("hi"))
{
    ChatMessage m;
    m.setCmType(kind);
    m.setFromId(from);
    m.setToId(to);
    m.setSendTime(QDateTime::fromMSecsSinceEpoch(sendMs));
    m.setRecvTime(QDateTime::currentDateTime());
    m.setContent(content);
    return m;
}

// Counts how many MsgToId records are alive, through the log lines of their constructor and
// destructor.
int liveRecords(const LogCapture &log)
{
    // Counts only what this capture recorded: each constructor line adds one and each destructor
    // line takes one away.
    int alive = 0;
    for (const QString &line : log.messages()) {
        if (line.contains(QLatin1String("MsgToId::MsgToId()")))
            ++alive;
        else if (line.contains(QLatin1String("MsgToId::~MsgToId()")))
            --alive;
    }
    return alive;
}
} // namespace

class TestChatClient : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void storeKeepsOneMessagePerSendTime();
    void storeFreesReplacedAndRemainingRecords();
    void engineRoutesByKind_data();
    void engineRoutesByKind();
    void engineRecordsSentTextOnly();
    void clientSendsClassAndPersonalLines();
    void clientSendsMutesWithoutEcho();
    void textShownLocallyWhenLinkIsDown();
    void historyPerConversation();
    void historyOnlyForKnownConversations();
};

void TestChatClient::init()
{
    // Every case runs as user "t1" of type 0 in class "C100"; engineRoutesByKind changes the type
    // per row.
    g_userId = QStringLiteral("t1");
    g_userType = 0;
    g_classId = QStringLiteral("C100");
}

void TestChatClient::storeKeepsOneMessagePerSendTime()
{
    MsgToIdHash hash;
    // An unknown id gives false and nullptr; no record is made for it.
    QVERIFY(!hash.containsMsgToId("s1"));
    QCOMPARE(hash.selectMsgToId("s1"), nullptr);

    auto *record = new MsgToId;
    record->setKind(ChatMessage::Personal);
    record->setId("s1");
    // The messages are inserted out of order. The store keeps them sorted by send time, and a
    // second message at 2000 is dropped, so "same time" never appears.
    record->insertMessage(message(0, "t1", "s1", 2000, "second"));
    record->insertMessage(message(0, "t1", "s1", 1000, "first"));
    record->insertMessage(message(0, "t1", "s1", 2000, "same time"));
    // The hash takes over the record; the next case checks that it frees what it holds.
    hash.insertMsgToId("s1", record);

    QVERIFY(hash.containsMsgToId("s1"));
    QCOMPARE(hash.selectMsgToId("s1"), record);
    const QList<ChatMessage> kept = record->messageList();
    QCOMPARE(kept.size(), 2);
    QCOMPARE(kept.at(0).getContent(), QString("first"));
    QCOMPARE(kept.at(1).getContent(), QString("second")); // the first of one send time stays
}

void TestChatClient::storeFreesReplacedAndRemainingRecords()
{
    LogCapture log;
    {
        MsgToIdHash hash;
        auto *first = new MsgToId;
        hash.insertMsgToId("a", first);
        // Inserting the same pointer under the same key neither frees it nor counts it twice.
        hash.insertMsgToId("a", first); // the same record again: kept
        QCOMPARE(liveRecords(log), 1);
        hash.insertMsgToId("a", new MsgToId); // replaces and frees the first
        QCOMPARE(liveRecords(log), 1);
        hash.insertMsgToId("b", new MsgToId);
        QCOMPARE(liveRecords(log), 2);
    }
    // Destroying the hash freed both records it still held.
    QCOMPARE(liveRecords(log), 0);
}

void TestChatClient::engineRoutesByKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("userType");
    QTest::addColumn<QString>("signal"); // empty: nothing emitted
    // Echoes from "t1" itself are dropped, except a class echo when the user type is 5. Kinds
    // outside 0..3 emit nothing.
    QTest::newRow("personal from a student") << 0 << "s1" << 0 << "personalMsgReceived";
    QTest::newRow("own personal echo") << 0 << "t1" << 0 << "";
    QTest::newRow("own personal echo, type 5") << 0 << "t1" << 5 << "";
    QTest::newRow("class from a student") << 1 << "s1" << 0 << "schoolClassMsgReceived";
    QTest::newRow("own class echo") << 1 << "t1" << 0 << "";
    QTest::newRow("own class echo, type 5") << 1 << "t1" << 5 << "schoolClassMsgReceived";
    QTest::newRow("mute off") << 2 << "s1" << 0 << "schoolNoTalkMsgReceived";
    QTest::newRow("mute on, own") << 3 << "t1" << 0 << "schoolNoTalkMsgReceived";
    QTest::newRow("kind 4") << 4 << "s1" << 0 << "";
    QTest::newRow("negative kind") << -1 << "s1" << 0 << "";
}

void TestChatClient::engineRoutesByKind()
{
    QFETCH(int, kind);
    QFETCH(QString, from);
    QFETCH(int, userType);
    QFETCH(QString, signal);
    g_userType = userType;
    ChatEngine engine;
    const QStringList names = {"personalMsgReceived", "schoolClassMsgReceived", "personalMsgSend",
                               "schoolClassMsgSend", "schoolNoTalkMsgReceived"};
    QList<QSharedPointer<QSignalSpy>> spies;
    for (const QString &name : names) {
        // The "2" prefix is the code that the SIGNAL() macro puts in front of a signal, so
        // QSignalSpy accepts the string.
        const QByteArray sig = "2" + name.toLatin1() + "(ChatMessage)";
        spies << QSharedPointer<QSignalSpy>::create(&engine, sig.constData());
    }
    // The capture starts just before readMessage, so only that call's log lines are searched.
    LogCapture log;
    engine.readMessage(message(kind, from, "C100", 1000));
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(spies.at(i)->count(), names.at(i) == signal ? 1 : 0);
    const bool unknown = kind < 0 || kind > 3;
    QCOMPARE(log.anyContains("ChatEngine::readMessage the cmType unknown error! cmType:"), unknown);
}

void TestChatClient::engineRecordsSentTextOnly()
{
    ChatEngine engine;
    QSignalSpy classSent(&engine, &ChatEngine::schoolClassMsgSend);
    QSignalSpy personalSent(&engine, &ChatEngine::personalMsgSend);
    // The class record's kind stays Class although the second message is personal. Of the three
    // messages at 1000 and 2000 only two are kept, and mutes (kinds 2 and 3) emit neither send
    // signal.
    engine.sendMessage(message(1, "t1", "C100", 1000));
    engine.sendMessage(message(0, "t1", "C100", 2000)); // later, other kind: same record
    engine.sendMessage(message(1, "t1", "C100", 2000)); // same send time: not kept
    engine.sendMessage(message(3, "t1", "s1", 3000));
    engine.sendMessage(message(2, "t1", "s1", 4000));
    QCOMPARE(classSent.count(), 2);
    QCOMPARE(personalSent.count(), 1);
    MsgToId *record = engine.store()->selectMsgToId("C100");
    QVERIFY(record);
    QCOMPARE(record->getKind(), int(ChatMessage::Class));
    QCOMPARE(record->getId(), QString("C100"));
    QCOMPARE(record->messageList().size(), 2);
    QVERIFY(!engine.store()->containsMsgToId("s1")); // mutes never reach the store
}

void TestChatClient::clientSendsClassAndPersonalLines()
{
    // Starts the loopback class server and the link that the client sends through.
    ClassroomLink link;
    QVERIFY(link.start());
    ChatClient client;
    QSignalSpy shownClass(&client, &ChatClient::addSchoolClassMessage);
    QSignalSpy shownPersonal(&client, &ChatClient::addPersonalMessage);
    // Seconds are used so that the send time's sub-second part cannot fail the comparison below.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    client.sendSchoolClassChatMessage(QStringLiteral("大家好 <b>x</b>"));
    client.sendPersonalChatMessage(QStringLiteral("s7"), QStringLiteral("hello"));
    QCOMPARE(shownClass.count(), 1);
    QCOMPARE(shownPersonal.count(), 1);
    QVERIFY(link.waitForForwards(2));
    const QList<QStringList> lines = link.forwards();
    // Each forwarded line is split into fields: "0" with the class id for a class line, "1" with
    // the student id for a personal one, then the packet, then "0".
    QCOMPARE(lines.at(0).mid(0, 2), QStringList({"0", "C100"}));
    QCOMPARE(lines.at(0).at(3), QString("0"));
    QCOMPARE(lines.at(1).mid(0, 2), QStringList({"1", "s7"}));
    QCOMPARE(lines.at(1).at(3), QString("0"));
    // The packets decode to what was sent.
    ChatMessage decoded;
    QVERIFY(TSProtocolAnalysis::readChatMessage(lines.at(0).at(2), decoded));
    QCOMPARE(decoded.getCmType(), int(ChatMessage::Class));
    QCOMPARE(decoded.getFromId(), QString("t1"));
    QCOMPARE(decoded.getToId(), QString("C100"));
    // The markup travels unchanged; only the display shows it as plain text.
    QCOMPARE(decoded.getContent(), QString("大家好 <b>x</b>"));
    QVERIFY(decoded.getSendTime().toSecsSinceEpoch() >= before);
    QVERIFY(TSProtocolAnalysis::readChatMessage(lines.at(1).at(2), decoded));
    QCOMPARE(decoded.getCmType(), int(ChatMessage::Personal));
    QCOMPARE(decoded.getToId(), QString("s7"));
}

void TestChatClient::clientSendsMutesWithoutEcho()
{
    ClassroomLink link;
    QVERIFY(link.start());
    ChatClient client;
    QSignalSpy shownClass(&client, &ChatClient::addSchoolClassMessage);
    QSignalSpy shownPersonal(&client, &ChatClient::addPersonalMessage);
    client.sendNoTalkSchoolClassMessage(QStringLiteral("all"), true);
    client.sendNoTalkPersonalMessage(QStringLiteral("s3"), QStringLiteral("s3"), false);
    QVERIFY(link.waitForForwards(2));
    // Mutes are sent but never shown locally or stored.
    QCOMPARE(shownClass.count() + shownPersonal.count(), 0);
    QVERIFY(!client.engine()->store()->containsMsgToId("all"));
    const QList<QStringList> lines = link.forwards();
    ChatMessage decoded;
    QCOMPARE(lines.at(0).at(0), QString("0"));
    QVERIFY(TSProtocolAnalysis::readChatMessage(lines.at(0).at(2), decoded));
    QCOMPARE(decoded.getCmType(), int(ChatMessage::MuteOn));
    QCOMPARE(decoded.getToId(), QString("all"));
    QCOMPARE(decoded.getContent(), QString());
    QCOMPARE(lines.at(1).mid(0, 2), QStringList({"1", "s3"}));
    QVERIFY(TSProtocolAnalysis::readChatMessage(lines.at(1).at(2), decoded));
    QCOMPARE(decoded.getCmType(), int(ChatMessage::MuteOff));
}

void TestChatClient::textShownLocallyWhenLinkIsDown()
{
    ClassroomLink link;
    QVERIFY(link.start());
    // The peer drops the connection, and the case waits up to 10 seconds for the manager to notice
    // before sending.
    link.peer.dropConnection();
    QTRY_VERIFY_WITH_TIMEOUT(!link.manager.isConnected(), 10000);
    ChatClient client;
    QSignalSpy shown(&client, &ChatClient::addSchoolClassMessage);
    client.sendSchoolClassChatMessage(QStringLiteral("still shown"));
    QCOMPARE(shown.count(), 1);
    // The text is still shown once, and nothing is forwarded.
    QVERIFY(link.quietAfter(0));
}

void TestChatClient::historyPerConversation()
{
    // Registering s1 and s2 makes their conversations known to the client.
    for (const char *id : {"s1", "s2"})
        g_userInfoHash.insertUserInfo(UserInfo(id, id, "1"));
    ChatClient client;
    LogCapture log;
    QVERIFY(client.getChatMessage("C100").isEmpty());
    QVERIFY(log.anyContains("ChatClient::getChatMessage chatListMap not contains id:"));
    // A class line is filed under the class id and a personal line under its sender, so "answer"
    // to s2 joins s2's incoming line.
    client.readChatMessage(message(1, "s1", "C100", 1000, "to all"));
    client.readChatMessage(message(0, "s2", "t1", 2000, "to me"));
    client.sendPersonalChatMessage(QStringLiteral("s2"), QStringLiteral("answer"));
    QCOMPARE(client.getChatMessage("C100").size(), 1);
    const QList<ChatMessage> personal = client.getChatMessage("s2");
    QCOMPARE(personal.size(), 2);
    QCOMPARE(personal.at(1).getContent(), QString("answer"));
    // historyLimit + 5 more class lines leave only the newest historyLimit, the last being number
    // historyLimit + 4.
    for (int i = 0; i < ChatClient::historyLimit + 5; ++i)
        client.readChatMessage(message(1, "s1", "C100", 3000 + i, QString::number(i)));
    QCOMPARE(client.getChatMessage("C100").size(), ChatClient::historyLimit);
    QCOMPARE(client.getChatMessage("C100").last().getContent(),
             QString::number(ChatClient::historyLimit + 4));
    client.delChatMessage("C100");
    QVERIFY(client.getChatMessage("C100").isEmpty());
    // Deleting an unknown id changes nothing and only writes a log line.
    client.delChatMessage("nobody");
    QVERIFY(log.anyContains("ChatClient::delChatMessage chatListMap not contains id:"));
}

void TestChatClient::historyOnlyForKnownConversations()
{
    g_userInfoHash.insertUserInfo(UserInfo("s1", "s1", "1"));
    ChatClient client;
    QSignalSpy personal(&client, &ChatClient::addPersonalMessage);
    QSignalSpy classLines(&client, &ChatClient::addSchoolClassMessage);
    // Ids made up in packets: senders outside the class, a class line naming another "class".
    for (int i = 0; i < 100; ++i) {
        client.readChatMessage(message(0, QString("x%1").arg(i), "t1", 1000 + i, "hi"));
        client.readChatMessage(message(1, "s1", QString("room%1").arg(i), 1000 + i, "all"));
    }
    client.sendPersonalChatMessage(QStringLiteral("gone"), QStringLiteral("anyone there?"));
    // Passed on all the same: the panel decides what to show.
    QCOMPARE(personal.count(), 101);
    QCOMPARE(classLines.count(), 100);
    LogCapture log;
    for (int i = 0; i < 100; ++i) {
        QVERIFY(client.getChatMessage(QString("x%1").arg(i)).isEmpty());
        QVERIFY(client.getChatMessage(QString("room%1").arg(i)).isEmpty());
    }
    QVERIFY(client.getChatMessage("gone").isEmpty());
    // The hundred class lines end up under "C100", trimmed to historyLimit, while the made-up ids
    // get no history.
    QCOMPARE(client.getChatMessage("C100").size(), ChatClient::historyLimit);
    client.readChatMessage(message(0, "s1", "t1", 5000, "known"));
    // The personal line from s1, a registered user, is stored.
    QCOMPARE(client.getChatMessage("s1").size(), 1);
}

QTEST_MAIN(TestChatClient)
#include "tst_chatclient.moc"
