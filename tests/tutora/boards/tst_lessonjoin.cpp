// The screen tests' lesson join refuses a join to another lesson than the row asked for: the
// class list request and the join lines reach a real class server peer over loopback TCP as the
// client sends them, and the helper's judgement is read back. Its screen search is tried on
// small pictures where a card above the asked row is missing or half drawn.
#include "classserverpeer.h"
#include "democlassroom.h"
#include "lessonjoin.h"

#include <QImage>
#include <QPainter>
#include <QTcpSocket>
#include <QTest>

namespace {

const QRgb kOrange = qRgb(0xff, 0x82, 0x14);

// A join line as the client sends it: "6 uid classCode title lessonType groupId lessonTitle".
QByteArray joinLine(const QString &classCode, int lessonType, const QString &group)
{
    return QStringLiteral("6\t10001\t%1\tT\t%2\t%3\tT\n").arg(classCode).arg(lessonType).arg(group).toUtf8();
}

} // namespace

class TestLessonJoin : public QObject
{
    Q_OBJECT

private slots:
    void joinIsCheckedAgainstTheRow_data();
    void joinIsCheckedAgainstTheRow();
    void enterButtonsComeFromOneShot_data();
    void enterButtonsComeFromOneShot();
};

void TestLessonJoin::joinIsCheckedAgainstTheRow_data()
{
    QTest::addColumn<bool>("classroom"); // the demo classroom's list, else the plain demo script's
    QTest::addColumn<QList<QByteArray>>("joins");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QStringList>("named"); // what the refusal must say

    const QByteArray meeting = joinLine("M103", 5, "103");
    const QByteArray parents = joinLine("C101", 6, "101");
    QTest::newRow("the meeting asked and joined") << true << QList<QByteArray>{meeting} << 1 << true << QStringList();
    QTest::newRow("the first row joined in place of the meeting")
        << true << QList<QByteArray>{parents} << 1 << false
        << QStringList{"row 1, id 103 (class M103, type 5, 教研会议)", "joined row 0, id 101 (class C101, type 6, 七年级 家长会)"};
    QTest::newRow("the last join counts") << true << QList<QByteArray>{meeting, parents} << 1 << false
                                          << QStringList{"joined row 0, id 101"};
    QTest::newRow("a type-0 lesson, its class as the group")
        << true << QList<QByteArray>{joinLine("C104", 0, "C104")} << 3 << true << QStringList();
    QTest::newRow("the plain script's second row") << false << QList<QByteArray>{joinLine("C102", 7, "102")} << 1
                                                   << true << QStringList();
    QTest::newRow("the right class and type, another lesson")
        << false << QList<QByteArray>{joinLine("C101", 6, "999")} << 0 << false
        << QStringList{"row 0, id 101", "a lesson not on the list", "999"};
    QTest::newRow("no join") << true << QList<QByteArray>() << 0 << false
                             << QStringList{"row 0, id 101", "no join line came"};
    QTest::newRow("a row below the list") << false << QList<QByteArray>{parents} << 2 << false
                                          << QStringList{"row 2 was asked", "has 2 rows"};
}

void TestLessonJoin::joinIsCheckedAgainstTheRow()
{
    QFETCH(bool, classroom);
    QFETCH(QList<QByteArray>, joins);
    QFETCH(int, row);
    QFETCH(bool, accepted);
    QFETCH(QStringList, named);

    ClassServerPeer peer;
    peer.installDemoScript();
    if (classroom)
        installDemoClassroom(peer, ClassServerDemoAccount().userId, DemoClassroom());
    QVERIFY(peer.listen());
    QTcpSocket client;
    client.connectToHost(QStringLiteral("127.0.0.1"), peer.port());
    QVERIFY(client.waitForConnected(5000));
    client.write("21\t10001\tall\t1\n");
    for (const QByteArray &line : joins)
        client.write(line);
    QVERIFY(peer.waitForReceived(1 + joins.size()));

    QString why;
    QCOMPARE(LessonJoin::joinedRow(peer, row, &why), accepted);
    QCOMPARE(why.isEmpty(), accepted);
    for (const QString &text : named)
        QVERIFY2(why.contains(text), qPrintable(why));
}

void TestLessonJoin::enterButtonsComeFromOneShot_data()
{
    QTest::addColumn<QList<QRect>>("drawn");
    QTest::addColumn<int>("asked");
    QTest::addColumn<QList<QRect>>("found");

    const QRect first(300, 40, 90, 32);
    const QRect second(300, 140, 90, 32);
    QTest::newRow("both cards") << QList<QRect>{first, second} << 2 << QList<QRect>{first, second};
    // The row below must not stand in for the missing one: the search comes back short.
    QTest::newRow("the card above not drawn yet") << QList<QRect>{second} << 2 << QList<QRect>{second};
    QTest::newRow("the card above half drawn")
        << QList<QRect>{QRect(300, 40, 40, 32), second} << 2 << QList<QRect>();
    QTest::newRow("no card") << QList<QRect>() << 1 << QList<QRect>();
}

void TestLessonJoin::enterButtonsComeFromOneShot()
{
    QFETCH(QList<QRect>, drawn);
    QFETCH(int, asked);
    QFETCH(QList<QRect>, found);

    QImage shot(480, 240, QImage::Format_RGB32);
    shot.fill(Qt::white);
    {
        QPainter painter(&shot);
        painter.setPen(QColor(kOrange));
        for (const QRect &box : drawn)
            painter.drawRect(box.adjusted(0, 0, -1, -1));
    }
    // Short of the asked count, the helper takes a fresh shot: its last box is never clicked.
    QCOMPARE(LessonJoin::enterButtons(shot, shot.rect(), asked), found);
}

QTEST_MAIN(TestLessonJoin)
#include "tst_lessonjoin.moc"
