#pragma once

#include <QMutex>
#include <QObject>
#include <QThread>

#include <atomic>

class QUdpSocket;

// An SNTP server on 127.0.0.1 that answers every request with the current time shifted by a
// chosen offset. It runs on its own thread, so it answers while the test blocks on something
// else (a child process, a blocking call).
class SntpResponder final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SntpResponder)

public:
    enum class ReplyKind {
        Normal,          // 48-byte reply
        WithExtension,   // 48-byte reply followed by 20 bytes of extension fields
        Short,           // only the first 40 bytes
        ZeroTransmit,    // transmit timestamp 0
        Silent           // no reply at all
    };

    SntpResponder();
    ~SntpResponder() override;

    // Binds a free port on 127.0.0.1; false when that fails.
    bool start();
    quint16 port() const { return boundPort; }
    // "127.0.0.1:<port>", the form the client's server list takes.
    QString address() const;

    // The reply's transmit time is now + offsetMs (seconds, with the fraction in bytes 44-47).
    void setOffsetMs(qint64 offsetMs) { offset = offsetMs; }
    void setReplyKind(ReplyKind kind) { replyKind = kind; }
    int requestCount() const { return requests; }

    // The reply for one request, as sent (exposed for checking the packet itself).
    static QByteArray buildReply(const QByteArray &request, qint64 unixMs, ReplyKind kind);

private:
    void onReadyRead();

    QThread thread;
    QUdpSocket *socket = nullptr;
    quint16 boundPort = 0;
    std::atomic<qint64> offset{0};
    std::atomic<ReplyKind> replyKind{ReplyKind::Normal};
    std::atomic<int> requests{0};
};
