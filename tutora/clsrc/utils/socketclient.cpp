/*
 * Wraps the class-server TCP link. connectToServer opens it, and readData gathers incoming bytes
 * into m_buffer and emits every complete line through takeLines. sendData writes only while
 * m_connected is set, which the connected, disconnected and error slots maintain. The heartbeat
 * timer sends a line on each tick until a disconnect or an explicit stop.
 */
#include "utils/socketclient.h"

#include "utils/globalvalues.h"
#include "utils/logentry.h"

#include <QDebug>
#include <QHostAddress>
#include <QThread>
#include <QTimer>

SocketClient::SocketClient(QObject *parent) : QTcpSocket(parent)
{
    LOG_ENTRY(Debug) << "parent:" << parent;
    // Registered so these types can travel in queued signals between this thread and its owner's.
    qRegisterMetaType<QThread *>("QThread*");
    qRegisterMetaType<QAbstractSocket::SocketState>("QAbstractSocket::SocketState");
    qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
    connect(this, &QTcpSocket::connected, this, &SocketClient::socketConnected);
    connect(this, &QTcpSocket::disconnected, this, &SocketClient::socketDisconnect);
    connect(this, &QTcpSocket::stateChanged, this, &SocketClient::socketStateChanged);
    connect(this, &QTcpSocket::errorOccurred, this, &SocketClient::socketErrorOccured);
    connect(this, &QTcpSocket::readyRead, this, qOverload<>(&SocketClient::readData));
}

SocketClient::~SocketClient()
{
    // ~QAbstractSocket still closes the socket and emits stateChanged and disconnected; by then
    // this object is only a QAbstractSocket, so our own slots must no longer hear it.
    disconnect(this, nullptr, this, nullptr);
    if (m_beatTimer) {
        m_beatTimer->deleteLater();
        m_beatTimer = nullptr;
    }
}

void SocketClient::moveThread(QThread *thread)
{
    LOG_ENTRY(Debug) << "thread:" << thread;
    moveToThread(thread);
}

void SocketClient::connectToServer(const QString &host, ushort port)
{
    LOG_ENTRY(Debug) << "ip:" << host << "port:" << port;
    // Any earlier link is dropped and its half-received line cleared, so that line cannot join the
    // first bytes of the new one.
    abort();
    m_buffer.clear();
    m_scanned = 0;
    connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

void SocketClient::disconnectFromServer()
{
    LOG_ENTRY(Debug);
    heartTimerStop();
    disconnectFromHost();
}

void SocketClient::abortConnectionIn()
{
    LOG_ENTRY(Debug);
    heartTimerStop();
    abort();
}

void SocketClient::heartTimerStart(int ms)
{
    LOG_ENTRY(Debug) << "ms:" << ms;
    if (!m_beatTimer) {
        // Created without a parent on the first start, so it belongs to the thread that calls
        // this; the destructor releases it, and later calls only restart it with the new interval.
        m_beatTimer = new QTimer();
        connect(m_beatTimer, &QTimer::timeout, this, &SocketClient::sendHeartBeatIn);
    }
    m_beatTimer->start(ms);
}

void SocketClient::heartTimerStop()
{
    LOG_ENTRY(Debug) << "thread:" << QThread::currentThread();
    if (m_beatTimer)
        m_beatTimer->stop();
}

bool SocketClient::sendData(const QByteArray &bytes)
{
    if (!m_connected) {
        qWarning() << "the socket is disconnect! ";
        return false;
    }
    write(bytes);
    // Blocks the socket's thread for up to writeWaitMs; the result tells whether the bytes went
    // out in that time.
    return waitForBytesWritten(writeWaitMs);
}

void SocketClient::sendHeartBeatIn()
{
    const QByteArray line = QStringLiteral("1\t%1\n").arg(g_userId).toUtf8();
    emit sendHeartBeatOut(sendData(line));
}

bool SocketClient::takeLines(QByteArray &buffer, int &scanned, QStringList &lines)
{
    int start = 0;
    int nl;
    // Searching resumes at scanned, so bytes searched in an earlier call are not searched again:
    // for "cd" kept with scanned 2, adding "e\n" finds the newline at 3 and yields "cde".
    while ((nl = buffer.indexOf('\n', qMax(start, scanned))) >= 0) {
        const char *begin = buffer.constData() + start;
        int length = nl - start;
        // Text ends at the first NUL inside the line, so "a\0b\n" yields "a"; a line that is empty
        // or starts with NUL adds nothing.
        const void *nul = memchr(begin, '\0', size_t(length));
        if (nul)
            length = int(static_cast<const char *>(nul) - begin);
        if (length > 0) {
            const QString text = QString::fromUtf8(begin, length);
            if (!text.isEmpty())
                lines.append(text);
        }
        start = nl + 1;
    }
    if (start > 0)
        buffer.remove(0, start);
    scanned = buffer.size();
    // Only the unfinished tail left after cutting lines counts against maxLineBytes.
    if (buffer.size() <= maxLineBytes)
        return true;
    buffer.clear();
    scanned = 0;
    return false;
}

void SocketClient::readData()
{
    m_buffer.append(readAll());
    if (m_buffer.isEmpty())
        return;
    QStringList lines;
    const bool bounded = takeLines(m_buffer, m_scanned, lines);
    for (const QString &line : qAsConst(lines))
        emit readMessageOut(line);
    // Complete lines are emitted before an oversized tail closes the link.
    if (!bounded) {
        qWarning() << "the line is too long, closing the link! limit:" << maxLineBytes;
        abortConnectionIn();
    }
}

void SocketClient::socketConnected()
{
    m_connected = true;
    emit sockNewConnectOut(peerAddress().toString(), peerPort(), QThread::currentThread());
}

void SocketClient::socketDisconnect()
{
    m_connected = false;
    heartTimerStop();
    emit sockDisConnectOut(peerAddress().toString(), peerPort(), QThread::currentThread());
}

void SocketClient::socketErrorOccured(QAbstractSocket::SocketError error)
{
    LOG_ENTRY(Debug) << "se:" << error;
    m_connected = false;
    emit connectToServerErrorOut();
}

void SocketClient::socketStateChanged(QAbstractSocket::SocketState state)
{
    LOG_ENTRY(Debug) << "ss:" << state;
}

void SocketClient::serverFound()
{
    LOG_ENTRY(Debug);
}
