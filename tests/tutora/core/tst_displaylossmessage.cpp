#include "platform/displayloss.h"

#include <QTest>

// Only Qt's own two warnings of a broken X11 connection end the client, as Qt writes them.
class TestDisplayLossMessage : public QObject
{
    Q_OBJECT

private slots:
    void isLossMessage_data();
    void isLossMessage();
};

void TestDisplayLossMessage::isLossMessage_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("lost");
    QTest::newRow("event dispatcher") << "The X11 connection broke (error 1). Did the X11 server die?" << true;
    QTest::newRow("event dispatcher, other error") << "The X11 connection broke (error 12). Did the X11 server die?" << true;
    QTest::newRow("Xlib I/O error") << "The X11 connection broke: I/O error (code 1)" << true;
    QTest::newRow("Xlib, unknown error") << "The X11 connection broke: Unknown error (code 42)" << true;
    QTest::newRow("cut short") << "The X11 connection broke (error 1)." << false;
    QTest::newRow("inside another message") << "peer said: The X11 connection broke (error 1). Did the X11 server die?" << false;
    QTest::newRow("no code") << "The X11 connection broke: I/O error" << false;
    QTest::newRow("other warning") << "QXcbConnection: XCB error: 3 (BadWindow)" << false;
}

void TestDisplayLossMessage::isLossMessage()
{
    QFETCH(QString, message);
    QFETCH(bool, lost);
    QCOMPARE(DisplayLoss::isLossMessage(message), lost);
}

QTEST_GUILESS_MAIN(TestDisplayLossMessage)
#include "tst_displaylossmessage.moc"
