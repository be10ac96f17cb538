/*
 * Decides whether this process is the only client instance by taking a non-blocking flock on a
 * file in the runtime folder. The holder writes its process id into that file and listens on a
 * local socket beside it. Both paths come from basePath, so the lock and the socket share one
 * name. Later starts see the lock taken and send one-line messages through sendMessage; the holder
 * emits each received line as messageReceived.
 */
#include "platform/singleinstanceguard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QtDebug>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// A client that leaves more than this many unread bytes, such as one overlong line without a
// newline, is cut off.
constexpr int kMaxMessageBytes = 64 * 1024;

QString runtimeFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Falls back to the temporary folder when the system gives no runtime folder.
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
    // The file stays: removing it could let two later starts lock two different files.
    if (lockDescriptor >= 0)
        ::close(lockDescriptor);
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
    // A second call in the holding process answers false without opening the file again.
    if (lockDescriptor >= 0)
        return false; // this process holds it
    const QByteArray path = QFile::encodeName(lockFilePath());
    // Not inherited: a program the client starts must not keep the instance after it ends.
    const int descriptor = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        qWarning() << "the single instance lock cannot be opened, running unguarded:" << path
                   << std::strerror(errno);
        return false;
    }
    // If another process holds the lock, this fails with EWOULDBLOCK and the answer is true. Any
    // other failure runs unguarded.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(descriptor);
        if (error == EWOULDBLOCK)
            return true;
        qWarning() << "the single instance lock cannot be taken, running unguarded:" << path
                   << std::strerror(error);
        return false;
    }
    lockDescriptor = descriptor;
    // The holder's process id, for whoever looks; the lock itself is what counts.
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    // Truncating first keeps no tail of an older, longer id: "123456\n" followed by "99\n" would
    // otherwise read "99\n456\n".
    if (::ftruncate(descriptor, 0) != 0 || ::write(descriptor, pid.constData(), size_t(pid.size())) != ssize_t(pid.size()))
        qWarning() << "the single instance lock file cannot be written:" << path;
    // The server starts only once the lock is held, which makes the socket removal in startServer
    // safe.
    startServer();
    return false;
}

void SingleInstanceGuard::startServer()
{
    server = new QLocalServer(this);
    // Only the same user may connect.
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
        // One signal may stand for several connections, so all pending ones are taken.
        while (QLocalSocket *socket = server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                if (socket->bytesAvailable() > kMaxMessageBytes) {
                    socket->abort();
                    return;
                }
                // One message per full line, without its newline. A partial line waits for the
                // rest.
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
    // Makes the message exactly one line: "a\nb" is sent as "a b\n".
    data.replace('\n', ' ');
    data.append('\n');
    socket.write(data);
    // Waits for the bytes to leave before disconnecting, so the message is not dropped.
    const bool ok = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return ok;
}
