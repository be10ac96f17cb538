#pragma once

#include "interface/processuniqueinterface.h"

#include <QObject>
#include <QString>

// The login, join and quit front of the login window, the class manager and the application
// object. It owns the process-wide flow lock as type 1 while one of its exchanges runs and
// reacts to the shared manager's results only while it is the owner.
class NormalLoginManager : public QObject, public ProcessUniqueInterface
{
    Q_OBJECT
    Q_DISABLE_COPY(NormalLoginManager)

public:
    explicit NormalLoginManager(QObject *parent = nullptr);
    ~NormalLoginManager() override;

public slots:
    bool slotLoginStartIn(const QString &account, const QString &password);
    bool slotJoinClassesIn();
    bool slotQuitStartIn();
    void slotLoginSuccessIn();
    void slotLoginFailIn(const QString &text);
    void slotLoginTimeoutIn(const QString &text);
    void slotJoinSuccessIn();
    void slotJoinFailIn(const QString &text);
    void slotJoinTimeoutIn(const QString &text);
    void slotQuitSuccessIn();
    void slotQuitFailIn(const QString &text);
    void slotQuitTimeoutIn(const QString &text);

signals:
    void signalLoginSuccessOut();
    void signalLoginFailOut(const QString &text);
    void signalJoinSuccessOut();
    void signalJoinFailOut(const QString &text);
    void signalQuitFailOut(const QString &text);

private:
    bool isOwner() const;
    void resetLoginInfo();
};
