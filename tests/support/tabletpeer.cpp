/*
 * Plays the tablet's side of the length-prefixed link over one TCP socket on the calling thread.
 * The send helpers build a payload of a kind byte, a sub-type byte and compact JSON; frame
 * prepends its length, and writeRaw writes and flushes the result. Incoming bytes collect in a
 * buffer that onReadyRead cuts into Frames, queued in arrival order. waitForFrames, takeFrame and
 * waitForMessage consume that queue, and the wait functions spin the event loop so readyRead gets
 * handled meanwhile.
 */
#include "tabletpeer.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QtEndian>
#include <QTest>

TabletPeer::TabletPeer(QObject *parent) : QObject(parent)
{
    connect(&m_socket, &QTcpSocket::readyRead, this, &TabletPeer::onReadyRead);
}

TabletPeer::~TabletPeer()
{
    m_socket.abort();
}

bool TabletPeer::connectToPort(quint16 port, int timeoutMs)
{
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    // On timeout this returns false but leaves the connection attempt running.
    return QTest::qWaitFor([this] { return m_socket.state() == QAbstractSocket::ConnectedState; },
                           timeoutMs);
}

bool TabletPeer::isConnected() const
{
    return m_socket.state() == QAbstractSocket::ConnectedState;
}

void TabletPeer::close()
{
    m_socket.disconnectFromHost();
    // Waits only when the socket did not close at once.
    if (m_socket.state() != QAbstractSocket::UnconnectedState)
        m_socket.waitForDisconnected(1000);
}

bool TabletPeer::waitForDisconnected(int timeoutMs)
{
    return QTest::qWaitFor([this] { return m_socket.state() == QAbstractSocket::UnconnectedState; },
                           timeoutMs);
}

void TabletPeer::writeRaw(const QByteArray &bytes)
{
    m_socket.write(bytes);
    m_socket.flush();
}

QByteArray TabletPeer::frame(const QByteArray &payload)
{
    QByteArray out(4, '\0');
    // The length counts only the payload: a 10-byte payload gets the header 00 00 00 0A.
    qToBigEndian<quint32>(quint32(payload.size()), out.data());
    return out + payload;
}

QByteArray TabletPeer::payload(int kind, int subType, const QJsonObject &json)
{
    QByteArray out;
    out.append(char(kind));
    out.append(char(subType));
    out.append(QJsonDocument(json).toJson(QJsonDocument::Compact));
    return out;
}

void TabletPeer::sendFrame(const QByteArray &payload)
{
    writeRaw(frame(payload));
}

void TabletPeer::sendMessage(int kind, int subType, const QJsonObject &json)
{
    sendFrame(payload(kind, subType, json));
}

void TabletPeer::sendLoginReq(const QString &tag)
{
    sendMessage(Control, LoginReq, QJsonObject{{"hb", tag}});
}

void TabletPeer::sendLoginPwd(const QString &machineId, const QString &password)
{
    sendMessage(Control, LoginPwd, QJsonObject{{"mi", machineId}, {"pwd", toBase64(password)}});
}

void TabletPeer::sendHeartBeat(const QString &machineId, const QString &tag)
{
    sendMessage(Control, HeartBeat, QJsonObject{{"mi", machineId}, {"hb", tag}});
}

void TabletPeer::sendCourseware(int pptType, const QJsonObject &json)
{
    sendMessage(Courseware, pptType, json);
}

QString TabletPeer::toBase64(const QString &text)
{
    // The text is encoded as UTF-8 first, so non-Latin characters survive; the Base64 output
    // itself is plain ASCII.
    return QString::fromLatin1(text.toUtf8().toBase64());
}

QString TabletPeer::fromBase64(const QString &text)
{
    return QString::fromUtf8(QByteArray::fromBase64(text.toLatin1()));
}

void TabletPeer::onReadyRead()
{
    m_buffer.append(m_socket.readAll());
    while (m_buffer.size() >= 4) {
        const quint32 len = qFromBigEndian<quint32>(m_buffer.constData());
        // A partial frame stays buffered: 6 bytes whose header says 5 need 9, so the loop stops
        // until more arrive. The quint64 keeps 4 + len from overflowing.
        if (quint64(m_buffer.size()) < 4ull + len)
            break;
        Frame f;
        f.payload = m_buffer.mid(4, int(len));
        m_buffer.remove(0, 4 + int(len));
        if (f.payload.size() >= 1)
            f.kind = uchar(f.payload.at(0));
        if (f.payload.size() >= 2)
            f.subType = uchar(f.payload.at(1));
        // A payload of two bytes or fewer leaves json empty and jsonOk false.
        if (f.payload.size() > 2) {
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(f.payload.mid(2), &error);
            f.jsonOk = error.error == QJsonParseError::NoError && doc.isObject();
            f.json = doc.object();
        }
        m_frames.append(f);
    }
}

bool TabletPeer::waitForFrames(int count, int timeoutMs)
{
    return QTest::qWaitFor([this, count] { return m_frames.size() >= count; }, timeoutMs);
}

TabletPeer::Frame TabletPeer::takeFrame()
{
    // An empty queue yields a default Frame with kind and subType -1, which match no Kind.
    return m_frames.isEmpty() ? Frame() : m_frames.takeFirst();
}

bool TabletPeer::waitForMessage(int kind, int subType, Frame *out, int timeoutMs)
{
    bool found = false;
    (void)QTest::qWaitFor([&] {
        while (!m_frames.isEmpty()) {
            // Frames that don't match are dropped for good, while frames after the match stay
            // queued.
            Frame f = m_frames.takeFirst();
            if (f.kind == kind && f.subType == subType) {
                if (out)
                    *out = f;
                found = true;
                return true;
            }
        }
        return false;
    }, timeoutMs);
    return found;
}
