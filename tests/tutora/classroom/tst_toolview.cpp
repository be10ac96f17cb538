// The class tool bar against the loopback class server and a tablet peer: traffic rates from
// a counters file, link quality, the students' screen lock and the tablet server's QR window.
#include "classroomfixture.h"
#include "tabletpeer.h"
#include "tabletpool.h"
#include "testenv.h"

#include "maintool/netflow.h"
#include "maintool/padtcpmanager.h"
#include "maintool/qrcodewidget.h"
#include "maintool/toolview.h"
#include "utils/globalvalues.h"
#include "utils/settingconfig.h"
#include "platform/qrcodebuild.h"
#include "window/titleview.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The two heading lines of the kernel's interface table. writeCounters puts them before every set
// of rows, so each counters file reads as a whole table whose rows start on its third line.
const QString kHeading = QStringLiteral(
    "Inter-|   Receive                                                |  Transmit\n"
    " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs "
    "drop fifo colls carrier compressed\n");

// One row of the kernel's interface table.
QString row(const QString &name, quint64 received, quint64 sent)
{
    // The name is right-aligned in six characters, then come eight receive columns (bytes, ten
    // packets, six zeros) and eight transmit columns (bytes, twenty packets, six zeros). So
    // row("eth0", 8000, 4000) gives "  eth0: 8000 10 0 0 0 0 0 0 4000 20 0 0 0 0 0 0".
    return QStringLiteral("%1: %2 10 0 0 0 0 0 0 %3 20 0 0 0 0 0 0\n")
        .arg(name, 6)
        .arg(received)
        .arg(sent);
}

// Decodes the QR picture with zbarimg; empty when nothing was found.
QString decode(const QPixmap &picture, const QString &folder)
{
    // Every call writes the same qr.png in the folder, so each decode overwrites the picture of
    // the one before. The .png suffix picks the format that QPixmap::save writes.
    const QString file = folder + QStringLiteral("/qr.png");
    if (!picture.save(file))
        return QString();
    QProcess zbar;
    // --raw prints only the decoded text, without the symbol type before it, and -q drops the scan
    // summary, so standard output is the payload alone.
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), file});
    // A zbarimg that cannot start, or that runs past ten seconds, also yields an empty string,
    // which then fails the comparison in the calling test.
    if (!zbar.waitForFinished(10000))
        return QString();
    // trimmed drops the newline that zbarimg ends its output with.
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

} // namespace

// QtTest runs initTestCase once, then runs each slot between init and cleanup. A slot with a _data
// twin runs once for each row of that table.
class TstToolView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void rateTexts_data();
    void rateTexts();
    void ratesFromCountersFile();
    void badSamplesShowNoRate();
    void barShowsSampledRates();
    void linkQuality_data();
    void linkQuality();
    void visibilityAndSizes_data();
    void visibilityAndSizes();
    void lockButtonSendsAndStores();
    void assistantLock_data();
    void assistantLock();
    void lateJoinerGetsLockOnlyWhileLocked();
    void qrWindowShowsServerAddress();
    void qrWindowWithoutServer();
    void qrLayer();

private:
    // One temporary directory serves the whole run and is removed with the object. It holds every
    // counters file and the qr.png written by decode.
    QTemporaryDir dir;
    QString writeCounters(const QString &rows)
    {
        // The static counter gives each table its own file (dev1, dev2 and so on), so a NetFlow
        // switched to a new path never reads a file rewritten in place. A file that cannot be
        // opened gives an empty path.
        static int n = 0;
        const QString path = dir.path() + QStringLiteral("/dev%1").arg(++n);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.write((kHeading + rows).toUtf8());
        return path;
    }
};

void TstToolView::initTestCase()
{
    // The working directory moves to a fresh home from TestEnv before any bar is built.
    QVERIFY(QDir::setCurrent(TestEnv::freshHome()));
    QVERIFY(dir.isValid());
    // The tablet login in qrWindowShowsServerAddress sends this id, and sends the user id followed
    // by it as the password.
    g_machineId = QStringLiteral("MID0123456");
}

void TstToolView::cleanup()
{
    // A failed check here fails the test that just ran, not the next one.
    QVERIFY(settleTabletPool());
}

void TstToolView::init()
{
    // Tests such as visibilityAndSizes change these globals. Resetting them before each test keeps
    // one test's role, class type and scale out of the next.
    g_userId = QStringLiteral("u1");
    g_userName = QStringLiteral("张老师");
    g_userType = 0;
    g_classType = 1;
    g_classId = QStringLiteral("c9");
    g_scaleFactor = 1.0;
}

// Rates up to and including 100 keep two significant digits in Kbps: 5.678 gives 5.7, 56.78 gives
// 57, and 100 itself comes out in exponent form. Rates above 100 are divided by 1024 and shown in
// Mbps, so 100.5 gives 0.098 and 2048 gives 2.
void TstToolView::rateTexts_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<QString>("text");
    QTest::newRow("small") << 5.678 << "5.7Kbps";
    QTest::newRow("two digits") << 56.78 << "57Kbps";
    QTest::newRow("exactly 100") << 100.0 << "1e+02Kbps";
    QTest::newRow("above 100") << 100.5 << "0.098Mbps";
    QTest::newRow("large") << 2048.0 << "2Mbps";
    QTest::newRow("zero") << 0.0 << "0Kbps";
}

void TstToolView::rateTexts()
{
    QFETCH(double, rate);
    QFETCH(QString, text);
    QCOMPARE(ToolView::rateText(rate), text);
}

void TstToolView::ratesFromCountersFile()
{
    // Loopback is left out; counters beyond 32 bits and beyond single precision keep every octet.
    const quint64 big = (quint64(1) << 40) + 7;
    NetFlow flow;
    quint64 now = 0;
    // The injected clock reads the local now by reference, so each assignment to now moves the
    // flow's time. The first signal argument is the transmit rate and the second the receive rate,
    // each in bytes per millisecond between samples.
    flow.setClock([&now] { return now; });
    QSignalSpy rates(&flow, &NetFlow::signalNetFlowChange);

    now = 4000;
    // The lo row is not summed, so its 999999 appears in neither rate. The sums are eth0 plus
    // wlan0: 4000 sent and big + 8000 received.
    flow.setCountersPath(writeCounters(row("lo", 999999, 999999) + row("eth0", 8000, 4000)
                                       + row("wlan0", big, 0)));
    flow.slotGetFlow();
    QCOMPARE(rates.count(), 1);
    // The first sample measures from zero sums at the computer's start.
    QCOMPARE(rates.at(0).at(0).toDouble(), 4000.0 / 4000);
    QCOMPARE(rates.at(0).at(1).toDouble(), double(big + 8000) / 4000);

    now = 6000;
    // The lo counters fall from 999999 to 5 without stopping the rate, because loopback is left
    // out of the sums.
    flow.setCountersPath(writeCounters(row("lo", 5, 5) + row("eth0", 8000 + 3000, 4000 + 1000)
                                       + row("wlan0", big + 1, 0)));
    flow.slotGetFlow();
    QCOMPARE(rates.count(), 2);
    // Over 2000 ms, sent goes 5000 − 4000 = 1000, giving 0.5, and received goes (big + 11001) −
    // (big + 8000) = 3001, giving 1.5005. That result is exact only because the sums keep every
    // octet of big.
    QCOMPARE(rates.at(1).at(0).toDouble(), 1000.0 / 2000);
    QCOMPARE(rates.at(1).at(1).toDouble(), 3001.0 / 2000);
    // The getters return the rates of the last sample.
    QCOMPARE(flow.getUploadRate(), 0.5);
    QCOMPARE(flow.getDownloadRate(), 1.5005);
}

void TstToolView::badSamplesShowNoRate()
{
    NetFlow flow;
    quint64 now = 1000;
    flow.setClock([&now] { return now; });
    QSignalSpy rates(&flow, &NetFlow::signalNetFlowChange);
    // This is the base sample: 1000 ms, 50000 received and 20000 sent.
    flow.setCountersPath(writeCounters(row("eth0", 50000, 20000)));
    flow.slotGetFlow();
    QCOMPARE(rates.count(), 1);

    // Unreadable file, a table with only loopback, a garbled row: no rate, the base stays.
    now = 2000;
    flow.setCountersPath(dir.path() + QStringLiteral("/missing"));
    flow.slotGetFlow();
    now = 3000;
    flow.setCountersPath(writeCounters(row("lo", 1, 1)));
    flow.slotGetFlow();
    now = 3500;
    // "12x" is not a number, so this row cannot be read.
    flow.setCountersPath(writeCounters(QStringLiteral("  eth0: 12x 1 2\n")));
    flow.slotGetFlow();
    // None of the three samples emitted a rate, and none replaced the base.
    QCOMPARE(rates.count(), 1);

    // The next good sample measures from the last good one, 3000 ms before.
    now = 4000;
    flow.setCountersPath(writeCounters(row("eth0", 56000, 23000)));
    flow.slotGetFlow();
    QCOMPARE(rates.count(), 2);
    // Measured from the base at 1000 ms: (23000 − 20000) / 3000 = 1.0 sent and (56000 − 50000) /
    // 3000 = 2.0 received.
    QCOMPARE(rates.at(1).at(0).toDouble(), 1.0);
    QCOMPARE(rates.at(1).at(1).toDouble(), 2.0);

    // No time passed: no division, nothing shown.
    flow.setCountersPath(writeCounters(row("eth0", 57000, 24000)));
    flow.slotGetFlow();
    QCOMPARE(rates.count(), 2);

    // Counters went backwards (an interface gone): no negative rate; measuring restarts there.
    now = 5000;
    // The sums of 100 are below the last good ones, so nothing is emitted and the next sample
    // measures from here.
    flow.setCountersPath(writeCounters(row("eth0", 100, 100)));
    flow.slotGetFlow();
    QCOMPARE(rates.count(), 2);
    now = 6000;
    flow.setCountersPath(writeCounters(row("eth0", 2100, 1100)));
    flow.slotGetFlow();
    QCOMPARE(rates.count(), 3);
    // Measured from the restart at 5000 ms: (1100 − 100) / 1000 = 1.0 sent and (2100 − 100) / 1000
    // = 2.0 received.
    QCOMPARE(rates.at(2).at(0).toDouble(), 1.0);
    QCOMPARE(rates.at(2).at(1).toDouble(), 2.0);
}

void TstToolView::barShowsSampledRates()
{
    ToolView bar;
    quint64 now = 1000;
    // The bar's own NetFlow is driven by hand here: two samples taken 1000 ms apart.
    bar.netFlow()->setClock([&now] { return now; });
    bar.netFlow()->setCountersPath(writeCounters(row("eth0", 0, 0)));
    bar.netFlow()->slotGetFlow();
    now = 2000;
    bar.netFlow()->setCountersPath(writeCounters(row("eth0", 204800, 5678)));
    bar.netFlow()->slotGetFlow();
    // 5678 bytes in 1000 ms is 5.678, shown as 5.7Kbps. 204800 bytes gives 204.8, which is above
    // 100, so it becomes 204.8 / 1024 = 0.2Mbps.
    QCOMPARE(bar.form().upSpeed->text(), QStringLiteral("5.7Kbps"));
    QCOMPARE(bar.form().downSpeed->text(), QStringLiteral("0.2Mbps"));
    // Both labels are as wide as "00.00Kbps", whatever they show.
    QCOMPARE(bar.form().upSpeed->width(), bar.form().downSpeed->width());
    QVERIFY(bar.form().upSpeed->width() >= bar.form().upSpeed->fontMetrics().horizontalAdvance("0.2Mbps"));

    // The real counters of this computer give a rate too, through the bar's own timer.
    ToolView live;
    // No clock or path is set on this bar, and the spy waits up to three seconds for its first
    // rate.
    QSignalSpy liveRates(live.netFlow(), &NetFlow::signalNetFlowChange);
    QVERIFY(liveRates.wait(3000));
    QVERIFY(liveRates.at(0).at(0).toDouble() >= 0);
    QVERIFY(live.form().upSpeed->text().endsWith("bps"));
}

void TstToolView::linkQuality_data()
{
    QTest::addColumn<bool>("lost");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("style");
    QTest::newRow("normal") << false << "正常" << "QLabel{color:#00cc00;}";
    QTest::newRow("poor") << false << "较差" << "QLabel{color:#ff7f0d;}";
    QTest::newRow("dropped") << true << "已掉线" << "QLabel{color:#ff0000;}";
}

void TstToolView::linkQuality()
{
    QFETCH(bool, lost);
    QFETCH(QString, text);
    QFETCH(QString, style);
    ClassroomLink link;
    // The link starts before the bar exists. The test makes no connection of its own, yet the
    // manager's report still reaches the bar.
    QVERIFY(link.start());
    ToolView bar;
    // Before any report, the label already shows the text of the normal row.
    QCOMPARE(bar.form().netStateLabel->text(), QStringLiteral("正常"));
    // The link's own report reaches the bar.
    emit link.manager.signalSocketTimeout(lost, text);
    QCOMPARE(bar.form().netStateLabel->text(), text);
    QCOMPARE(bar.form().netStateLabel->styleSheet(), style);
}

void TstToolView::visibilityAndSizes_data()
{
    // The side is 28 at scales 1.0 and 1.2 but 35 at 1.25, which is 28 × 1.25, so only a scale
    // above 1.2 enlarges the buttons. In these rows the lock shows only for user types 0 and 2 in
    // class type 1.
    QTest::addColumn<int>("userType");
    QTest::addColumn<int>("classType");
    QTest::addColumn<double>("scale");
    QTest::addColumn<bool>("lockShown");
    QTest::addColumn<int>("side");
    QTest::newRow("lecturer in a class") << 0 << 1 << 1.0 << true << 28;
    QTest::newRow("assistant side, scale 1.25") << 2 << 1 << 1.25 << true << 35;
    QTest::newRow("scale exactly 1.2") << 0 << 1 << 1.2 << true << 28;
    QTest::newRow("lecturer in a meeting") << 0 << 5 << 1.0 << false << 28;
    QTest::newRow("student") << 1 << 1 << 1.0 << false << 28;
}

void TstToolView::visibilityAndSizes()
{
    QFETCH(int, userType);
    QFETCH(int, classType);
    QFETCH(double, scale);
    QFETCH(bool, lockShown);
    QFETCH(int, side);
    // The globals are set before the bar is built, and each row builds its own bar.
    g_userType = userType;
    g_classType = classType;
    g_scaleFactor = scale;
    ToolView bar;
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QCOMPARE(bar.form().lockScreenBtn->isVisible(), lockShown);
    QVERIFY(!bar.form().devSetBtn->isVisible());
    QVERIFY(!bar.form().padConnectBtn->isVisible());
    QCOMPARE(bar.form().lockScreenBtn->size(), QSize(side, side));
    // The tablet button stays hidden, yet its size still follows the scale.
    QCOMPARE(bar.form().padConnectBtn->size(), QSize(side, side));
}

void TstToolView::lockButtonSendsAndStores()
{
    ClassroomLink link;
    QVERIFY(link.start());
    ToolView bar;
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QPushButton *lock = bar.form().lockScreenBtn;

    QTest::mouseClick(lock, Qt::LeftButton);
    QVERIFY(link.waitForForwards(1));
    // Locking forwards the class id as the second field and 1 as the third. Unlocking forwards 0
    // in the third field.
    QCOMPARE(link.forwards().at(0), (QStringList{"0", "c9", "1", "2"}));
    QVERIFY(bar.isLocked());
    QVERIFY(lock->isChecked());
    QCOMPARE(lock->toolTip(), QStringLiteral("学生已锁屏"));
    // The lock property holds the text "true" or "false", matching the checked state.
    QCOMPARE(lock->property("lock").toString(), QStringLiteral("true"));
    QCOMPARE(SettingConfig::getSetting().getValue("lockScreen/flag"), QStringLiteral("1"));

    QTest::mouseClick(lock, Qt::LeftButton);
    QVERIFY(link.waitForForwards(2));
    QCOMPARE(link.forwards().at(1), (QStringList{"0", "c9", "0", "2"}));
    QVERIFY(!bar.isLocked());
    QVERIFY(!lock->isChecked());
    QCOMPARE(lock->toolTip(), QStringLiteral("学生锁屏"));
    QCOMPARE(lock->property("lock").toString(), QStringLiteral("false"));
    QCOMPARE(SettingConfig::getSetting().getValue("lockScreen/flag"), QStringLiteral("0"));

    // With the link down the command is lost, but the bar and the setting follow the click.
    link.peer.dropConnection();
    // QTRY_VERIFY polls until the manager notices the dropped connection, so the next click
    // happens with the link down.
    QTRY_VERIFY(!link.manager.isConnected());
    QTest::mouseClick(lock, Qt::LeftButton);
    QVERIFY(bar.isLocked());
    QCOMPARE(SettingConfig::getSetting().getValue("lockScreen/flag"), QStringLiteral("1"));
}

void TstToolView::assistantLock_data()
{
    // A tip appears only when the data changes the state: 1 locks and 0 unlocks. A repeat, or any
    // other value such as 2, changes nothing and sends nothing.
    QTest::addColumn<bool>("lockedBefore");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<bool>("lockedAfter");
    QTest::newRow("lock while unlocked") << false << "1" << "助教已锁定学生屏幕" << true;
    QTest::newRow("lock while locked") << true << "1" << "" << true;
    QTest::newRow("unlock while locked") << true << "0" << "助教已解除学生锁屏" << false;
    QTest::newRow("unlock while unlocked") << false << "0" << "" << false;
    QTest::newRow("other data") << true << "2" << "" << true;
}

void TstToolView::assistantLock()
{
    QFETCH(bool, lockedBefore);
    QFETCH(QString, data);
    QFETCH(QString, tip);
    QFETCH(bool, lockedAfter);
    ClassroomLink link;
    QVERIFY(link.start());
    ToolView bar;
    // The bar is wired to the lock signal here, and the test emits that signal itself instead of
    // having the server send it.
    connect(&link.manager, &SocketClientManager::signalClassLockScreen, &bar,
            &ToolView::slotClassLockScreen);
    // sent counts the forwards already made, so the checks below know how many to expect.
    int sent = 0;
    if (lockedBefore) {
        // A locked start is reached through sendLockScreen, which forwards once.
        bar.sendLockScreen();
        QVERIFY(link.waitForForwards(++sent));
    }
    QSignalSpy tips(&bar, &ToolView::showMessageTip);
    emit link.manager.signalClassLockScreen(data);
    QCOMPARE(bar.isLocked(), lockedAfter);
    if (tip.isEmpty()) {
        QCOMPARE(tips.count(), 0);
        QVERIFY(link.quietAfter(sent));
    } else {
        QCOMPARE(tips.count(), 1);
        QCOMPARE(tips.at(0).at(0).toString(), tip);
        // The tip's second argument, its duration, is the unsigned value 5.
        QCOMPARE(tips.at(0).at(1).toUInt(), 5u);
        QVERIFY(link.waitForForwards(sent + 1));
        // The assistant's data is forwarded unchanged as the third field.
        QCOMPARE(link.forwards().last(), (QStringList{"0", "c9", data, "2"}));
    }
}

void TstToolView::lateJoinerGetsLockOnlyWhileLocked()
{
    ClassroomLink link;
    QVERIFY(link.start());
    ToolView bar;
    // While the students are unlocked, a late joiner gets nothing. Once they are locked, the late
    // user's id goes second, with 1 in the first and third fields.
    bar.sendLateState(QStringLiteral("late1"));
    QVERIFY(link.quietAfter(0));
    bar.sendLockScreen();
    bar.sendLateState(QStringLiteral("late2"));
    QVERIFY(link.waitForForwards(2));
    // Index 0 holds the lock itself, so the late joiner's line is at index 1.
    QCOMPARE(link.forwards().at(1), (QStringList{"1", "late2", "1", "2"}));
}

void TstToolView::qrWindowShowsServerAddress()
{
    ToolView bar;
    PadTcpManager *pad = bar.getPadTcpManager();
    // The board starts the server through the bar's manager.
    const quint16 port = pad->startTcpServer();
    // A port of zero would mean no server is listening.
    QVERIFY(port != 0);

    bar.form().padConnectBtn->click();
    QTRY_VERIFY(bar.qrWindow()->isVisible());
    const QLabel *text = bar.qrCodeWidget()->form().qrcodetext;
    // The label joins getIpNumber and the port with a dash, while the picture encodes getIpAddress
    // and the port joined by a colon.
    QCOMPARE(text->text(),
             QStringLiteral("手动输入\n%1-%2").arg(pad->getIpNumber()).arg(port));
    const QPixmap picture = bar.qrCodeWidget()->form().qrcodeimg->pixmap(Qt::ReturnByValue);
    // The picture is 235 by 235 pixels.
    QCOMPARE(picture.size(), QSize(235, 235));
    QCOMPARE(decode(picture, dir.path()), QStringLiteral("%1:%2").arg(pad->getIpAddress()).arg(port));

    // A tablet taking control hides the window; the button then shows nothing.
    TabletPeer tablet;
    QVERIFY(tablet.connectToPort(port));
    // The login takes two steps. First comes a request carrying the default heartbeat tag, then
    // the machine id with the user id plus machine id as the password (here u1MID0123456). Each
    // step waits for its reply on the control channel.
    tablet.sendLoginReq(QString::fromLatin1(PadTcpManager::kDefaultHeartBeatTag));
    QVERIFY(tablet.waitForMessage(TabletPeer::Control, TabletPeer::LoginMsg, nullptr));
    tablet.sendLoginPwd(g_machineId, g_userId + g_machineId);
    QVERIFY(tablet.waitForMessage(TabletPeer::Control, TabletPeer::LoginSuc, nullptr));
    QTRY_VERIFY(!bar.qrWindow()->isVisible());
    // Once a tablet holds control, the button shows padconnect-4.png and a click opens no window.
    QVERIFY(bar.form().padConnectBtn->styleSheet().contains("padconnect-4.png"));
    bar.form().padConnectBtn->click();
    // No event marks a window that fails to appear, so a short fixed wait gives a wrongly shown
    // window time to show.
    QTest::qWait(100);
    QVERIFY(!bar.qrWindow()->isVisible());

    // The controlling tablet leaving changes the button's picture again.
    tablet.close();
    // Closing the tablet switches the button to padconnect-3.png.
    QTRY_VERIFY(bar.form().padConnectBtn->styleSheet().contains("padconnect-3.png"));
}

void TstToolView::qrWindowWithoutServer()
{
    ToolView bar;
    // padConnectSlot is called directly, and no server was started in this bar.
    bar.padConnectSlot();
    QTRY_VERIFY(bar.qrWindow()->isVisible());
    QCOMPARE(bar.qrCodeWidget()->form().qrcodetext->text(), QStringLiteral("服务未正常启动"));
    QCOMPARE(decode(bar.qrCodeWidget()->form().qrcodeimg->pixmap(Qt::ReturnByValue), dir.path()),
             QStringLiteral("0.0.0.0:0"));
    QCOMPARE(bar.qrWindow()->title(), QStringLiteral("平板识别码"));
    QVERIFY(bar.qrWindow()->windowFlags() & Qt::Tool);
}

void TstToolView::qrLayer()
{
    // A picture of the asked size that reads back; failures leave the caller's picture alone.
    QPixmap picture;
    // Asking for 120 pixels gives a 120 by 120 picture.
    QVERIFY(QRCodeBuild::stringToPixmap(QStringLiteral("10.1.2.3:56789"), 120, picture));
    QCOMPARE(picture.size(), QSize(120, 120));
    QCOMPARE(decode(picture, dir.path()), QStringLiteral("10.1.2.3:56789"));
    const QPixmap before = picture;
    // A size of 20 fails, and so does an empty string. The equal cacheKey shows that neither
    // failed call replaced the caller's pixmap.
    QVERIFY(!QRCodeBuild::stringToPixmap(QStringLiteral("10.1.2.3:56789"), 20, picture));
    QVERIFY(!QRCodeBuild::stringToPixmap(QString(), 235, picture));
    QCOMPARE(picture.cacheKey(), before.cacheKey());
}

// QTEST_MAIN builds the application object the widgets need. The moc include supplies the Q_OBJECT
// code for a class declared in this file.
QTEST_MAIN(TstToolView)
#include "tst_toolview.moc"
