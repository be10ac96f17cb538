// The class tip box: texts with and without the close button, timed texts and download progress.
#include "class/classtipmessage.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

class TstClassTipMessage : public QObject
{
    Q_OBJECT

private slots:
    void progress_data();
    void progress();
    void timedText();
    void closeButtonText();
    void secondCompletionRestartsTimer();
};

void TstClassTipMessage::progress_data()
{
    QTest::addColumn<int>("percent");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("timer");
    QTest::newRow("0") << 0 << "下载中" << 0 << false;
    QTest::newRow("50") << 50 << "下载中" << 50 << false;
    QTest::newRow("99") << 99 << "下载中" << 99 << false;
    QTest::newRow("100") << 100 << "下载完成" << 100 << true;
    // Above 100 the label keeps the earlier text, while the bar still moves to the row's value.
    QTest::newRow("above 100: label unchanged") << 120 << "earlier" << 24 << false;
}

void TstClassTipMessage::progress()
{
    QFETCH(int, percent);
    QFETCH(QString, label);
    QFETCH(int, value);
    QFETCH(bool, timer);
    ClassTipMessage tip;
    // The earlier text is what the over-100 row expects to stay on the label. The spy starts after
    // it, so only the progress call is counted.
    tip.slotShow(QStringLiteral("earlier"), 0);
    tip.hideTip();
    QSignalSpy shows(&tip, &ClassTipMessage::signalShows);
    tip.show();
    tip.progressBar()->show();
    tip.slotShow(percent, 1);
    QCOMPARE(tip.tipLabel()->text(), label);
    QCOMPARE(tip.progressBar()->value(), value);
    QVERIFY(tip.surePushButton()->isHidden());
    QCOMPARE(tip.isTimerRunning(), timer);
    // A progress call emits no signalShows, unlike a text call.
    QCOMPARE(shows.count(), 0);
    // Only completion starts the timer, which then hides the box, emits signalHide and stops.
    if (timer) {
        QSignalSpy hides(&tip, &ClassTipMessage::signalHide);
        QVERIFY(hides.wait(3000));
        QVERIFY(tip.isHidden());
        QVERIFY(!tip.isTimerRunning());
    }
}

void TstClassTipMessage::timedText()
{
    ClassTipMessage tip;
    tip.show();
    QSignalSpy shows(&tip, &ClassTipMessage::signalShows);
    QSignalSpy hides(&tip, &ClassTipMessage::signalHide);
    QElapsedTimer clock;
    clock.start();
    tip.slotShow(QStringLiteral("下载失败，请稍后重试！"), 1);
    QCOMPARE(shows.count(), 1);
    QCOMPARE(tip.tipLabel()->text(), QStringLiteral("下载失败，请稍后重试！"));
    QVERIFY(tip.progressBar()->isHidden());
    QVERIFY(tip.surePushButton()->isHidden());
    QVERIFY(tip.isVisible());
    QVERIFY(hides.wait(3000));
    // The timed text stays about a second: no sooner than 900 ms and within the 3 s wait.
    QVERIFY(clock.elapsed() >= 900);
    QVERIFY(tip.isHidden());
    // A progress call after a text keeps the bar hidden while its value changes.
    tip.slotShow(40, 1);
    QVERIFY(tip.progressBar()->isHidden());
    QCOMPARE(tip.progressBar()->value(), 40);
}

void TstClassTipMessage::closeButtonText()
{
    ClassTipMessage tip;
    tip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tip));
    QSignalSpy hides(&tip, &ClassTipMessage::signalHide);
    QSignalSpy closes(&tip, &ClassTipMessage::signalCloseButtonClicked);
    tip.slotShow(QStringLiteral("timed"), 1);
    QString text = QStringLiteral("音频开启失败，请退出课堂进行设备检测。");
    // A call with only a text shows the close button and hides the bar.
    tip.slotShow(text);
    QCOMPARE(tip.tipLabel()->text(), text);
    QVERIFY(tip.surePushButton()->isVisible());
    QVERIFY(tip.progressBar()->isHidden());
    // The earlier timed text's timer no longer hides this one.
    QVERIFY(!tip.isTimerRunning());
    // This wait is longer than the timed text lasted, so a timer still running would have hidden
    // the box by now.
    QTest::qWait(1500);
    QCOMPARE(hides.count(), 0);
    QVERIFY(tip.isVisible());
    // The button only tells the owner; the box stays.
    QTest::mouseClick(tip.surePushButton(), Qt::LeftButton);
    QCOMPARE(closes.count(), 1);
    QVERIFY(tip.isVisible());
}

void TstClassTipMessage::secondCompletionRestartsTimer()
{
    ClassTipMessage tip;
    tip.show();
    QSignalSpy hides(&tip, &ClassTipMessage::signalHide);
    QElapsedTimer clock;
    clock.start();
    // A second completion comes 600 ms after the first. The single hide, at 1500 ms or later,
    // shows the box did not close on the first call's schedule.
    tip.slotShow(100, 1);
    QTest::qWait(600);
    tip.slotShow(100, 1);
    QVERIFY(hides.wait(3000));
    QVERIFY(clock.elapsed() >= 1500);
    QCOMPARE(hides.count(), 1);
}

QTEST_MAIN(TstClassTipMessage)
#include "tst_classtipmessage.moc"
