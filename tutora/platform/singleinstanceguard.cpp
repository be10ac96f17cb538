#include "platform/singleinstanceguard.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QtDebug>

#include <unistd.h>

namespace {

constexpr int kMaxMessageBytes = 64 * 1024;

QString runtimeFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QDir().mkpath(folder);
    return folder;
}

} // namespace

SingleInstanceGuard::SingleInstanceGuard(const QString &id, QObject *parent)
    : QObject(parent)
    , id(id)
{
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    if (server)
        server->close();
    if (lockFile)
        lockFile->unlock();
    delete lockFile;
}

QString SingleInstanceGuard::basePath() const
{
    // Taken when first needed, so that the application name set during start-up counts.
    QString name = id;
    if (name.isEmpty())
        name = QCoreApplication::applicationName() + QLatin1Char('-') + QString::number(::getuid());
    return runtimeFolder() + QLatin1Char('/') + name;
}

QString SingleInstanceGuard::lockFilePath() const
{
    return basePath() + QStringLiteral(".lock");
}

QString SingleInstanceGuard::serverName() const
{
    return basePath() + QStringLiteral(".socket");
}

bool SingleInstanceGuard::isRunning()
{
    if (owner)
        return false;
    if (!lockFile) {
        lockFile = new QLockFile(lockFilePath());
        // Only a lock whose process has gone counts as stale, however old it is.
        lockFile->setStaleLockTime(0);
    }
    if (!lockFile->tryLock(0))
        return true;
    owner = true;
    startServer();
    return false;
}

void SingleInstanceGuard::startServer()
{
    server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket file left there belongs to an instance that has gone.
    const QString name = serverName();
    QLocalServer::removeServer(name);
    if (!server->listen(name)) {
        qWarning() << "the single instance server cannot listen! name:" << name
                   << server->errorString();
        return;
    }
    connect(server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                if (socket->bytesAvailable() > kMaxMessageBytes) {
                    socket->abort();
                    return;
                }
                while (socket->canReadLine())
                    emit messageReceived(QString::fromUtf8(socket->readLine()).chopped(1));
            });
        }
    });
}

bool SingleInstanceGuard::sendMessage(const QString &message, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(serverName());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray data = message.toUtf8();
    data.replace('\n', ' ');
    data.append('\n');
    socket.write(data);
    const bool ok = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return ok;
}
