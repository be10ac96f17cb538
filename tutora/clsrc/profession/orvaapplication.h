#pragma once

#include <QMutex>
#include <QObject>
#include <QString>

class ClassManagerView;
class LoginClient;
class MainViewInterface;
class NormalLoginManager;
class ReconnectView;
class SettingConfig;
class TitleView;

// The one application object of the client. Its constructor runs the set-up steps; afterwards
// it drives the window flow: login window, class manager, main board, back to the class
// manager when a lesson is closed, the reconnect window when the class-server link is lost,
// back to the login window when reconnecting is given up, and exit when the class manager is
// closed. Everything runs on the GUI thread.
class ORVAApplication : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(ORVAApplication)

public:
    enum WindowState {
        NothingShown = 0,
        LoginShown = 1,
        ClassManagerShown = 2,
        SchoolBoardShown = 3,
        TeacherBoardShown = 4
    };
    Q_ENUM(WindowState)

    // How long closing the class manager waits for the link to close behind the logout line.
    static constexpr int logoutWaitMs = 3000;

    explicit ORVAApplication(QObject *parent = nullptr);
    ~ORVAApplication() override;

    virtual bool run();

    // What the flow is at; for tests and the log.
    int currentWindowState() const { return windowState; }
    bool isInitialOk() const { return initialOk; }
    bool isKeepRunning() const { return keepRunning; }
    bool isReconnecting() const { return reconnecting; }
    LoginClient *loginWindow() const { return loginClient; }
    ClassManagerView *classManager() const { return classManagerView; }
    TitleView *classManagerFrame() const { return classManagerTitle; }
    MainViewInterface *mainBoard() const { return mainView; }
    TitleView *mainFrame() const { return mainTitle; }
    ReconnectView *reconnectWindow() const { return reconnectView; }
    TitleView *reconnectFrame() const { return reconnectTitle; }
    NormalLoginManager *normalLoginManager() const { return loginManager; }

public slots:
    void slotLoginSuccessIn();
    void slotLoginFailIn(const QString &reason);
    void slotJoinClassesSuccessIn();
    void slotJoinClassesFailIn(const QString &reason);
    void slotQuitClassFailIn(const QString &reason);
    void slotShowMainBoardIn();
    void slotSelectClassCloseIn();
    void slotMainCloseIn();
    void slotReconnectCloseIn();
    void slotLoginCloseIn();
    void slotSocketTimeoutIn(bool dropped);
    // The desktop asked the client to end (a signal): a lesson still shown ends as the board's
    // own close ends it, then the client ends as the class manager's close does.
    void slotEndRequestedIn(int signalNumber);

public:
    // The end when the display was lost, run on the GUI thread whose event loop can no longer
    // run: what the end request's path does, synchronously and bounded. The lesson's recording
    // is stopped and closed, the quit line goes while a lesson is shown, the logout line while
    // the link is up and no logout went yet, and both are waited for on the wire.
    void endWithoutEventLoop();

private:
    bool dbInitial();
    bool fileInitial();
    void globalInitial();
    void loginInitial();
    void selectInitial();
    void reconnectInitial();
    void mediaInitial();

    // Shows a new board of one kind, or the kept one again after a reconnect.
    template <typename Board>
    void showBoard(int state, bool school);
    void releaseBoard();
    // Deletes the board and its frame at once (at exit, when no event loop runs any more).
    void releaseBoardNow();
    // Ends the event loop once the link has closed behind a logout line that was sent, or at
    // once when none was.
    void endAfterLogout(bool loggedOut);
    // The class manager's end: the logout line while the link is up, then the end.
    void logoutAndEnd();
    // The logout line while the link is up; true when it was sent.
    bool logout();

    QMutex runLock;
    SettingConfig *settings = nullptr;
    LoginClient *loginClient = nullptr;
    ClassManagerView *classManagerView = nullptr;
    TitleView *classManagerTitle = nullptr;
    MainViewInterface *mainView = nullptr;
    TitleView *mainTitle = nullptr;
    ReconnectView *reconnectView = nullptr;
    TitleView *reconnectTitle = nullptr;
    NormalLoginManager *loginManager = nullptr;
    bool initialOk = true;
    bool running = false;
    bool keepRunning = false;
    bool reconnecting = false;
    int windowState = NothingShown;
    bool exiting = false;
    // A signal closes the lesson; the board's close then goes on to the end.
    bool endingLesson = false;
};
