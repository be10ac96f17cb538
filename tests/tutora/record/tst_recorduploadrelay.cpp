// The recording bar's upload action in the client's own window flow, under Xvfb with a window
// manager: logged in against the loopback class server, a lesson joined, the action asked on the
// board's bar reaches the class manager's upload page through the board and the application,
// and the page is left by a pointer click on its ×. (The action sits in no menu, so no pointer
// reaches it; the page's pointer route from the lesson review is driven on the real client.)
#include "classserverpeer.h"
#include "desktopinput.h"
#include "pointerinput.h"
#include "testenv.h"
#include "windowmanager.h"

#include "class/classmanagerview.h"
#include "class/selectclassview.h"
#include "class/videobackview.h"
#include "clsrctemp/schoolclassview.h"
#include "connectservermanager.h"
#include "interface/processuniqueinterface.h"
#include "login/loginclient.h"
#include "profession/orvaapplication.h"
#include "record/recordui.h"
#include "socketclientmanager.h"
#include "utils/globalvalues.h"
#include "utils/settingconfig.h"
#include "window/titleview.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

class TstRecordUploadRelay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void uploadActionShowsTheUploadPage();

private:
    WindowManager windowManager;
};

void TstRecordUploadRelay::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server (runs under xvfb-run)");
    QVERIFY(QDir::setCurrent(TestEnv::freshHome()));
    QVERIFY2(windowManager.start(), "openbox did not take charge of the screen");
}

void TstRecordUploadRelay::uploadActionShowsTheUploadPage()
{
    g_socketClientManager = new SocketClientManager(GlobalEnum::Teacher, nullptr);
    ClassServerPeer peer;
    peer.installDemoScript();
    QVERIFY(peer.listen());
    g_socketHost = QStringLiteral("127.0.0.1");
    g_socketPort = QString::number(peer.port());
    SettingConfig::getSetting().setValue(QStringLiteral("domain/dns"), QString());
    SettingConfig::getSetting().setValue(QStringLiteral("DeviceSet/initial"), QStringLiteral("1"));
    auto app = std::make_unique<ORVAApplication>();
    QVERIFY(app->isInitialOk());
    QVERIFY(app->run());

    LoginClient *login = app->loginWindow();
    login->findChild<QLineEdit *>("userCodeEdit")->setText(QStringLiteral("teacher"));
    login->findChild<QLineEdit *>("passwordEdit")->setText(QStringLiteral("123456"));
    QTest::mouseClick(login->findChild<QPushButton *>("loginButton"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(app->currentWindowState(), int(ORVAApplication::ClassManagerShown), 10000);
    // A teacher's account: the school-class board.
    g_userType = GlobalEnum::Teacher;
    GroupInfo lesson;
    lesson.setId(QStringLiteral("101"));
    lesson.setTitle(QStringLiteral("数学 第一课"));
    lesson.setTClass(QStringLiteral("C101"));
    lesson.setTeacherId(QStringLiteral("10001"));
    lesson.setTeacherName(QStringLiteral("王老师"));
    lesson.setLessonType(6);
    app->classManager()->selectClassView()->slotJoinClassesIn(lesson);
    QTRY_COMPARE_WITH_TIMEOUT(app->currentWindowState(), int(ORVAApplication::SchoolBoardShown), 10000);
    auto *board = dynamic_cast<SchoolClassView *>(app->mainBoard());
    QVERIFY(board);
    TitleView *uploadWindow = app->classManager()->videobackView()->uploadWindow();
    QVERIFY(!uploadWindow->isVisible());

    // The board's bar relays its upload request; the application shows the review's upload page.
    board->recordBar()->showUploadAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(uploadWindow->isVisible(), 5000);
    const QString shown = DesktopInput::findWindow(QStringLiteral("录屏上传"), 10000);
    QVERIFY2(!shown.isEmpty(), "the upload page is not on the screen");
    const QRect frame = DesktopInput::geometryOf(shown);
    QVERIFY(PointerInput::clickAt(QPoint(frame.right() - 16, frame.top() + 14)));
    QTRY_VERIFY_WITH_TIMEOUT(!uploadWindow->isVisible(), 10000);
    QVERIFY(app->mainFrame()->isVisible());

    // Away again as the application leaves: the frames it made go with it.
    app->mainFrame()->close();
    QVERIFY(peer.waitForType(25));
    app.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (g_socketClientManager->isConnected()) {
        g_socketClientManager->sendLogout();
        QTRY_VERIFY(!g_socketClientManager->isConnected());
    }
    ProcessUniqueInterface::releaseProcessLock(ProcessUniqueInterface::processType(), false);
    g_connectServerManager.slotLogoutStartIn();
    // The link's thread ends here, inside the function: whatever the logout queued to it logs
    // now, not while the test library moves on (a message from another thread then can crash
    // the library's logger).
    delete g_socketClientManager;
    g_socketClientManager = nullptr;
}

QTEST_MAIN(TstRecordUploadRelay)
#include "tst_recorduploadrelay.moc"
