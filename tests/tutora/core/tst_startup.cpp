/*
 * Tests the start-up helpers: scale step rounding, global value setup, meta-type registration, the
 * network clock check and the failure path. BoxCloser polls every 20 ms for a modal QMessageBox,
 * records its title and text and closes it with Ok, so calls that show a box and wait can return.
 * clockSkew points verifyNetworkTime at a local SntpResponder with a set offset, so the clock
 * difference is known.
 */
#include "networktimes/cnetwork.h"
#include "sntpresponder.h"
#include "startup.h"
#include "utils/globalvalues.h"

#include <QApplication>
#include <QIcon>
#include <QTranslator>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTimer>

namespace {

// Closes the next modal message box once it is shown and records what it said; stops looking
// when it goes out of scope.
class BoxCloser
{
public:
    BoxCloser()
    {
        timer.setInterval(20);
        // Runs on the GUI thread inside the modal box's own event loop. The lambda uses this, and
        // the timer is a member, so polling ends with the object.
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                shown = true;
                title = box->windowTitle();
                text = box->text();
                // Stops at the first box found, so each BoxCloser closes one box.
                timer.stop();
                box->done(QMessageBox::Ok);
            }
        });
        timer.start();
    }

    bool shown = false;
    QString title;
    QString text;

private:
    QTimer timer;
};

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void scaleStep_data();
    void scaleStep();
    void initGlobalValues();
    void registerMetaTypes();
    void clockSkew_data();
    void clockSkew();
    void startupFailed();
    void resources();
};

void TestStartup::scaleStep_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("step");
    QTest::newRow("96 dpi") << 1.0 << 1.0;
    QTest::newRow("just below 1.1") << 1.0999 << 1.0;
    // 1.1 is the first value that moves up: 1.0999 stays at 1.0, 1.1 gives 1.25.
    QTest::newRow("exactly 1.1") << 1.1 << 1.25;
    QTest::newRow("120 dpi") << 120 / 96.0 << 1.25;
    QTest::newRow("144 dpi") << 144 / 96.0 << 1.5;
    QTest::newRow("168 dpi") << 168 / 96.0 << 1.75;
    QTest::newRow("192 dpi") << 192 / 96.0 << 2.0;
    // 0.75 gives 1.0, so screens below 96 dpi are not scaled down.
    QTest::newRow("72 dpi") << 0.75 << 1.0;
}

void TestStartup::scaleStep()
{
    QFETCH(double, a);
    QFETCH(double, step);
    QCOMPARE(::scaleStep(a), step);
    // The offscreen screen has 96 dpi.
    QCOMPARE(screenScaleFactor(), ::scaleStep(QGuiApplication::primaryScreen()->logicalDotsPerInch() / 96.0));
}

void TestStartup::initGlobalValues()
{
    QCOMPARE(g_userType, -1);
    ::initGlobalValues();
    // The call moves the user type from -1 to 0.
    QCOMPARE(g_userType, 0);
    QCOMPARE(g_appName, QStringLiteral("Tutora"));
    QCOMPARE(g_appVersion, QStringLiteral("2.1.0"));
    // The log path is relative and named by a timestamp down to seconds.
    QVERIFY2(QRegularExpression(R"(^\./log/log_\d{4}_\d\d_\d\d_\d\d_\d\d_\d\d\.txt$)")
                 .match(g_logFilePath)
                 .hasMatch(),
             qPrintable(g_logFilePath));
}

void TestStartup::registerMetaTypes()
{
    ::registerMetaTypes();
    QVERIFY(QMetaType::type("unsigned char *") != QMetaType::UnknownType);
    // The real type: a descriptor wider than int survives a queued call.
    QCOMPARE(QMetaType::type("qintptr"), qMetaTypeId<qintptr>());
    // Registering qintptr as its real type keeps its full size when a descriptor crosses a queued
    // call.
    QCOMPARE(QMetaType::sizeOf(QMetaType::type("qintptr")), int(sizeof(qintptr)));
    QVERIFY(QMetaType::type("HttpEngine::RequestStatus") != QMetaType::UnknownType);
}

void TestStartup::clockSkew_data()
{
    QTest::addColumn<qint64>("offsetMs");
    QTest::addColumn<bool>("warns");
    // Network time carries whole seconds: the offsets keep the 1800 s boundary clear of the
    // few milliseconds between the reply and the comparison.
    QTest::newRow("in step") << qint64(0) << false;
    QTest::newRow("1800 s ahead") << qint64(1800000) << false;
    // 1800 s exactly does not warn, so only a difference beyond 1800 s sets the flag.
    QTest::newRow("1801 s ahead") << qint64(1801999) << true;
    QTest::newRow("1799 s behind") << qint64(-1799001) << false;
    QTest::newRow("1801 s behind") << qint64(-1801000) << true;
    QTest::newRow("a day behind") << qint64(-86400000) << true;
}

void TestStartup::clockSkew()
{
    QFETCH(qint64, offsetMs);
    QFETCH(bool, warns);

    SntpResponder responder;
    QVERIFY(responder.start());
    responder.setOffsetMs(offsetMs);
    // Cleared first so that its value afterwards reflects this call only.
    g_timeOutOfSync = false;
    BoxCloser seen;
    if (warns)
        QTest::ignoreMessage(QtDebugMsg, "时间超出");
    // verifyNetworkTime returns true exactly when it warns, sets g_timeOutOfSync and shows the
    // warning box.
    QCOMPARE(verifyNetworkTime(CNetwork({responder.address()})), warns);
    QCOMPARE(g_timeOutOfSync, warns);
    QCOMPARE(seen.shown, warns);
    if (warns) {
        QCOMPARE(seen.title, QStringLiteral("警告"));
        QCOMPARE(seen.text, QStringLiteral("当前电脑时间与实际时间相差过大，请修改本地电脑时间！"));
    }
    // The check sends the server a single request.
    QCOMPARE(responder.requestCount(), 1);
    g_timeOutOfSync = false;
}

void TestStartup::startupFailed()
{
    BoxCloser seen;
    QTest::ignoreMessage(QtCriticalMsg, "the application initial fail!");
    // The failure path logs a critical message, shows a box titled 提示 and returns 1.
    QCOMPARE(::startupFailed(), 1);
    QVERIFY(seen.shown);
    QCOMPARE(seen.title, QStringLiteral("提示"));
}

void TestStartup::resources()
{
    Q_INIT_RESOURCE(tutora);
    Q_INIT_RESOURCE(translations);
    // Both resource files must be registered before the icon and the catalogues below can be
    // found.
    QVERIFY(!QIcon(":/image/icon").pixmap(32, 32).isNull());

    // Our own catalogue: the edit fields' menus.
    QTranslator widgets;
    QVERIFY(widgets.load(":/otherres/widgets.qm"));
    QCOMPARE(widgets.translate("QLineEdit", "&Undo"), QStringLiteral("撤销(&U)"));
    // Qt's catalogue, loaded whole from the resources (its parts merged in).
    QTranslator qt;
    QVERIFY(qt.load(":/otherres/qt_zh_CN.qm"));
    QVERIFY(!qt.isEmpty());
    // A Qt string resolves from the merged catalogue, showing Qt's own parts are in it.
    QCOMPARE(qt.translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
