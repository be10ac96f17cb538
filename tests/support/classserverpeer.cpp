/*
 * Runs a loopback TCP server that accepts client connections, cuts each socket's byte stream into
 * newline-ended lines, records every line under a mutex and answers it with the script registered
 * for its first field. onNewConnection gives each socket its own partial-line buffer in m_buffers,
 * and readyRead then passes through onReadyRead and consume to handleLine, which records the line,
 * may relay it to the other sockets, then wraps and writes the scripted replies. The most recently
 * accepted socket is the current client that the send and fault methods act on. The stalled,
 * answering and relaying flags are read line by line, so tests can flip them between steps.
 */
#include "classserverpeer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

const QString ClassServerPeer::defaultPrefix = QStringLiteral("<#<");
const QString ClassServerPeer::defaultSuffix = QStringLiteral(">#>");

// A first field that is empty or not a number yields uint(-1), so such a line matches no script
// unless one was registered under that value.
uint ClassServerPeer::Received::type() const
{
    bool ok = false;
    const uint t = fields.value(0).toUInt(&ok);
    return ok ? t : uint(-1);
}

ClassServerPeer::ClassServerPeer(QObject *parent)
    : QObject(parent), m_server(new QTcpServer(this)), m_prefix(defaultPrefix),
      m_suffix(defaultSuffix)
{
    // The clock starts with the peer, so every Received::atMs counts from construction.
    m_clock.start();
    connect(m_server, &QTcpServer::newConnection, this, &ClassServerPeer::onNewConnection);
}

ClassServerPeer::~ClassServerPeer()
{
    if (m_client)
        m_client->abort();
}

bool ClassServerPeer::listen(quint16 port)
{
    return m_server->listen(QHostAddress::LocalHost, port);
}

quint16 ClassServerPeer::port() const
{
    return m_server->serverPort();
}

void ClassServerPeer::stopListening()
{
    m_server->close();
}

void ClassServerPeer::setWrapping(const QString &prefix, const QString &suffix)
{
    // The length check is only an assertion, so release builds accept any length.
    Q_ASSERT(prefix.size() == 3 && suffix.size() == 3);
    m_prefix = prefix;
    m_suffix = suffix;
}

QByteArray ClassServerPeer::wrap(const QStringList &fields) const
{
    // For fields {"6","0"} the result is the prefix, "6", a TAB, "0", the suffix and "\n", encoded
    // as UTF-8.
    return (m_prefix + fields.join(QLatin1Char('\t')) + m_suffix).toUtf8() + '\n';
}

void ClassServerPeer::setReply(uint type, const QList<QStringList> &lines)
{
    // The list is captured by value and returned unchanged whatever fields arrive.
    m_scripts.insert(type, [lines](const QStringList &) { return lines; });
}

void ClassServerPeer::setReply(uint type, const Script &script)
{
    // insert replaces any earlier script for the type, which is what lets a caller fetch one with
    // replyScript and wrap it in a new one.
    m_scripts.insert(type, script);
}

ClassServerPeer::Script ClassServerPeer::replyScript(uint type) const
{
    // With no entry this returns an empty std::function, which callers must test before calling.
    return m_scripts.value(type);
}

void ClassServerPeer::clearReply(uint type)
{
    m_scripts.remove(type);
}

void ClassServerPeer::clearReplies()
{
    m_scripts.clear();
}

void ClassServerPeer::installDemoScript(const DemoAccount &a)
{
    // Login "0 account password userType", logout "0 userId password userType 1".
    setReply(0, [a](const QStringList &f) -> QList<QStringList> {
        // A line with at least five fields whose fifth is "1" gets no reply at all.
        if (f.size() >= 5 && f.value(4) == QLatin1String("1"))
            return {};
        // A wrong account or password is answered with four fields ending in "2".
        if (f.value(1) != a.account || f.value(2) != a.password)
            return {{"0", "", "", "2"}};
        return {{"0", a.userId, a.userName, "0", a.mediaHost, a.mediaPort, "", "1", a.rtcHost,
                 a.rtcPort, a.accountId, "", "", a.loginSignId, "false", a.phone}};
    });
    setReply(1, [](const QStringList &f) -> QList<QStringList> {
        return {{"1", f.value(1), "1"}};
    });
    setReply(6, QList<QStringList>{{"6", "0"}});
    setReply(25, QList<QStringList>{{"25", "1"}});
    setReply(9, [](const QStringList &f) -> QList<QStringList> {
        // For example "9\t42" is answered with {"9", "42", "Q42"}.
        return {{"9", f.value(1), QStringLiteral("Q%1").arg(f.value(1))}};
    });
    setReply(18, [](const QStringList &f) -> QList<QStringList> {
        // A fourth field of "1" is echoed back; anything else gets a list holding one empty object
        // and "3".
        if (f.value(3) == QLatin1String("1"))
            return {{"18", f.value(1), f.value(2), "1"}};
        return {{"18", "[{}]", "3"}};
    });
    // Start "8 uid 0 classId streamId type 1", end "8 uid 1 classId streamId recordId".
    setReply(8, [](const QStringList &f) -> QList<QStringList> {
        // Start and end are told apart by field count and field 2: {"8","u","0","C1","S","6","1"}
        // gives {"8","u","0","S","RC1"}, where the record id is built from the class id.
        if (f.size() == 7 && f.value(2) == QLatin1String("0"))
            return {{"8", f.value(1), "0", f.value(4), QStringLiteral("R%1").arg(f.value(3))}};
        // An end line echoes the record id from field 5; any other shape is left unanswered.
        if (f.size() == 6 && f.value(2) == QLatin1String("1"))
            return {{"8", f.value(1), "1", f.value(4), f.value(5)}};
        return {};
    });
    setReply(21, [a](const QStringList &f) -> QList<QStringList> {
        QJsonArray list;
        // The lessons are listed only when field 3 is "1"; otherwise the reply carries an empty
        // JSON array.
        if (f.value(3) == QLatin1String("1")) {
            const struct { int id; const char *title, *cls; int type, state; } rows[] = {
                {101, "数学 第一课", "C101", 6, 1},
                {102, "语文 第二课", "C102", 7, 3},
            };
            // sort is id minus 100, so the two rows sort as 1 and 2.
            for (const auto &r : rows) {
                list.append(QJsonObject{
                    {"id", r.id}, {"title", QString::fromUtf8(r.title)},
                    {"beginTime", "2026-12-14 09:00:00"}, {"endTime", "2026-12-14 09:45:00"},
                    {"actualTime", ""}, {"grade", "7"}, {"gradeName", QStringLiteral("七年级")},
                    {"tClass", r.cls}, {"className", QStringLiteral("一班")}, {"subject", "2"},
                    {"subjectName", QStringLiteral("数学")}, {"teacherId", a.userId},
                    {"teacherName", a.userName}, {"parentTitle", QStringLiteral("课程")},
                    {"parentId", 100}, {"viewingTimes", 0}, {"sort", r.id - 100},
                    {"classState", r.state}, {"lessonType", r.type}, {"isCompere", true},
                    {"isCanSit", true}});
            }
        }
        // Compact JSON escapes control characters, so the list fits in one field without a TAB or
        // newline breaking the framing.
        return {{"21", f.value(2),
                 QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact))}};
    });
    setReply(22, [](const QStringList &) -> QList<QStringList> {
        const QJsonArray list{QJsonObject{{"id", "1"}, {"classCode", "C101"},
                                          {"className", QStringLiteral("一班")},
                                          {"gradeType", "7"}, {"schoolType", "2"},
                                          {"subjectType", "2"}, {"classType", "6"}}};
        return {{"22", QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact))}};
    });
}

bool ClassServerPeer::sendRaw(const QByteArray &bytes)
{
    // Only the current client is written to; true means only that the bytes were queued.
    if (!m_client || m_client->state() != QAbstractSocket::ConnectedState)
        return false;
    m_client->write(bytes);
    return true;
}

bool ClassServerPeer::sendLine(const QStringList &fields)
{
    return sendRaw(wrap(fields));
}

// With 20 bytes and splitAt 7, seven bytes go now and the other 13 go after delayMs.
bool ClassServerPeer::sendSplit(const QByteArray &bytes, int splitAt, int delayMs)
{
    if (!sendRaw(bytes.left(splitAt)))
        return false;
    // Flushing pushes the first part out before the timer, so it can reach the client as a
    // separate read.
    m_client->flush();
    // The QPointer makes the timer skip a socket deleted after a disconnect, and keeps the rest
    // bound to this socket even if a newer client arrives.
    QPointer<QTcpSocket> target = m_client;
    const QByteArray rest = bytes.mid(splitAt);
    // The counter drops when the timer fires whether or not the rest was written.
    ++m_pendingSplits;
    QTimer::singleShot(delayMs, this, [this, target, rest] {
        --m_pendingSplits;
        if (target && target->state() == QAbstractSocket::ConnectedState)
            target->write(rest);
    });
    return true;
}

bool ClassServerPeer::sendBurst(const QList<QByteArray> &lines)
{
    // Lines are joined as given, with no wrapping or newline added, so they must already be
    // complete wrapped lines.
    QByteArray all;
    for (const QByteArray &line : lines)
        all += line;
    return sendRaw(all);
}

void ClassServerPeer::dropConnection()
{
    // abort discards unsent data and ends the connection at once, whereas disconnectFromHost below
    // writes pending data first.
    if (m_client)
        m_client->abort();
}

void ClassServerPeer::closeConnection()
{
    if (m_client)
        m_client->disconnectFromHost();
}

void ClassServerPeer::setStalled(bool stalled)
{
    // The flag is set first, so onReadyRead ignores events from here on; a read buffer size of 0
    // means unlimited.
    m_stalled = stalled;
    // A small read buffer makes Qt stop taking bytes from the kernel, so the client's writes
    // back up as they would against a hung server.
    for (auto it = m_buffers.keyBegin(); it != m_buffers.keyEnd(); ++it)
        (*it)->setReadBufferSize(stalled ? 1 : 0);
    // Bytes that arrived during the stall produced readyRead signals that were ignored, so a
    // queued call per socket reads them; the QPointer skips sockets deleted before it runs.
    if (!stalled) {
        const auto sockets = m_buffers.keys();
        for (QTcpSocket *socket : sockets)
            QTimer::singleShot(0, this, [this, s = QPointer<QTcpSocket>(socket)] {
                if (s)
                    onReadyRead(s);
            });
    }
}

void ClassServerPeer::setAnswering(bool answering)
{
    m_answering = answering;
}

bool ClassServerPeer::isClientConnected() const
{
    // m_client becomes null once its socket is deleted, because it is a QPointer.
    return m_client && m_client->state() == QAbstractSocket::ConnectedState;
}

int ClassServerPeer::connectionCount() const
{
    // This counts accepted connections and is never lowered on disconnect.
    return m_connections;
}

QList<ClassServerPeer::Received> ClassServerPeer::received() const
{
    // Other threads may read, so the list is copied while the lock is held.
    QMutexLocker locker(&m_lock);
    return m_received;
}

QList<ClassServerPeer::Received> ClassServerPeer::receivedOfType(uint type) const
{
    QList<Received> out;
    // Filtering works on a snapshot, so the lock is not held while scanning.
    const QList<Received> all = received();
    for (const Received &r : all)
        if (r.type() == type)
            out.append(r);
    return out;
}

QList<QByteArray> ClassServerPeer::receivedRaw() const
{
    QList<QByteArray> out;
    const QList<Received> all = received();
    for (const Received &r : all)
        out.append(r.raw);
    return out;
}

int ClassServerPeer::receivedCount() const
{
    QMutexLocker locker(&m_lock);
    return m_received.size();
}

void ClassServerPeer::clearReceived()
{
    QMutexLocker locker(&m_lock);
    m_received.clear();
}

bool ClassServerPeer::waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    // The condition is tested before the deadline, so a condition already true returns true even
    // with a timeout of 0.
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // Socket events are delivered only if the caller's thread is the peer's thread.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

bool ClassServerPeer::waitForConnection(int timeoutMs, int count)
{
    // Both are needed: with count 2 this waits for a reconnect and requires that second socket to
    // be connected now.
    return waitUntil([this, count] { return m_connections >= count && isClientConnected(); },
                     timeoutMs);
}

bool ClassServerPeer::waitForReceived(int count, int timeoutMs)
{
    return waitUntil([this, count] { return receivedCount() >= count; }, timeoutMs);
}

bool ClassServerPeer::waitForType(uint type, int count, int timeoutMs)
{
    return waitUntil([this, type, count] { return receivedOfType(type).size() >= count; },
                     timeoutMs);
}

bool ClassServerPeer::waitForDisconnect(int timeoutMs)
{
    return waitUntil([this] { return !isClientConnected(); }, timeoutMs);
}

void ClassServerPeer::onNewConnection()
{
    // Every pending socket is taken in turn, and each newer one becomes the current client.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        ++m_connections;
        m_client = socket;
        m_buffers.insert(socket, QByteArray());
        // A socket accepted during a stall is throttled like the others.
        if (m_stalled)
            socket->setReadBufferSize(1);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // The socket leaves both maps before deleteLater, so later loops over m_buffers no longer
        // see it.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            m_socketUsers.remove(socket);
            socket->deleteLater();
            emit clientDisconnected();
        });
        emit clientConnected();
    }
}

void ClassServerPeer::onReadyRead(QTcpSocket *socket)
{
    // During a stall the bytes stay in the socket and the kernel until setStalled(false).
    if (m_stalled)
        return;
    consume(socket);
}

void ClassServerPeer::consume(QTcpSocket *socket)
{
    // A socket already removed by its disconnected handler is ignored.
    auto it = m_buffers.find(socket);
    if (it == m_buffers.end())
        return;
    // New bytes extend the leftover partial line: "ab" plus "c\nde" yields the line "abc" and
    // leaves "de" buffered. Only "\n" is stripped, so a "\r" stays in the line.
    it->append(socket->readAll());
    int start = 0;
    int nl;
    QList<QByteArray> lines;
    while ((nl = it->indexOf('\n', start)) >= 0) {
        lines.append(it->mid(start, nl - start));
        start = nl + 1;
    }
    it->remove(0, start);
    for (const QByteArray &line : lines)
        handleLine(socket, line);
}

void ClassServerPeer::handleLine(QTcpSocket *socket, const QByteArray &raw)
{
    Received r;
    r.raw = raw;
    // An empty line splits into one empty field, so its type is uint(-1).
    r.fields = QString::fromUtf8(raw).split(QLatin1Char('\t'));
    r.atMs = m_clock.elapsed();
    {
        // Only the list is locked; the signal, relay and script run outside the lock.
        QMutexLocker locker(&m_lock);
        m_received.append(r);
    }
    emit lineReceived(raw);

    // Relaying comes before the answering check, so setAnswering(false) does not stop forwarding.
    if (m_relaying)
        relay(socket, r.fields);
    if (!m_answering)
        return;
    const auto script = m_scripts.constFind(r.type());
    if (script == m_scripts.constEnd())
        return;
    // All reply lines are concatenated and sent in one write; an empty list writes nothing.
    const QList<QStringList> replies = (*script)(r.fields);
    QByteArray out;
    for (const QStringList &reply : replies)
        out += wrap(reply);
    if (!out.isEmpty() && socket->state() == QAbstractSocket::ConnectedState)
        socket->write(out);
}

void ClassServerPeer::writeTo(QTcpSocket *socket, const QStringList &fields)
{
    if (socket && socket->state() == QAbstractSocket::ConnectedState)
        socket->write(wrap(fields));
}

bool ClassServerPeer::sendLineToAll(const QStringList &fields)
{
    // The list holds every socket not yet disconnected; true means one was listed, even if writeTo
    // skipped it as not connected.
    const QList<QTcpSocket *> sockets = m_buffers.keys();
    for (QTcpSocket *socket : sockets)
        writeTo(socket, fields);
    return !sockets.isEmpty();
}

void ClassServerPeer::relay(QTcpSocket *socket, const QStringList &fields)
{
    const QString type = fields.value(0);
    // Only type 18 with exactly four fields is kept and passed on.
    if (type == QLatin1String("18") && fields.size() == 4) {
        const QString uid = fields.at(1);
        // The first type-18 line on a socket fixes its user id; later ones do not change it.
        if (!m_socketUsers.contains(socket))
            m_socketUsers.insert(socket, uid);
        if (fields.at(3) == QLatin1String("1")) {
            // Duplicates are kept, but in the JSON object a later pair wins: (u1,s1) then (u1,s2)
            // lists u1 as s2.
            m_streamIds.append({uid, fields.at(2)});
        } else if (fields.at(3) == QLatin1String("3")) {
            // The list as one JSON object of user id to stream id, inside a list.
            QJsonObject ids;
            for (const auto &pair : qAsConst(m_streamIds))
                ids.insert(pair.first, pair.second);
            const QByteArray json = QJsonDocument(QJsonArray{ids}).toJson(QJsonDocument::Compact);
            // A "3" request is answered to the asker only and is not forwarded.
            writeTo(socket, {QStringLiteral("18"), QString::fromUtf8(json), QStringLiteral("3")});
            return;
        }
    } else if (type != QLatin1String("11") || fields.size() != 5) {
        return;
    }
    const bool personal = type == QLatin1String("11") && fields.at(1) == QLatin1String("1");
    // {"11","1","u2","P","X"} becomes {"11","X","P"} and, since field 1 is "1", goes only to the
    // socket whose user is u2.
    const QStringList out = type == QLatin1String("11")
        ? QStringList{QStringLiteral("11"), fields.at(4), fields.at(3)}
        : fields;
    for (auto it = m_buffers.constBegin(); it != m_buffers.constEnd(); ++it) {
        QTcpSocket *other = it.key();
        if (other == socket)
            continue;
        // A socket with no known user maps to an empty id, so personal forwards skip it unless
        // field 2 is empty.
        if (personal && m_socketUsers.value(other) != fields.at(2))
            continue;
        writeTo(other, out);
    }
}
