// The bounds on what picture notices may take: how many are busy (fetched or waiting for the
// decoder) at once for one sender and for the class, how many wait their turn, and how many bytes
// one sender and the class may save, and for how long a saved picture counts; and that a whole
// class sending at once is served in turn.
#include "chat/chatpicturequeue.h"

#include <QtTest>

namespace {
ChatPictureQueue::Notice notice(const QString &sender, int n = 0)
{
    const QString address = QString("http://127.0.0.1/%1.png").arg(n);
    return {sender, address, QUrl(address)};
}

using Admit = ChatPictureQueue::Admit;
} // namespace

Q_DECLARE_METATYPE(ChatPictureQueue::Admit)

class TestChatPictureQueue : public QObject
{
    Q_OBJECT

private slots:
    void oneSenderWaitsInTurnThenIsRefused();
    void classIsServedEightAtATimeInArrivalOrder();
    void diskAllowances_data();
    void diskAllowances();
    void savedPictureCountsForTheWindow_data();
    void savedPictureCountsForTheWindow();
    void eachPictureLeavesTheWindowOnItsOwnTime();
};

void TestChatPictureQueue::oneSenderWaitsInTurnThenIsRefused()
{
    ChatPictureQueue queue;
    ChatPictureQueue::Notice taken;
    // Four waiting, the fifth refused; then two busy, four waiting, the seventh refused.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(queue.add(notice("s1", i)), Admit::Taken);
    QCOMPARE(queue.add(notice("s1", 99)), Admit::SenderWaiting);
    QVERIFY(queue.takeNext(taken));
    QCOMPARE(taken.url, QUrl("http://127.0.0.1/0.png"));
    QVERIFY(queue.takeNext(taken));
    QVERIFY(!queue.takeNext(taken)); // the sender has two busy
    for (int i = 4; i < 6; ++i)
        QCOMPARE(queue.add(notice("s1", i)), Admit::Taken);
    QCOMPARE(queue.add(notice("s1", 6)), Admit::SenderWaiting);
    // Another sender still gets in, and starts before the first sender's waiting ones.
    QCOMPARE(queue.add(notice("s2")), Admit::Taken);
    QVERIFY(queue.takeNext(taken));
    QCOMPARE(taken.senderId, QString("s2"));
    // A picture done lets the next of the same sender start, in arrival order.
    queue.release("s1");
    QVERIFY(queue.takeNext(taken));
    QCOMPARE(taken.url, QUrl("http://127.0.0.1/2.png"));
    QVERIFY(!queue.takeNext(taken));
    // Releasing a sender with nothing busy changes nothing.
    queue.release("nobody");
    QVERIFY(!queue.takeNext(taken));
}

void TestChatPictureQueue::classIsServedEightAtATimeInArrivalOrder()
{
    ChatPictureQueue queue;
    ChatPictureQueue::Notice taken;
    for (int i = 0; i < 40; ++i)
        QCOMPARE(queue.add(notice(QString("c%1").arg(i))), Admit::Taken);
    QStringList served;
    while (queue.takeNext(taken))
        served << taken.senderId;
    QCOMPARE(served.size(), ChatPictureQueue::maxBusy);
    for (int round = 0; served.size() < 40; ++round) {
        QVERIFY(round < 40);
        queue.release(served.at(served.size() - ChatPictureQueue::maxBusy));
        QVERIFY(queue.takeNext(taken));
        served << taken.senderId;
        QVERIFY(!queue.takeNext(taken));
    }
    for (int i = 0; i < 40; ++i)
        QCOMPARE(served.at(i), QString("c%1").arg(i));
}

void TestChatPictureQueue::diskAllowances_data()
{
    QTest::addColumn<QList<qint64>>("sizes"); // saved in turn, each by sender i % senders
    QTest::addColumn<int>("senders");
    QTest::addColumn<Admit>("last");          // the answer to the last
    QTest::addColumn<Admit>("next");          // a further notice of sender 0
    const qint64 mib = 1024 * 1024;
    QTest::newRow("one photo") << QList<qint64>{25 * mib} << 1 << Admit::Taken << Admit::Taken;
    QTest::newRow("sender's allowance exactly") << QList<qint64>{128 * mib, 128 * mib} << 1
                                                << Admit::Taken << Admit::SenderDisk;
    QTest::newRow("one byte past the sender's")
        << QList<qint64>{128 * mib, 128 * mib + 1} << 1 << Admit::SenderDisk << Admit::Taken;
    QList<qint64> many;
    for (int i = 0; i < 5; ++i)
        many << 200 * mib;
    QTest::newRow("five senders past the class's") << many << 5 << Admit::Taken
                                                   << Admit::Taken;
    many << 25 * mib;
    QTest::newRow("sixth sender past the class's") << many << 6 << Admit::ClassDisk
                                                   << Admit::Taken;
    QList<qint64> full;
    for (int i = 0; i < 8; ++i)
        full << 128 * mib;
    QTest::newRow("class full refuses at once") << full << 8 << Admit::Taken << Admit::ClassDisk;
}

void TestChatPictureQueue::diskAllowances()
{
    QFETCH(QList<qint64>, sizes);
    QFETCH(int, senders);
    QFETCH(Admit, last);
    QFETCH(Admit, next);
    ChatPictureQueue queue;
    Admit answer = Admit::Taken;
    for (int i = 0; i < sizes.size(); ++i)
        answer = queue.keep(QString("s%1").arg(i % senders), sizes.at(i));
    QCOMPARE(answer, last);
    QCOMPARE(queue.add(notice("s0")), next);
}

void TestChatPictureQueue::savedPictureCountsForTheWindow_data()
{
    QTest::addColumn<bool>("classWide"); // the class's allowance spent, else one sender's
    QTest::addColumn<qint64>("ageMs");   // time since the saves
    QTest::addColumn<bool>("counted");
    const qint64 window = ChatPictureQueue::diskWindowMs;
    for (const bool classWide : {false, true}) {
        const char *const whose = classWide ? "class's" : "sender's";
        QTest::addRow("%s, just saved", whose) << classWide << qint64(0) << true;
        QTest::addRow("%s, a millisecond before the window ends", whose) << classWide << window - 1 << true;
        QTest::addRow("%s, at the window's end", whose) << classWide << window << false;
        QTest::addRow("%s, an hour later", whose) << classWide << qint64(60 * 60 * 1000) << false;
    }
}

void TestChatPictureQueue::savedPictureCountsForTheWindow()
{
    QFETCH(bool, classWide);
    QFETCH(qint64, ageMs);
    QFETCH(bool, counted);
    qint64 now = 5000;
    ChatPictureQueue queue([&now] { return now; });
    // One sender's allowance spent at once, or the class's by four senders who each spend theirs.
    const int spenders = classWide ? 4 : 1;
    for (int i = 0; i < spenders; ++i)
        QCOMPARE(queue.keep(QString("s%1").arg(i), ChatPictureQueue::senderDiskBytes), Admit::Taken);
    const QString owner = classWide ? QString() : QString("s0");
    const qint64 spent = classWide ? ChatPictureQueue::classDiskBytes : ChatPictureQueue::senderDiskBytes;
    QCOMPARE(queue.savedBytes(owner), spent);
    // Asked by the spender, or for the class by a sender who has saved nothing.
    const QString asker = classWide ? QString("s9") : QString("s0");
    const Admit refusal = classWide ? Admit::ClassDisk : Admit::SenderDisk;

    now += ageMs;
    QCOMPARE(queue.savedBytes(owner), counted ? spent : 0);
    QCOMPARE(queue.add(notice(asker)), counted ? refusal : Admit::Taken);
    QCOMPARE(queue.keep(asker, 1), counted ? refusal : Admit::Taken);
}

void TestChatPictureQueue::eachPictureLeavesTheWindowOnItsOwnTime()
{
    const qint64 mib = 1024 * 1024;
    const qint64 window = ChatPictureQueue::diskWindowMs;
    const qint64 fiveMinutes = 5 * 60 * 1000;
    qint64 now = 0;
    ChatPictureQueue queue([&now] { return now; });
    QCOMPARE(queue.keep("s1", 200 * mib), Admit::Taken);
    now = fiveMinutes;
    QCOMPARE(queue.keep("s1", 56 * mib), Admit::Taken);
    // The first picture leaves the window, the second stays in it for five more minutes.
    now = window - 1;
    QCOMPARE(queue.keep("s1", 1), Admit::SenderDisk);
    now = window;
    QCOMPARE(queue.savedBytes("s1"), 56 * mib);
    QCOMPARE(queue.keep("s1", 200 * mib), Admit::Taken);
    now = fiveMinutes + window;
    QCOMPARE(queue.savedBytes("s1"), 200 * mib);
    QCOMPARE(queue.savedBytes(), 200 * mib);
}

QTEST_MAIN(TestChatPictureQueue)
#include "tst_chatpicturequeue.moc"
