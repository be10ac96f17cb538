#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpSocket>

// A tablet on 127.0.0.1: a TCP client that speaks the tablet link's frames (4-byte big-endian
// length, then a payload of a kind byte, a sub-type byte and a JSON object with string values).
// Everything runs on the calling thread; the wait functions spin its event loop.
class TabletPeer : public QObject
{
    Q_OBJECT
public:
    enum Kind { Control = 1, Courseware = 2 };
    enum ControlType { LoginReq = 0, LoginMsg = 1, LoginPwd = 2, LoginSuc = 3, HeartBeat = 4,
                       LoginRep = 5 };

    struct Frame {
        QByteArray payload;
        int kind = -1;
        int subType = -1;
        bool jsonOk = false;
        QJsonObject json;
    };

    explicit TabletPeer(QObject *parent = nullptr);
    ~TabletPeer() override;

    bool connectToPort(quint16 port, int timeoutMs = 3000);
    bool isConnected() const;
    void close();
    // True once the other side has closed the connection (or it was never open).
    bool waitForDisconnected(int timeoutMs);

    // Raw bytes exactly as given, flushed at once.
    void writeRaw(const QByteArray &bytes);
    void sendFrame(const QByteArray &payload);
    void sendMessage(int kind, int subType, const QJsonObject &json);

    void sendLoginReq(const QString &tag);
    void sendLoginPwd(const QString &machineId, const QString &password);
    void sendHeartBeat(const QString &machineId, const QString &tag);
    void sendCourseware(int pptType, const QJsonObject &json);

    // Frames received and not yet taken, in arrival order.
    int pendingFrames() const { return m_frames.size(); }
    bool waitForFrames(int count, int timeoutMs = 3000);
    Frame takeFrame();
    // Waits for the next frame of this kind and sub-type, dropping others before it.
    bool waitForMessage(int kind, int subType, Frame *out, int timeoutMs = 3000);

    static QByteArray frame(const QByteArray &payload);
    static QByteArray payload(int kind, int subType, const QJsonObject &json);
    static QString toBase64(const QString &text);
    static QString fromBase64(const QString &text);

private:
    void onReadyRead();

    QTcpSocket m_socket;
    QByteArray m_buffer;
    QList<Frame> m_frames;
};
