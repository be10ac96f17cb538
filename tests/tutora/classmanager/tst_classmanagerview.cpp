// The class manager window against the loopback class server: the first-run gate through the
// device check, walking the check's answers, the tabs and their pages, the review reload guard
// on an injected clock and the close signal.
#include "threadsgone.h"
#include "managerfixture.h"

#include "class/classmanagerview.h"
#include "class/devicesetview.h"
#include "class/selectclassview.h"
#include "utils/settingconfig.h"
#include "class/deviceinfolabel.h"
#include "homework/homeworkwidget.h"

#include <QLabel>
#include <QDir>
#include <QLayout>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestClassManagerView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void firstRunGateAndAnswers();
    void laterRunOpensOnClasses();
    void tabsShowTheirPages();
    void reviewGuardOnClock();
    void closingEmitsCloseSignal();
    void devicePageResizes();

private:
    void makeWindow();
    void click(QAbstractButton *button);
    QString storedValue(const QString &key) const;
    int listRequests() const { return session->peer.receivedOfType(21).size(); }

    QTemporaryDir dir;
    std::unique_ptr<ManagerFixture::Session> session;
    std::unique_ptr<ClassManagerView> window;
};

void TestClassManagerView::initTestCase()
{
    QVERIFY(dir.isValid());
    QDir::setCurrent(dir.path()); // config.ini of this test
}

void TestClassManagerView::init()
{
    ManagerFixture::resetGlobals();
    g_userType = 0;
    session = std::make_unique<ManagerFixture::Session>();
    QVERIFY(session->start());
    g_socketClientManager = &session->manager;
    session->peer.setReply(21, [](const QStringList &f) -> QList<QStringList> {
        return {{"21", f.value(2), "[]"}};
    });
}

void TestClassManagerView::cleanup()
{
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A stopped trial ends on its own thread after the page is gone, and logs as it ends.
    QVERIFY(waitForThreadsGone("Capture Trial"));
    g_socketClientManager = nullptr;
    session.reset();
}

void TestClassManagerView::makeWindow()
{
    window = std::make_unique<ClassManagerView>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void TestClassManagerView::click(QAbstractButton *button)
{
    QVERIFY2(button->isVisible() && button->isEnabled(), qPrintable(button->objectName()));
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
}

QString TestClassManagerView::storedValue(const QString &key) const
{
    QSettings file(dir.filePath("config.ini"), QSettings::IniFormat);
    return file.value(key).toString();
}

void TestClassManagerView::firstRunGateAndAnswers()
{
    SettingConfig::getSetting().setValue(QStringLiteral("DeviceSet/initial"), QStringLiteral("0"));
    makeWindow();
    DeviceSetView *device = window->deviceSetView();
    const DeviceSetViewForm &ui = device->form();
    QCOMPARE(window->pages()->currentIndex(), 1);
    QVERIFY(window->deviceTabButton()->isChecked());
    QVERIFY(!window->leftColumn()->isEnabled());
    QCOMPARE(ui.mainStackedWidget->currentWidget(), ui.tipWidget);
    QTest::qWait(100);
    QCOMPARE(listRequests(), 0);

    click(ui.okButton_0); // "开始检测"
    QCOMPARE(ui.mainStackedWidget->currentWidget(), ui.testWidget);
    QCOMPARE(ui.stackedWidget->currentWidget(), ui.systemPage);
    QVERIFY(ui.systemLeftButton->isChecked());
    QVERIFY(!ui.result1Widget->statusLabel()->text().isEmpty()); // the system rows were already filled

    click(ui.okButton_1); // "下一步"
    QCOMPARE(ui.stackedWidget->currentWidget(), ui.speakPage);
    click(ui.cancelButton_2); // "不可以听到"
    QCOMPARE(ui.result2Widget->infoLabel()->text(), QStringLiteral("您选择了不可以听到"));
    QCOMPARE(ui.result2Widget->statusLabel()->text(), QStringLiteral("不通过"));
    QCOMPARE(ui.result2Widget->statusLabel()->palette().color(QPalette::WindowText), QColor(QStringLiteral("#da545c")));
    QCOMPARE(ui.speakLeftButton->property("pass").toString(), QStringLiteral("0"));
    QCOMPARE(ui.stackedWidget->currentWidget(), ui.microPage);
    click(ui.okButton_3); // "可以看到"
    QCOMPARE(ui.result3Widget->statusLabel()->text(), QStringLiteral("通过"));
    QCOMPARE(ui.stackedWidget->currentWidget(), ui.videoPage);
    click(ui.cancelButton_4);
    QCOMPARE(ui.result4Widget->infoLabel()->text(), QStringLiteral("您选择了不可以看到"));
    QCOMPARE(ui.stackedWidget->currentWidget(), ui.resultPage);
    for (QPushButton *b : {ui.systemLeftButton, ui.speakLeftButton, ui.microLeftButton, ui.videoLeftButton})
        QVERIFY(!b->isChecked());

    // "重新检测" goes back to the system page and clears no answer; the speaker answer turns.
    click(ui.okButton_5);
    QCOMPARE(ui.stackedWidget->currentWidget(), ui.systemPage);
    click(ui.speakLeftButton);
    click(ui.okButton_2);
    QCOMPARE(ui.result2Widget->statusLabel()->text(), QStringLiteral("通过"));
    QCOMPARE(ui.speakLeftButton->property("pass").toString(), QStringLiteral("1"));
    QCOMPARE(ui.result4Widget->statusLabel()->text(), QStringLiteral("不通过"));
    click(ui.videoLeftButton);
    click(ui.okButton_4);
    QCOMPARE(ui.stackedWidget->currentWidget(), ui.resultPage);

    // "检测完成": one signal, the column enabled, the live classes shown and loaded.
    QSignalSpy finished(device, &DeviceSetView::signalTestFinish);
    click(ui.cancelButton_5);
    QCOMPARE(finished.count(), 1);
    QVERIFY(ui.systemLeftButton->isChecked());
    QVERIFY(window->leftColumn()->isEnabled());
    QVERIFY(window->classTabButton()->isChecked());
    QCOMPARE(window->pages()->currentIndex(), 0);
    QVERIFY(session->peer.waitForType(21, 1));
    QTRY_VERIFY(window->selectClassView()->tabWidget()->isEnabled());

    // The device page was hidden: the first run is over.
    QTRY_COMPARE(storedValue("DeviceSet/initial"), QStringLiteral("1"));
}

void TestClassManagerView::laterRunOpensOnClasses()
{
    SettingConfig::getSetting().setValue(QStringLiteral("DeviceSet/initial"), QStringLiteral("1"));
    makeWindow();
    QCOMPARE(window->pages()->currentIndex(), 0);
    QVERIFY(window->classTabButton()->isChecked());
    QVERIFY(window->leftColumn()->isEnabled());
    // The device check opens on its tests, not on the tip.
    const DeviceSetViewForm &ui = window->deviceSetView()->form();
    QCOMPARE(ui.mainStackedWidget->currentWidget(), ui.testWidget);
}

void TestClassManagerView::tabsShowTheirPages()
{
    SettingConfig::getSetting().setValue(QStringLiteral("DeviceSet/initial"), QStringLiteral("1"));
    makeWindow();
    const struct
    {
        QPushButton *button;
        const char *page;
        const char *text;
    } tabs[] = {{window->playTabButton(), "playPage", "课程回看"},
                {window->homeworkTabButton(), "homeworkPage", "学生作业"},
                {window->personTabButton(), "personPage", "个人中心"},
                {window->deviceTabButton(), "devicePage", "设备检测"},
                {window->classTabButton(), "classPage", "直播课程"}};
    for (const auto &tab : tabs) {
        QCOMPARE(tab.button->text(), QString::fromUtf8(tab.text));
        QCOMPARE(tab.button->height(), 40);
        click(tab.button);
        QCOMPARE(window->pages()->currentWidget()->objectName(), QLatin1String(tab.page));
        QVERIFY(tab.button->isChecked());
    }
    QCOMPARE(window->leftColumn()->width(), 180);
    QCOMPARE(window->pages()->widget(0)->layout()->indexOf(window->selectClassView()), 0);
    QCOMPARE(window->pages()->widget(1)->layout()->indexOf(window->deviceSetView()), 0);
    // The homework tab hosts the homework page, which fetched itself when its tab was shown.
    const auto *homework = window->pages()->widget(4)->findChild<HomeworkWidget *>();
    QVERIFY(homework);
    QVERIFY(homework->pageUrl().isValid());

    // Every click on the live-classes button reloads the class list.
    QVERIFY(session->peer.waitForType(21, 1));
    QTRY_VERIFY(window->selectClassView()->tabWidget()->isEnabled());
    const int before = listRequests();
    for (int i = 1; i <= 2; ++i) {
        click(window->playTabButton());
        click(window->classTabButton());
        QVERIFY(session->peer.waitForType(21, before + i));
        QTRY_VERIFY(window->selectClassView()->tabWidget()->isEnabled());
    }
    // A click on the checked button changes nothing.
    click(window->classTabButton());
    QTest::qWait(200);
    QCOMPARE(listRequests(), before + 2);
}

void TestClassManagerView::reviewGuardOnClock()
{
    SettingConfig::getSetting().setValue(QStringLiteral("DeviceSet/initial"), QStringLiteral("1"));
    makeWindow();
    QDateTime clock = QDateTime::currentDateTime();
    window->setClock([&clock] { return clock; });
    QVERIFY(window->updateTable(1)); // the first reload passes
    clock = clock.addSecs(30);
    QVERIFY(!window->updateTable(1));
    clock = clock.addMSecs(999);
    QVERIFY(!window->updateTable(1)); // 30.999 s: not 31 whole seconds
    clock = clock.addMSecs(1);
    QVERIFY(window->updateTable(1)); // 31 s after the accepted one
    clock = clock.addSecs(-100);
    QVERIFY(!window->updateTable(1)); // a clock set back counts as too soon
    clock = clock.addSecs(131);
    QVERIFY(window->updateTable(1));
    // A review-tab click goes through the guard: within 31 s of the last reload it is refused.
    click(window->playTabButton());
    QCOMPARE(window->pages()->currentWidget()->objectName(), QStringLiteral("playPage"));
    QVERIFY(!window->updateTable(1));
}

void TestClassManagerView::closingEmitsCloseSignal()
{
    SettingConfig::getSetting().setValue(QStringLiteral("DeviceSet/initial"), QStringLiteral("1"));
    makeWindow();
    QSignalSpy closed(window.get(), &ClassManagerView::signalCloseEventOut);
    QVERIFY(window->close());
    QCOMPARE(closed.count(), 1);
    QVERIFY(!window->isVisible());
}

void TestClassManagerView::devicePageResizes()
{
    DeviceSetView view;
    view.resize(1600, 900);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const DeviceSetViewForm &ui = view.form();
    QTRY_COMPARE(ui.systemLayout->contentsMargins(), QMargins(100, 32, 400, 32));
    QCOMPARE(ui.resultLayout->contentsMargins(), QMargins(100, 32, 400, 32));
    QCOMPARE(ui.tipLayout->spacing(), 90);
}

QTEST_MAIN(TestClassManagerView)
#include "tst_classmanagerview.moc"
