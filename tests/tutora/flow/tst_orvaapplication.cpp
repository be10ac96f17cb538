// The application object's window flow in one process, offscreen, against the loopback class
// server: login, class manager, boards, closing a lesson, the automatic reconnect in each
// state, and the cases where the flow must not leave the teacher stuck.
#include "logcapture.h"
#include "classserverpeer.h"
#include "testenv.h"

#include "class/classinfowidget.h"
#include "class/classlistwidget.h"
#include "class/classmanagerview.h"
#include "class/selectclassview.h"
#include "clsrctemp/schoolclassview.h"
#include "connectservermanager.h"
#include "interface/processuniqueinterface.h"
#include "login/loginclient.h"
#include "profession/orvaapplication.h"
#include "profession/teacherclassview.h"
#include "socketclientmanager.h"
#include "utils/globalenum.h"
#include "utils/globalvalues.h"
#include "utils/httpclientmanager.h"
#include "utils/networkengine.h"
#include "utils/settingconfig.h"
#include "viewui/reconnectview.h"
#include "window/titleview.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QThread>
#include <QLineEdit>
#include <QTabWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <memory>

class TstOrvaApplication : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void runShowsLoginOnce();
    void failedSetUpShowsNothing();
    void lessonRoundTrip();
    void slowLoginAnswerStillLogsIn();
    void reconnectDuringLesson();
    void reloginFromClassManagerClearsKeepRunning();
    void abandonedReconnectBackToLogin();
    void refusedJoinBackToLogin();
    void teacherBoardTakesForwardedMessages();
    void joinWithoutBoardTellsTheUser();
    void lateLoginSuccessChangesNothing();
    void destructionTakesEveryWindowAtOnce();

private:
    // How long a wait on the class server's answer may take: the client's own time-out on each
    // exchange, and a margin for the window change that follows it on a loaded machine.
    static constexpr int serverAnswerWait = ConnectServerManager::timeoutMs + 5000;

    void login();
    void joinFirstClass();
    // The cards of the class page's current tab, top to bottom.
    QList<ClassInfoWidget *> shownCards() const;
    void joinClass(int lessonType, const QString &teacherId);
    int logLines(const QString &text) const;
    // Answers every message box that comes up with Ok and keeps its text.
    void answerBoxes();

    QString home;
    std::unique_ptr<ClassServerPeer> peer;
    std::unique_ptr<ORVAApplication> app;
    std::unique_ptr<LogCapture> log;
    QStringList boxTexts;
    QTimer boxTimer;
};

void TstOrvaApplication::initTestCase()
{
    home = TestEnv::freshHome();
    QVERIFY(QDir::setCurrent(home));
    g_appVersion = QStringLiteral("2.1.0");
    connect(&boxTimer, &QTimer::timeout, this, &TstOrvaApplication::answerBoxes);
    boxTimer.start(50);
}

void TstOrvaApplication::answerBoxes()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (box && box->isVisible()) {
            boxTexts.append(box->text());
            box->done(QMessageBox::Ok);
        }
    }
}

void TstOrvaApplication::init()
{
    boxTexts.clear();
    log = std::make_unique<LogCapture>();
    g_socketClientManager = new SocketClientManager(GlobalEnum::Teacher, nullptr);
    peer = std::make_unique<ClassServerPeer>();
    peer->installDemoScript();
    QVERIFY(peer->listen());
    g_socketHost = QStringLiteral("127.0.0.1");
    g_socketPort = QString::number(peer->port());
    SettingConfig::getSetting().setValue(QStringLiteral("domain/dns"), QString());
    g_userType = GlobalEnum::Teacher;
    app = std::make_unique<ORVAApplication>();
    QVERIFY(app->isInitialOk());
    QVERIFY(app->run());
}

void TstOrvaApplication::cleanup()
{
    if (QTest::currentTestFailed()) {
        const QStringList lines = log->messages();
        log.reset();
        for (const QString &line : lines)
            if (!line.contains(QLatin1String("heart")) && !line.contains(QLatin1String("socketState")))
                qInfo().noquote() << line;
    }
    // The application goes first, so the link's end below starts no reconnect.
    app.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A frame takes its pop-ups (top-level themselves) along when it goes.
    QList<QPointer<QWidget>> tops;
    for (QWidget *w : QApplication::topLevelWidgets())
        tops.append(w);
    for (const QPointer<QWidget> &w : tops)
        if (w && qobject_cast<TitleView *>(w.data()))
            delete w.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (g_socketClientManager->isConnected()) {
        g_socketClientManager->sendLogout();
        QTRY_VERIFY(!g_socketClientManager->isConnected());
    }
    QTest::qWait(50);
    peer.reset();
    ProcessUniqueInterface::releaseProcessLock(ProcessUniqueInterface::processType(), false);
    g_connectServerManager.slotLogoutStartIn();
    // The link's thread ends here, inside the function: whatever the logout queued to it logs
    // now, not while the test library moves on (a message from another thread then can crash
    // the library's logger).
    delete g_socketClientManager;
    g_socketClientManager = nullptr;
    log.reset();
}

int TstOrvaApplication::logLines(const QString &text) const
{
    int n = 0;
    for (const QString &m : log->messages())
        if (m.contains(text))
            ++n;
    return n;
}

void TstOrvaApplication::login()
{
    LoginClient *window = app->loginWindow();
    QVERIFY(window->isVisible());
    window->findChild<QLineEdit *>("userCodeEdit")->setText(QStringLiteral("teacher"));
    window->findChild<QLineEdit *>("passwordEdit")->setText(QStringLiteral("123456"));
    QTest::mouseClick(window->findChild<QPushButton *>("loginButton"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(app->currentWindowState(), int(ORVAApplication::ClassManagerShown), serverAnswerWait);
    QVERIFY(!window->isVisible());
    QVERIFY(app->classManagerFrame()->isVisible());
    QCOMPARE(app->classManagerFrame()->windowTitle(), QStringLiteral("我的课程"));
    QCOMPARE(app->classManagerFrame()->flags(), 0x408u);
    QTRY_COMPARE_WITH_TIMEOUT(shownCards().size(), 2, serverAnswerWait);
}

QList<ClassInfoWidget *> TstOrvaApplication::shownCards() const
{
    QList<ClassInfoWidget *> cards;
    auto *list = qobject_cast<ClassListWidget *>(
        app->classManager()->selectClassView()->tabWidget()->currentWidget());
    if (!list)
        return cards;
    for (int row = 0; row < list->count(); ++row)
        if (auto *card = qobject_cast<ClassInfoWidget *>(list->itemWidget(list->item(row))))
            cards.append(card);
    return cards;
}

void TstOrvaApplication::joinFirstClass()
{
    const QList<ClassInfoWidget *> cards = shownCards();
    QVERIFY(!cards.isEmpty());
    auto *enter = cards.first()->findChild<QPushButton *>("enterPushButton");
    QVERIFY(enter && enter->isEnabled());
    QTest::mouseClick(enter, Qt::LeftButton);
}

void TstOrvaApplication::joinClass(int lessonType, const QString &teacherId)
{
    GroupInfo info;
    info.setId(QStringLiteral("301"));
    info.setTitle(QStringLiteral("家长会"));
    info.setTClass(QStringLiteral("C301"));
    info.setTeacherId(teacherId);
    info.setTeacherName(QStringLiteral("李老师"));
    info.setLessonType(lessonType);
    app->classManager()->selectClassView()->slotJoinClassesIn(info);
}

void TstOrvaApplication::runShowsLoginOnce()
{
    QCOMPARE(app->currentWindowState(), int(ORVAApplication::LoginShown));
    QVERIFY(app->loginWindow()->isVisible());
    QVERIFY(!app->run());
    QVERIFY(!app->classManagerFrame()->isVisible());
    QCOMPARE(app->reconnectFrame()->windowTitle(), QStringLiteral("客户端重连"));
    QCOMPARE(app->reconnectFrame()->flags(), 0x46u);
    QVERIFY(!g_boardShown);
    // The set-up made the database, the working folder and the web-API client on the network
    // thread.
    QVERIFY(QFileInfo(home + "/REderavData2").isFile());
    QVERIFY(QFileInfo(home + "/fileRecv").isDir());
    QVERIFY(g_httpClientManager);
    QVERIFY(g_networkEngine.getManager());
    QCOMPARE(g_networkEngine.getManager()->thread()->objectName(), QStringLiteral("Network Engine"));
    QCOMPARE(SettingConfig::getSetting().getValue("domain/dns"), QStringLiteral("127.0.0.1"));
}

void TstOrvaApplication::failedSetUpShowsNothing()
{
    // A folder where the database file should be: the database step fails.
    const QString other = home + "/broken";
    QVERIFY(QDir().mkpath(other + "/REderavData2"));
    QVERIFY(QDir::setCurrent(other));
    auto broken = std::make_unique<ORVAApplication>();
    QVERIFY(QDir::setCurrent(home));
    QVERIFY(!broken->isInitialOk());
    QVERIFY(log->anyContains("the DBManager initial fail!"));
    QVERIFY(!broken->run());
    QCOMPARE(broken->currentWindowState(), int(ORVAApplication::NothingShown));
    QVERIFY(!broken->loginWindow()->isVisible());
}

void TstOrvaApplication::lessonRoundTrip()
{
    login();
    QCOMPARE(g_loginAccount, QStringLiteral("teacher"));
    QCOMPARE(g_loginPassword, QStringLiteral("123456"));
    QCOMPARE(SettingConfig::getSetting().getValue("userinfo/usercode"), QStringLiteral("teacher"));
    QVERIFY(QDir(home + "/fileRecv/10001").exists());
    QVERIFY(!app->classManagerFrame()->form().indexButton->isVisible());

    joinFirstClass();
    QTRY_COMPARE_WITH_TIMEOUT(app->currentWindowState(), int(ORVAApplication::SchoolBoardShown), serverAnswerWait);
    QCOMPARE(peer->receivedOfType(6).first().fields,
             QStringList({"6", "10001", "C101", "数学 第一课", "6", "101", "数学 第一课"}));
    TitleView *frame = app->mainFrame();
    QVERIFY(frame);
    QCOMPARE(frame->windowTitle(), QStringLiteral("Tutora.exe"));
    QCOMPARE(frame->flags(), 0x300408u);
    QTRY_VERIFY(frame->isMaximized());
    QVERIFY(dynamic_cast<SchoolClassView *>(app->mainBoard()));
    QCOMPARE(frame->form().indexButton->text(), QStringLiteral("数学 第一课(王老师)"));
    QVERIFY(g_boardShown);
    QVERIFY(!app->classManagerFrame()->isVisible());
    QVERIFY(!app->classManager()->isEnabled());
    QCOMPARE(logLines("SchoolClassView::clientOnline"), 1);

    // Closing the lesson quits the class and goes back to the class manager.
    frame->close();
    QCOMPARE(app->currentWindowState(), int(ORVAApplication::ClassManagerShown));
    QVERIFY(!g_boardShown);
    QVERIFY(!app->mainBoard());
    QVERIFY(!app->mainFrame());
    QVERIFY(app->classManagerFrame()->isVisible());
    QVERIFY(app->classManager()->isEnabled());
    QCOMPARE(logLines("SchoolClassView::clientOffline"), 1);
    QVERIFY(peer->waitForType(25));
    QVERIFY(peer->waitForType(21, 2));
    QTRY_COMPARE(ProcessUniqueInterface::processType(), ProcessUniqueInterface::ProcessNone);
}

// A class server (or a loaded machine) that takes seconds to answer the login: the login goes
// through as long as the answer comes within the client's own time-out.
void TstOrvaApplication::slowLoginAnswerStillLogsIn()
{
    const ClassServerPeer::Script answer = peer->replyScript(0);
    QVERIFY(answer);
    ClassServerPeer *server = peer.get();
    peer->setReply(0, [answer, server](const QStringList &fields) -> QList<QStringList> {
        const QList<QStringList> lines = answer(fields);
        QTimer::singleShot(3000, server, [server, lines] {
            for (const QStringList &line : lines)
                server->sendLine(line);
        });
        return {};
    });
    login();
    QCOMPARE(app->loginWindow()->failureCount(), 0);
    QCOMPARE(peer->receivedOfType(0).size(), 1);
}

void TstOrvaApplication::reconnectDuringLesson()
{
    login();
    joinFirstClass();
    QTRY_COMPARE_WITH_TIMEOUT(app->currentWindowState(), int(ORVAApplication::SchoolBoardShown), serverAnswerWait);

    // The link is lost and immediately refused: the window shows the failure and waits.
    peer->stopListening();
    peer->dropConnection();
    QTRY_VERIFY_WITH_TIMEOUT(app->isReconnecting(), serverAnswerWait);
    QVERIFY(app->isKeepRunning());
    QVERIFY(app->reconnectFrame()->isVisible());
    QCOMPARE(logLines("SchoolClassView::clientOffline"), 1);
    QTRY_COMPARE_WITH_TIMEOUT(app->reconnectWindow()->stateText(), QStringLiteral("网络错误"), serverAnswerWait);
    // A second loss report during the reconnect changes nothing.
    emit g_socketClientManager->signalSocketTimeout(true, QStringLiteral("已掉线"));
    QCOMPARE(logLines("SchoolClassView::clientOffline"), 1);

    // The teacher presses the button once the server is back.
    QVERIFY(peer->listen(quint16(g_socketPort.toUInt())));
    QTest::mouseClick(app->reconnectWindow()->findChild<QPushButton *>("reconnectButton"),
                      Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!app->isReconnecting(), serverAnswerWait);
    QCOMPARE(app->currentWindowState(), int(ORVAApplication::SchoolBoardShown));
    QVERIFY(!app->reconnectFrame()->isVisible());
    QVERIFY(app->mainFrame()->isVisible());
    QVERIFY(!app->isKeepRunning());
    QVERIFY(g_boardShown);
    QCOMPARE(logLines("SchoolClassView::clientOnline"), 2);
    QCOMPARE(peer->receivedOfType(6).size(), 2);
}

void TstOrvaApplication::reloginFromClassManagerClearsKeepRunning()
{
    login();
    peer->clearReceived();
    peer->dropConnection();
    QTRY_VERIFY_WITH_TIMEOUT(app->isReconnecting() || peer->receivedOfType(0).size() == 1,
                             serverAnswerWait);
    QVERIFY(peer->waitForType(0, 1));
    QTRY_VERIFY_WITH_TIMEOUT(!app->isReconnecting(), serverAnswerWait);
    QCOMPARE(app->currentWindowState(), int(ORVAApplication::ClassManagerShown));
    QVERIFY(!app->reconnectFrame()->isVisible());
    QVERIFY(app->classManager()->isEnabled());
    QVERIFY(peer->waitForType(21, 1));
    // Closing the class manager ends the client again.
    QVERIFY(!app->isKeepRunning());
}

void TstOrvaApplication::abandonedReconnectBackToLogin()
{
    login();
    joinFirstClass();
    QTRY_COMPARE_WITH_TIMEOUT(app->currentWindowState(), int(ORVAApplication::SchoolBoardShown), serverAnswerWait);
    peer->stopListening();
    peer->dropConnection();
    QTRY_COMPARE_WITH_TIMEOUT(app->reconnectWindow()->stateText(), QStringLiteral("网络错误"), serverAnswerWait);

    // The teacher gives up: the board goes, the login window comes back.
    app->reconnectFrame()->close();
    QCOMPARE(app->currentWindowState(), int(ORVAApplication::LoginShown));
    QVERIFY(!app->isReconnecting());
    QVERIFY(!app->mainBoard());
    QVERIFY(!app->mainFrame());
    QVERIFY(app->loginWindow()->isVisible());
    QVERIFY(!app->classManagerFrame()->isVisible());
    QCOMPARE(ProcessUniqueInterface::processType(), ProcessUniqueInterface::ProcessNone);

    // A fresh login: the class manager ends the client again when closed.
    QVERIFY(peer->listen(quint16(g_socketPort.toUInt())));
    login();
    QVERIFY(!app->isKeepRunning());
}

void TstOrvaApplication::refusedJoinBackToLogin()
{
    peer->setReply(6, QList<QStringList>{{"6", "1"}});
    login();
    joinFirstClass();
    QTRY_COMPARE_WITH_TIMEOUT(app->currentWindowState(), int(ORVAApplication::LoginShown), serverAnswerWait);
    QTRY_COMPARE(boxTexts, QStringList{QStringLiteral("登录失败")});
    QTRY_VERIFY(app->loginWindow()->isVisible());
    QVERIFY(!app->classManagerFrame()->isVisible());
    // Logged out on the way, so the next login is accepted at once.
    QTRY_VERIFY(!g_socketClientManager->isConnected());
    peer->installDemoScript();
    login();
    QCOMPARE(peer->receivedOfType(0).size(), 3);
}

void TstOrvaApplication::teacherBoardTakesForwardedMessages()
{
    login();
    joinClass(GlobalEnum::Meeting5, QStringLiteral("10001"));
    QCOMPARE(g_userType, int(GlobalEnum::MeetingLecturer));
    QCOMPARE(g_groupId, QStringLiteral("301"));
    QTRY_COMPARE_WITH_TIMEOUT(app->currentWindowState(), int(ORVAApplication::TeacherBoardShown), serverAnswerWait);
    QVERIFY(dynamic_cast<TeacherClassView *>(app->mainBoard()));
    QCOMPARE(app->mainFrame()->windowTitle(), QStringLiteral("Tutora.exe"));
    QVERIFY(g_boardShown);
    app->mainFrame()->close();
    QCOMPARE(app->currentWindowState(), int(ORVAApplication::ClassManagerShown));
    QVERIFY(!g_boardShown);
    QTRY_COMPARE(ProcessUniqueInterface::processType(), ProcessUniqueInterface::ProcessNone);

    // A member of the meeting gets the same board.
    joinClass(GlobalEnum::Meeting5, QStringLiteral("99999"));
    QCOMPARE(g_userType, int(GlobalEnum::MeetingMember));
    QTRY_COMPARE_WITH_TIMEOUT(app->currentWindowState(), int(ORVAApplication::TeacherBoardShown), serverAnswerWait);
    QVERIFY(g_boardShown);
}

void TstOrvaApplication::joinWithoutBoardTellsTheUser()
{
    // A login reply that makes the account user type 5, then a class that is no meeting.
    ClassServerPeer::DemoAccount account;
    peer->setReply(0, [account](const QStringList &f) -> QList<QStringList> {
        if (f.value(4) == QLatin1String("1"))
            return {};
        return {{"0", account.userId, account.userName, "0", "127.0.0.1", "19350", "", "0",
                 "127.0.0.1", "19351", account.accountId, "", "", "S", "false", ""}};
    });
    login();
    QCOMPARE(g_userType, int(GlobalEnum::AccountUser));
    joinFirstClass();
    QTRY_COMPARE_WITH_TIMEOUT(boxTexts, QStringList{QStringLiteral("当前帐号不能进入该课堂")}, serverAnswerWait);
    QCOMPARE(app->currentWindowState(), int(ORVAApplication::ClassManagerShown));
    QVERIFY(!app->mainBoard());
    QVERIFY(!g_boardShown);
    // The class is left again on the server, and the list comes back.
    QVERIFY(peer->waitForType(25));
    QVERIFY(peer->waitForType(21, 2));
    QVERIFY(app->classManagerFrame()->isVisible());
    // The push-stream address line follows the join reply at once, not the user's answer to
    // the box: it comes before the quit and the class-list lines.
    QStringList order;
    for (const ClassServerPeer::Received &line : peer->received())
        if (QStringList({"6", "30", "25", "21"}).contains(line.fields.value(0)))
            order << line.fields.value(0);
    QCOMPARE(order, QStringList({"21", "6", "30", "25", "21"}));
}

void TstOrvaApplication::lateLoginSuccessChangesNothing()
{
    login();
    app->slotLoginSuccessIn();
    app->slotLoginFailIn(QStringLiteral("密码错误"));
    QCOMPARE(app->currentWindowState(), int(ORVAApplication::ClassManagerShown));
    QVERIFY(!app->loginWindow()->isVisible());
    QCOMPARE(app->loginWindow()->failureCount(), 0);
    QCOMPARE(peer->receivedOfType(21).size(), 1);
}

// At exit the application object goes after the event loop: a deferred deletion would never
// run, so every window must be gone when its destructor returns.
void TstOrvaApplication::destructionTakesEveryWindowAtOnce()
{
    login();
    joinFirstClass();
    QTRY_COMPARE_WITH_TIMEOUT(app->currentWindowState(), int(ORVAApplication::SchoolBoardShown), serverAnswerWait);
    const QList<QPointer<QWidget>> windows{
        app->loginWindow(), app->classManager(), app->classManagerFrame(), app->reconnectWindow(),
        app->reconnectFrame(), dynamic_cast<QWidget *>(app->mainBoard()), app->mainFrame()};
    for (const QPointer<QWidget> &w : windows)
        QVERIFY(w);
    app.reset();
    for (int i = 0; i < windows.size(); ++i)
        QVERIFY2(windows.at(i).isNull(), qPrintable(QString::number(i)));
}

QTEST_MAIN(TstOrvaApplication)
#include "tst_orvaapplication.moc"
