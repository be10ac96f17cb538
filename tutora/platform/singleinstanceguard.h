#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// Lets one instance of the client run per user: a lock held on a file in the user's runtime
// folder marks the running instance, which also listens on a local socket beside it for
// messages from later starts. The system drops the lock with the process however it ends, so a
// client killed at any moment, even while taking the lock, never blocks the next start.
class SingleInstanceGuard final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SingleInstanceGuard)

public:
    // id names the instance; the default is the application name and the user id.
    explicit SingleInstanceGuard(const QString &id = QString(), QObject *parent = nullptr);
    ~SingleInstanceGuard() override;

    // True when another process holds the instance. Otherwise this process takes it (and
    // keeps it until destroyed) and answers false.
    bool isRunning();
    // Sends a text to the running instance; false when none answers within timeoutMs.
    bool sendMessage(const QString &message, int timeoutMs = 5000);

    QString lockFilePath() const;
    QString serverName() const;

signals:
    void messageReceived(const QString &message);

private:
    void startServer();
    QString basePath() const;

    QString id;
    // The locked file while this process holds the instance, else -1.
    int lockDescriptor = -1;
    QLocalServer *server = nullptr;
};
