#pragma once

#include <QObject>
#include <QString>

class QTimer;

// Turns the class server's login, join and quit exchanges into flows with one time-out and a
// text for the user. One process-wide object; it remembers which exchange is pending and drops
// replies that do not match it.
class ConnectServerManager : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(ConnectServerManager)

public:
    enum ConnectState {
        Idle = 0,
        LoginPending = 1,
        JoinPending = 2,
        QuitPending = 3,
        TimedOut = 4
    };
    Q_ENUM(ConnectState)

    static constexpr int timeoutMs = 10000;

    explicit ConnectServerManager(QObject *parent = nullptr);
    ~ConnectServerManager() override;

    int connectState() const { return state; }
    // The time-out of each exchange; tests shorten it.
    void setTimeoutInterval(int ms);

    // The user-facing text of a login result other than 0.
    static QString loginResultText(uint result);

public slots:
    void slotLoginStartIn(const QString &account, const QString &password);
    void slotLoginResultIn(uint result);
    void slotJoinClassesIn();
    void slotJoinResultIn(bool joined);
    void slotQuitStartIn();
    void slotQuitResultIn(bool quit);
    void slotLogoutStartIn();
    void slotSocketConnectErrorIn();
    void slotConnectTimeoutIn();

signals:
    void signalLoginSuccessOut();
    void signalLoginFailOut(const QString &text);
    void signalLoginTimeoutOut(const QString &text);
    void signalJoinSuccessOut();
    void signalJoinFailOut(const QString &text);
    void signalJoinTimeoutOut(const QString &text);
    void signalQuitSuccessOut();
    void signalQuitFailOut(const QString &text);
    void signalQuitTimeoutOut(const QString &text);

private:
    void startTimeout();
    void stopTimeout();

    int state = Idle;
    int interval = timeoutMs;
    QTimer *timer = nullptr;
};

extern ConnectServerManager g_connectServerManager;
