/*
 * Runs the client side of a tab-separated line protocol with the class server, through a
 * SocketClient that lives on a thread from ThreadFactory. Outgoing lines are filled from templates
 * by sendLine and handed to the socket by a signal. Incoming lines reach readMessageIn, which
 * dispatches on the leading numeric type to handlers that parse fields, set global session values
 * and emit signals. A missed-beat counter, reset by any incoming line, grades the link quality and
 * ends the link after too many misses. Login needs setServerAddress and then
 * connectServerAndLogin; the login line goes out only when the socket reports the connection.
 */
#include "socketclientmanager.h"

#include "utils/globalvalues.h"
#include "utils/logentry.h"
#include "utils/socketclient.h"
#include "utils/threadfactory.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSemaphore>
#include <QThread>
#include <QVariant>

#include <limits>
#include <memory>
#include <type_traits>

// These quality texts go out with signalSocketTimeout, in the order in which the heartbeat
// handling escalates through them.
const QString SocketClientManager::qualityNormal = QStringLiteral("正常");
const QString SocketClientManager::qualityPoor = QStringLiteral("较差");
const QString SocketClientManager::qualityVeryPoor = QStringLiteral("非常差");
const QString SocketClientManager::qualityMayDrop = QStringLiteral("可能掉线");
const QString SocketClientManager::qualityDropped = QStringLiteral("已掉线");

namespace {

// Milliseconds since the first call, from a clock started on that call. It is the default time
// source for the beat and chat clocks until setClock replaces it.
qint64 monotonicMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

// Tab separates fields and line feed ends a line on the wire, so a value holding any of these
// three characters would change the line's shape.
bool breaksLine(const QString &value)
{
    for (const QChar c : value)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            return true;
    return false;
}

// One pass over the template, so a value that itself holds "%2" is never filled again.
QString fillTemplate(const QString &lineTemplate, const QStringList &values)
{
    QString out;
    out.reserve(lineTemplate.size() + 64);
    for (int i = 0; i < lineTemplate.size(); ++i) {
        const QChar c = lineTemplate.at(i);
        // Only one digit is read after '%'. Example: template "4\t%1\t2\n" with values {"u7"}
        // gives "4\tu7\t2\n". "%12" yields value 1 followed by a literal "2". "%0", or a number
        // past the end of values, stays as written.
        if (c == QLatin1Char('%') && i + 1 < lineTemplate.size() && lineTemplate.at(i + 1).isDigit()) {
            const int index = lineTemplate.at(i + 1).digitValue() - 1;
            if (index >= 0 && index < values.size()) {
                out += values.at(index);
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// Sets a record field from an object's key; a key the object lacks keeps the field's default.
template <typename T>
void setFrom(const QVariantMap &object, const char *key, GroupInfo &record,
             void (GroupInfo::*set)(T))
{
    const auto it = object.constFind(QLatin1String(key));
    // decay_t lets a setter taking const QString & read a plain QString out of the variant.
    if (it != object.constEnd())
        (record.*set)(it->value<std::decay_t<T>>());
}

} // namespace

SocketClientManager::SocketClientManager(GlobalEnum::UserType userType, QObject *parent)
    : QObject(parent), m_userType(userType), m_now(monotonicMs)
{
    LOG_ENTRY(Debug) << "parent:" << parent;
    initial();
}

SocketClientManager::~SocketClientManager()
{
    LOG_ENTRY(Debug);
    // The thread is looked up before deleteLater so that its id can be unbound from the
    // ThreadFactory.
    QThread *thread = m_socket->thread();
    m_socket->deleteLater();
    ThreadFactory &factory = ThreadFactory::getInstance();
    const unsigned int id = factory.getThreadId(thread);
    if (!factory.unbindThreadId(id))
        qWarning() << "removeReadThread error! socketId:" << id;
}

void SocketClientManager::initial()
{
    LOG_ENTRY(Debug);
    // These types travel in signals that cross threads, so they are registered for queued
    // delivery.
    qRegisterMetaType<GroupInfo>("GroupInfo");
    qRegisterMetaType<QList<GroupInfo>>("QList<GroupInfo>");
    qRegisterMetaType<QHash<QString, QString>>("QHash<QString,QString>");
    registerForwardMetaTypes();
    m_connected = false;
    m_missedBeats = 0;
    m_elapsed = 0;
    m_chatClockStart = m_now();

    // The socket object is created here and moved onto a thread bound in ThreadFactory; the id is
    // kept for the destructor.
    m_socket = new SocketClient();
    ThreadFactory &factory = ThreadFactory::getInstance();
    m_socketThreadId = factory.bindThread();
    QThread *thread = factory.getThread(m_socketThreadId);
    thread->setObjectName(QStringLiteral("Socket Client"));
    m_socket->moveThread(thread);

    // The first group brings socket events into this object's handlers; the second turns this
    // object's signals into calls that run on the socket's thread.
    connect(m_socket, &SocketClient::sockNewConnectOut, this, &SocketClientManager::sockNewConnectOut);
    connect(m_socket, &SocketClient::sockDisConnectOut, this, &SocketClientManager::sockDisConnectOut);
    connect(m_socket, &SocketClient::readMessageOut, this, &SocketClientManager::readMessageIn);
    connect(m_socket, &SocketClient::sendHeartBeatOut, this, &SocketClientManager::sendHeartBeatIn);
    connect(m_socket, &SocketClient::connectToServerErrorOut, this,
            &SocketClientManager::connectToServerError);
    connect(this, &SocketClientManager::connectToServer, m_socket, &SocketClient::connectToServer);
    connect(this, &SocketClientManager::disconnectFromServer, m_socket,
            &SocketClient::disconnectFromServer);
    connect(this, &SocketClientManager::abortConnectionOut, m_socket,
            &SocketClient::abortConnectionIn);
    connect(this, &SocketClientManager::heartTimerStart, m_socket, &SocketClient::heartTimerStart);
    connect(this, &SocketClientManager::heartTimerStop, m_socket, &SocketClient::heartTimerStop);
    connect(this, &SocketClientManager::sendMessageOut, m_socket, &SocketClient::sendData);
}

void SocketClientManager::setServerAddress(const QString &host, quint16 port)
{
    LOG_ENTRY(Debug) << "host:" << host << "port:" << port;
    // Only stored here; the next connectServerAndLogin uses these values.
    m_serverHost = host;
    m_serverPort = port;
}

void SocketClientManager::connectServerAndLogin(const QString &account, const QString &password)
{
    LOG_ENTRY(Debug) << "account:" << account;
    // While a link is up, new credentials are ignored and nothing is sent.
    if (m_connected) {
        qDebug() << "the connect already! serverConnectStatus:" << m_connected
                 << "account:" << account;
        return;
    }
    // The credentials wait here until sockNewConnectOut reports the link; sendConnectMessage then
    // sends them and clears the password.
    m_account = account;
    m_password = password;
    emit connectToServer(m_serverHost, m_serverPort);
}

bool SocketClientManager::isConnected() const
{
    return m_connected;
}

QThread *SocketClientManager::socketThread() const
{
    return m_socket->thread();
}

bool SocketClientManager::waitLinesWritten(int waitMs) const
{
    // The lines went to the socket thread as queued calls, each written there before the next
    // call runs: once a call queued after them has run, they are on the wire. The semaphore
    // outlives a wait that gave up.
    const auto written = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(m_socket, [written] { written->release(); }, Qt::QueuedConnection);
    // Returns false when waitMs passes before the queued call runs. A waitMs of 0 only checks,
    // without waiting.
    const bool ok = written->tryAcquire(1, waitMs);
    qInfo() << "the lines sent are written:" << ok;
    return ok;
}

void SocketClientManager::setClock(const std::function<qint64()> &nowMs)
{
    // Both clocks restart on the new source, so no elapsed value is ever taken across two
    // different clocks.
    m_now = nowMs;
    m_beatClockStart = m_now();
    m_chatClockStart = m_beatClockStart;
}

bool SocketClientManager::isPlainToken(const QString &id)
{
    // Example: "u1024" passes; "", ".", "a..b", "x/y" and "x\\y" fail, as does any value holding a
    // control character.
    if (id.isEmpty() || id == QLatin1String(".") || id.contains(QLatin1String("..")))
        return false;
    for (const QChar c : id) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Link events from the socket thread

void SocketClientManager::sockNewConnectOut(const QString &address, ushort port, QThread *thread)
{
    LOG_ENTRY(Debug) << "ip:" << address << "port:" << port << "thread:" << thread;
    // The flag is set first because sendConnectMessage refuses to send while the link counts as
    // down.
    m_connected = true;
    // Each connection is judged by its own beats.
    m_beatGivenUp = false;
    m_missedBeats = 0;
    m_elapsed = 0;
    if (!sendConnectMessage()) {
        // The login cannot go out: end the attempt now rather than leave a link without a login.
        m_password.clear();
        emit disconnectFromServer();
        // Code 6 is the same result recvConnectRSP reports for an unusable login reply.
        emit signalConnectResult(6);
    }
}

void SocketClientManager::sockDisConnectOut(const QString &address, ushort port, QThread *thread)
{
    LOG_ENTRY(Debug) << "ip:" << address << "port:" << port << "thread:" << thread;
    // Clearing the flag lets connectServerAndLogin start a new login; the true flag goes out with
    // qualityDropped.
    m_connected = false;
    emit signalSocketTimeout(true, qualityDropped);
}

void SocketClientManager::connectToServerError()
{
    LOG_ENTRY(Debug);
    // The connect attempt failed, so the link counts as down and a new login may start.
    m_connected = false;
    emit signalConnectError();
}

// ---------------------------------------------------------------------------------------------
// Dispatcher

void SocketClientManager::readMessageIn(const QString &line)
{
    // Any incoming line counts as a sign of life, so the missed-beat count resets before parsing.
    m_missedBeats = 0;
    // Three characters are cut from each end before splitting. Example: a 12-character line keeps
    // characters 3 to 8.
    const QString message = line.mid(3, line.length() - 6);
    const QStringList fields = message.split(QLatin1Char('\t'));
    bool ok = false;
    // split always yields at least one field, so fields.at(0) exists. A type that is not a decimal
    // number drops the line.
    const uint type = fields.at(0).toUInt(&ok, 10);
    if (!ok) {
        qWarning() << "the toUInt error! msgType:" << fields.at(0);
        return;
    }
    // Types 2 and 10 are only logged as errors; 3, 4, 26 and 27 are passed on whole; unlisted
    // types are dropped silently.
    switch (type) {
    case 0:
        recvConnectRSP(message);
        break;
    case 1:
        recvBeatRSP(message);
        break;
    case 2:
        qWarning() << "the msgType is TCPCMD_IP_RSP error! msg:" << line;
        break;
    case 3:
        emit signalUserInfoProtocol(message);
        break;
    case 4:
        emit signalFileInfoProtocol(message);
        break;
    case 5:
        recvCreateClass(message);
        break;
    case 6:
        recvEnterClass(message);
        break;
    case 7:
        recvClassTable(message);
        break;
    case 8:
        recvStartClass(message);
        break;
    case 9:
        recvQuestion(message);
        break;
    case 10:
        qWarning() << "the msgType is TCPCMD_RTPSTREAM_RSP error! msg:" << line;
        break;
    case 11:
        recvServerForward(message);
        break;
    case 18:
        recvStreamIdResult(message);
        break;
    case 19:
        recvIntegralResult(message);
        break;
    case 21:
        recvClassRequest(message);
        break;
    case 22:
        recvSubjectRequest(message);
        break;
    case 25:
        recvQuitRequest(message);
        break;
    case 26:
        emit signalCreateClassProtocol(message);
        break;
    case 27:
        emit signalVerifyRecordFileResult(message);
        break;
    case 28:
        qDebug() << "recvAliyunAddress:" << message;
        recvAliyunAddress(message);
        break;
    case 29:
        qDebug() << message;
        recvTeacherAssistantRequest(message);
        break;
    default:
        break;
    }
}

void SocketClientManager::recvConnectRSP(const QString &message)
{
    const QStringList f = message.split(QLatin1Char('\t'));
    // The reply carries the login sign id further on: only its head may reach the log.
    const QString shown = QStringList(f.mid(0, 4)).join(QLatin1Char('\t'));
    if (f.size() < 4) {
        qWarning() << "the msgListSize < 4 error! msg:" << shown;
        return;
    }
    bool ok = false;
    const uint result = f.at(3).toUInt(&ok, 10);
    if (!ok) {
        qWarning() << "the toUInt error! msg:" << shown;
        return;
    }
    // Result 0 is a login. Results 1 to 10 drop the link and pass the code on unchanged. Above 10
    // the result is only logged and the link stays up.
    if (result == 0) {
        // The user id names the user's download folder: it must be a plain token.
        if (f.size() < 12 || !isPlainToken(f.at(1))) {
            emit disconnectFromServer();
            emit signalConnectResult(6);
            qWarning() << "the login reply is incomplete or its userId is not a plain id! msg:"
                       << shown << "fields:" << f.size();
            return;
        }
        // Reply layout: 1 user id, 2 name, 4 and 5 media host and port, 7 account flag, 8 and 9
        // rtc host and port, 10 account id. Fields 13 to 15 are optional.
        g_userId = f.at(1);
        g_userName = f.at(2);
        g_mediaHost = f.at(4);
        g_mediaPort = f.at(5).toUShort();
        // The user type changes only when field 7 is 0; any other value leaves it as it was.
        if (f.at(7).toInt() == 0)
            g_userType = GlobalEnum::AccountUser;
        g_rtcHost = f.at(8);
        g_rtcPort = f.at(9).toUShort();
        g_accountId = f.at(10);
        if (f.size() > 13)
            g_loginSignId = f.at(13);
        if (f.size() > 14) {
            // Only the exact text "true" sets the flag.
            g_needBind = f.at(14) == QLatin1String("true");
            qDebug() << "globalNeedBind =" << g_needBind;
        }
        if (f.size() > 15)
            g_userPhone = f.at(15);
        emit signalConnectResult(0);
        // Beats start only after a login, and the beat clock restarts so that elapsed time counts
        // from the login.
        emit heartTimerStart(heartBeatMs);
        restartBeatClock();
        qDebug() << "the user is online! userId:" << g_userId;
    } else if (result <= 10) {
        emit disconnectFromServer();
        emit signalConnectResult(result);
    } else {
        qWarning() << "the msgType unknown error! msg:" << shown << "msgType:" << result;
    }
}

// ---------------------------------------------------------------------------------------------
// Heartbeat

void SocketClientManager::restartBeatClock()
{
    m_beatClockStart = m_now();
}

int SocketClientManager::beatClockElapsed() const
{
    // Clamped to int. Example: a gap of 3000000000 ms reports 2147483647.
    return int(qMin<qint64>(m_now() - m_beatClockStart, std::numeric_limits<int>::max()));
}

void SocketClientManager::sendHeartBeatIn(bool ok)
{
    // A beat report queued before the give-up: the link it judged is gone already.
    if (m_beatGivenUp) {
        qDebug() << "late beat after the give-up ignored! ok:" << ok;
        return;
    }
    const int m = m_missedBeats;
    // The count here is the misses before this beat. The link gives up at 15 or more, or at 5 or
    // more when ok is false. Example: 5 misses with ok false gives up; 5 misses with ok true goes
    // on to 6 and reports qualityVeryPoor.
    if (m >= 15 || (!ok && m >= 5)) {
        qDebug() << "ok:" << ok << "missed:" << m << "elapsed:" << m_elapsed;
        m_beatGivenUp = true;
        emit heartTimerStop();
        // The link is dead: close it so that it counts as lost and a new login may start.
        m_connected = false;
        emit abortConnectionOut();
        emit signalSocketTimeout(true, qualityDropped);
        emit signalSocketElapsed(m_elapsed);
        return;
    }
    // The first beat after a reset with ok true restarts the clock and reports qualityNormal. A
    // failed first beat counts as qualityPoor. Counts 2 to 4 give qualityPoor, 5 to 9
    // qualityVeryPoor, and 10 or more qualityMayDrop.
    const int n = ++m_missedBeats;
    QString text;
    if (n == 1 && ok) {
        restartBeatClock();
        text = qualityNormal;
    } else {
        // Elapsed time runs from the last clock restart: the login or the last good first beat.
        m_elapsed = beatClockElapsed();
        if (n <= 4) {
            text = qualityPoor;
        } else if (n <= 9) {
            text = qualityVeryPoor;
        } else {
            qDebug() << "May disconnect:" << ok << n << m_elapsed;
            text = qualityMayDrop;
        }
    }
    emit signalSocketTimeout(false, text);
    emit signalSocketElapsed(m_elapsed);
}

void SocketClientManager::recvBeatRSP(const QString &message)
{
    const QStringList f = message.split(QLatin1Char('\t'));
    if (f.size() < 3) {
        qWarning() << "the msgListSize < 3 error! msg:" << message;
        return;
    }
    // A beat reply for another user id is dropped.
    if (f.at(1) != g_userId) {
        qWarning() << "the recvUserId != currentUserId error! msg:" << message;
        return;
    }
    bool ok = false;
    const uint kind = f.at(2).toUInt(&ok, 10);
    if (!ok) {
        qWarning() << "the toUInt error! msg:" << message;
        return;
    }
    // Kind 0 is taken silently. Kind 1 clears the misses and records the elapsed time without
    // restarting the clock.
    if (kind == 0)
        return;
    if (kind == 1) {
        m_missedBeats = 0;
        m_elapsed = beatClockElapsed();
        return;
    }
    qWarning() << "the msgType unknown error! msg:" << message << "msgType:" << kind;
}

// ---------------------------------------------------------------------------------------------
// Replies

void SocketClientManager::recvCreateClass(const QString &message)
{
    const QStringList f = message.split(QLatin1Char('\t'));
    if (f.size() < 2) {
        qWarning() << "the msgListSize < 2 error! msg:" << message << "msgListSize:" << f.size();
        return;
    }
    // Only a reply of exactly three fields with status "0" counts; field 2 is passed on.
    if (f.size() == 3 && f.at(1) == QLatin1String("0")) {
        emit signalCreateClassOK(f.at(2));
        return;
    }
    qWarning() << "the msgType unknown error! msg:" << message;
}

void SocketClientManager::recvEnterClass(const QString &message)
{
    const QStringList f = message.split(QLatin1Char('\t'));
    if (f.size() < 2) {
        qWarning() << "the msgType unknown error! msg:" << message;
        return;
    }
    // Status "0" means the join succeeded; any other status reports failure.
    if (f.at(1) == QLatin1String("0")) {
        // First the address line: what the join starts may wait on the user (a message box).
        sendPushStreamAddress();
        emit signalEnterClass(true);
    } else {
        emit signalEnterClass(false);
    }
}

void SocketClientManager::recvClassTable(const QString &message)
{
    // The class table reply is only logged.
    Q_UNUSED(message)
    LOG_ENTRY(Debug);
}

void SocketClientManager::recvStartClass(const QString &message)
{
    qDebug() << "msg:" << message;
    const QStringList f = message.split(QLatin1Char('\t'));
    // Four fields carry a record file result: text from field 3 and a code from field 2, where a
    // non-number becomes 0. Five fields carry a start or end notice with the record id in field 4.
    if (f.size() == 4) {
        emit signalRecordFileResult(f.at(3), f.at(2).toInt());
        return;
    }
    if (f.size() != 5) {
        qWarning() << "the msgListSize unknown error! ";
        return;
    }
    if (f.at(4).isEmpty()) {
        qWarning() << "classesId is empty!";
        return;
    }
    if (!isPlainToken(f.at(4))) {
        qWarning() << "classesId is not a plain id!";
        return;
    }
    // The record id is taken only from a start or end notice, never from an unknown one.
    const bool start = f.at(2) == QLatin1String("0");
    if (!start && f.at(2) != QLatin1String("1")) {
        qWarning() << "the msgType unknown error! ";
        return;
    }
    // sendEndClass sends this value later.
    g_recordId = f.at(4);
    if (start)
        emit signalStartClass(f.at(3));
    else
        emit signalEndClass();
}

void SocketClientManager::recvQuestion(const QString &message)
{
    const QStringList f = message.split(QLatin1Char('\t'));
    // Three fields carry a question id. It is kept in m_questionId and appended to each later
    // sendQuestionPerson line.
    if (f.size() == 3) {
        m_questionId = f.at(2);
        emit signalRecvQuestionID(m_questionId);
        return;
    }
    if (f.size() == 7 || f.size() == 8) {
        if (f.at(2) != QLatin1String("1")) {
            qWarning() << "the msgType unknown error! msg:" << message << "msgType:" << f.at(2);
            return;
        }
        // Example: with 8 fields "9,a,1,b,x,c,y,d" (tab-separated) the summary is "a,b,c,d";
        // fields 2, 4 and 6 are left out. With 7 fields it is "a,b,c".
        const QString summary = f.size() == 8
            ? QStringLiteral("%1,%2,%3,%4").arg(f.at(1), f.at(3), f.at(5), f.at(7))
            : QStringLiteral("%1,%2,%3").arg(f.at(1), f.at(3), f.at(5));
        emit signalShowAnswerInfo(summary);
        return;
    }
    qWarning() << "the msgListSize unknown error! msg:" << message << "msgListSize:" << f.size();
}

void SocketClientManager::recvStreamIdResult(const QString &message)
{
    qDebug() << "msg:" << message;
    const QStringList f = message.split(QLatin1Char('\t'));
    // Four fields: sign 1 adds id field 1 with value field 2, and sign 2 deletes id field 1. Three
    // fields with sign 3 carry the whole table as a JSON array.
    if (f.size() == 4) {
        if (f.at(3) == QLatin1String("1"))
            emit readAddStreamId(f.at(1), f.at(2));
        else if (f.at(3) == QLatin1String("2"))
            emit readDelStreamId(f.at(1));
        else
            qWarning() << "the sign type unknwon error! sign:" << f.at(3);
        return;
    }
    if (f.size() == 3) {
        if (f.at(2) != QLatin1String("3")) {
            qWarning() << "the sign type unknwon error! sign:" << f.at(2);
            return;
        }
        QList<QVariantMap> list;
        // Bad JSON or an empty array emits nothing. Only the first object's keys are used, with
        // each value turned into text.
        if (!jsonToList(f.at(1), list) || list.isEmpty())
            return;
        QHash<QString, QString> ids;
        const QVariantMap &first = list.first();
        for (auto it = first.constBegin(); it != first.constEnd(); ++it)
            ids.insert(it.key(), it.value().toString());
        emit readAllStreamId(ids);
        return;
    }
    qWarning() << "the msgList size unknown error! msg:" << message;
}

void SocketClientManager::recvIntegralResult(const QString &message)
{
    const QStringList f = message.split(QLatin1Char('\t'));
    // Field 1 is passed on as text.
    if (f.size() >= 2)
        emit signalIntegralResult(f.at(1));
    else
        qWarning() << "the msgList size unknown error! msg:" << message;
}

void SocketClientManager::recvClassRequest(const QString &message)
{
    const QStringList f = message.split(QLatin1Char('\t'));
    // Each failure reports false. On success the list goes out with field 1, and true follows it.
    if (f.size() < 3) {
        emit signalCourseInfoResult(false);
        qWarning() << "the msgListSize < 3 error! ";
        return;
    }
    QList<QVariantMap> objects;
    if (!jsonToList(f.at(2), objects)) {
        emit signalCourseInfoResult(false);
        return;
    }
    QList<GroupInfo> list;
    for (const QVariantMap &o : qAsConst(objects)) {
        GroupInfo g;
        // The id is read as a number and written back as decimal text: 42 gives "42", and
        // non-numeric text gives "0". A missing id keeps the default.
        const auto id = o.constFind(QStringLiteral("id"));
        if (id != o.constEnd())
            g.setId(QString::number(id->toInt()));
        setFrom(o, "title", g, &GroupInfo::setTitle);
        setFrom(o, "beginTime", g, &GroupInfo::setBeginTime);
        setFrom(o, "endTime", g, &GroupInfo::setEndTime);
        setFrom(o, "actualTime", g, &GroupInfo::setActualTime);
        setFrom(o, "grade", g, &GroupInfo::setGrade);
        setFrom(o, "gradeName", g, &GroupInfo::setGradeName);
        setFrom(o, "tClass", g, &GroupInfo::setTClass);
        setFrom(o, "className", g, &GroupInfo::setClassName);
        setFrom(o, "subject", g, &GroupInfo::setSubject);
        setFrom(o, "subjectName", g, &GroupInfo::setSubjectName);
        setFrom(o, "teacherId", g, &GroupInfo::setTeacherId);
        setFrom(o, "teacherName", g, &GroupInfo::setTeacherName);
        setFrom(o, "parentTitle", g, &GroupInfo::setParentTitle);
        setFrom(o, "parentId", g, &GroupInfo::setParentId);
        setFrom(o, "viewingTimes", g, &GroupInfo::setViewingTimes);
        setFrom(o, "sort", g, &GroupInfo::setSort);
        setFrom(o, "classState", g, &GroupInfo::setClassState);
        setFrom(o, "lessonType", g, &GroupInfo::setLessonType);
        setFrom(o, "isCompere", g, &GroupInfo::setCompere);
        setFrom(o, "isCanSit", g, &GroupInfo::setCanSit);
        list.append(g);
    }
    emit signalRecvCourseInfo(list, f.at(1));
    emit signalCourseInfoResult(true);
}

void SocketClientManager::recvSubjectRequest(const QString &message)
{
    const QStringList f = message.split(QLatin1Char('\t'));
    if (f.size() < 2) {
        qWarning() << "the msgListSize < 2 error! ";
        return;
    }
    QList<QVariantMap> objects;
    if (!jsonToList(f.at(1), objects))
        return;
    QList<GroupInfo> list;
    for (const QVariantMap &o : qAsConst(objects)) {
        GroupInfo g;
        setFrom(o, "id", g, &GroupInfo::setId);
        // classCode is stored as TClass. classType is stored twice: as the class type and as the
        // integer lesson type.
        setFrom(o, "classCode", g, &GroupInfo::setTClass);
        setFrom(o, "className", g, &GroupInfo::setClassName);
        setFrom(o, "gradeType", g, &GroupInfo::setGradeType);
        setFrom(o, "schoolType", g, &GroupInfo::setSchoolType);
        setFrom(o, "subjectType", g, &GroupInfo::setSubjectType);
        setFrom(o, "classType", g, &GroupInfo::setClassType);
        const auto type = o.constFind(QStringLiteral("classType"));
        if (type != o.constEnd())
            g.setLessonType(type->toInt());
        list.append(g);
    }
    emit signalRecvSubjectInfo(list);
}

void SocketClientManager::recvQuitRequest(const QString &message)
{
    const QStringList f = message.split(QLatin1Char('\t'));
    if (f.size() < 2) {
        qWarning() << "the msgType unknown error! ";
        return;
    }
    // "1" reports true; any other text reports false.
    emit signalQuitClass(f.at(1) == QLatin1String("1"));
}

void SocketClientManager::recvAliyunAddress(const QString &message)
{
    const QStringList f = message.split(QLatin1Char('\t'));
    if (f.size() != 4) {
        qWarning() << "the msgType unknown error! ";
        return;
    }
    // QVariant turns a string into false only when it is empty, "0" or "false" in any case.
    if (QVariant(f.at(3)).toBool()) {
        qDebug() << "start share";
        // The URL is stored before the signal, so handlers can read it from g_shareRtmpUrl.
        g_shareRtmpUrl = f.at(2);
        emit signalAliyunShare();
    } else {
        qDebug() << "push no effect";
    }
}

void SocketClientManager::recvTeacherAssistantRequest(const QString &message)
{
    const QStringList f = message.split(QLatin1Char('\t'));
    if (f.size() < 5) {
        qWarning() << "the msgType unknown error! ";
        return;
    }
    // Layout: field 1 "1" marks a personal command, field 3 is the argument, field 4 the command;
    // commands 0 to 4 are handled and others ignored.
    const bool personal = f.at(1) == QLatin1String("1");
    const QString &command = f.at(4);
    const QString &argument = f.at(3);
    if (command == QLatin1String("0")) {
        // Lock screen and roll call need at least four '$'-separated parts and pass on the first:
        // "A$B$C$D" gives "A". A shorter argument is dropped, with a warning only for a class-wide
        // lock.
        const QStringList parts = argument.split(QLatin1Char('$'));
        if (parts.size() >= 4)
            emit signalClassLockScreen(parts.at(0));
        else if (!personal)
            qWarning() << "data is error!";
    } else if (command == QLatin1String("1")) {
        if (personal)
            emit signalPersonalQuit(argument);
        else
            emit signalClassQuit(argument);
    } else if (command == QLatin1String("2")) {
        const QStringList parts = argument.split(QLatin1Char('$'));
        if (parts.size() >= 4)
            emit signalClassCallRoll(parts.at(0));
    } else if (command == QLatin1String("3")) {
        emit signalClassClearScreen();
    } else if (command == QLatin1String("4")) {
        emit signalForceClassEnd();
    }
}

// Appends to out without clearing it. An element that is not an object becomes an empty map, and
// an empty array returns true with nothing added.
bool SocketClientManager::jsonToList(const QString &text, QList<QVariantMap> &out)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        qWarning() << "the json analysisError! jsonError:" << error.error;
        return false;
    }
    if (!doc.isArray()) {
        qWarning() << "the json is not array error! jsonError:" << error.error;
        return false;
    }
    const QJsonArray array = doc.array();
    for (const QJsonValue &element : array)
        out.append(element.toObject().toVariantMap());
    return true;
}

// ---------------------------------------------------------------------------------------------
// Senders

bool SocketClientManager::checkConnected() const
{
    if (!m_connected)
        qWarning() << "the socket is disconnect! ";
    return m_connected;
}

bool SocketClientManager::sendIfConnected(const char *sender, const QString &lineTemplate,
                                          const QStringList &values)
{
    // Nothing goes out while the link is down.
    return checkConnected() && sendLine(sender, lineTemplate, values);
}

bool SocketClientManager::checkTeacher(const QString &detail) const
{
    // Both conditions are needed; either one failing logs the detail and the user type.
    if (m_connected && m_userType == GlobalEnum::Teacher)
        return true;
    qWarning().noquote() << "the socket is disconnect or userType != Teacher! " + detail
                         << "userType:" << int(m_userType);
    return false;
}

bool SocketClientManager::sendLine(const char *sender, const QString &lineTemplate,
                                   const QStringList &values, const QStringList &secretNames)
{
    // A value holding a tab, CR or LF rejects the whole line. The log names the field by its
    // secretNames entry or by its "%n" position, never by the value. Example: a bad password at
    // index 1 logs "password"; a bad unnamed value at index 0 logs "%1".
    for (int i = 0; i < values.size(); ++i) {
        if (!breaksLine(values.at(i)))
            continue;
        const QString name = secretNames.value(i);
        qWarning() << "the value holds TAB, CR or LF, line refused! sender:" << sender
                   << "field:" << (name.isEmpty() ? QStringLiteral("%%1").arg(i + 1) : name);
        return false;
    }
    // True means the line was handed to the socket thread, not that it was written;
    // waitLinesWritten confirms the write.
    emit sendMessageOut(fillTemplate(lineTemplate, values).toUtf8());
    return true;
}

bool SocketClientManager::sendConnectMessage()
{
    LOG_ENTRY(Debug) << "account:" << m_account;
    if (!checkConnected())
        return false;
    QString type;
    // User type codes on the wire: "0" for a teacher, "1" for a student; any other type refuses
    // the login.
    if (m_userType == GlobalEnum::Teacher)
        type = QStringLiteral("0");
    else if (m_userType == GlobalEnum::Student)
        type = QStringLiteral("1");
    else {
        qWarning() << "the userType unknown error! " << int(m_userType);
        return false;
    }
    const bool sent = sendLine("sendConnectMessage", QStringLiteral("0\t%1\t%2\t%3\n"),
                               {m_account, m_password, type},
                               {QString(), QStringLiteral("password"), QString()});
    // The password is cleared after this one attempt, whether the line went out or was refused.
    m_password.clear();
    return sent;
}

bool SocketClientManager::sendLogout()
{
    LOG_ENTRY(Debug);
    if (!checkConnected())
        return false;
    // The logout line carries g_loginPassword and the numeric user type.
    if (!sendLine("sendLogout", QStringLiteral("0\t%1\t%2\t%3\t1\n"),
                  {g_userId, g_loginPassword, QString::number(int(m_userType))},
                  {QString(), QStringLiteral("password"), QString()}))
        return false;
    // The disconnect goes out only after the logout line has been handed over, so the line comes
    // first.
    emit disconnectFromServer();
    return true;
}

bool SocketClientManager::sendJoinGroupRequest()
{
    LOG_ENTRY(Debug);
    return sendIfConnected("sendJoinGroupRequest", QStringLiteral("6\t%1\t%2\t%3\t%4\t%5\t%6\n"),
                    {g_userId, g_classId, g_classTitle, QString::number(g_classType), g_groupId,
                     g_lessonTitle});
}

bool SocketClientManager::sendQuit()
{
    LOG_ENTRY(Debug);
    return sendIfConnected("sendQuit", QStringLiteral("25\t%1\n"), {g_userId});
}

bool SocketClientManager::sendUserRequest()
{
    LOG_ENTRY(Debug);
    return sendIfConnected("sendUserRequest", QStringLiteral("3\t%1\n"), {g_userId});
}

bool SocketClientManager::sendFileList()
{
    LOG_ENTRY(Debug);
    return sendIfConnected("sendFileList", QStringLiteral("4\t%1\t2\n"), {g_userId});
}

bool SocketClientManager::sendWebFile(const QString &fileId)
{
    LOG_ENTRY(Debug) << "fid:" << fileId;
    if (!m_connected) {
        qWarning() << "the socket is disconnect! fid:" << fileId;
        return false;
    }
    // The connection check is written out here so the file id appears in the log.
    return sendLine("sendWebFile", QStringLiteral("4\t%1\t1\t%2\t1\n"), {g_userId, fileId});
}

bool SocketClientManager::sendTFile(const QString &fileId, const QString &targetType,
                                    const QString &targetId)
{
    LOG_ENTRY(Debug) << "fid:" << fileId << "targetType:" << targetType << "targetId:" << targetId;
    // File sending to a target is for teachers only.
    if (!m_connected || m_userType != GlobalEnum::Teacher) {
        qWarning() << "the socket is disconnect or userType != Teacher! fid:" << fileId
                   << "targetType:" << targetType << "targetId:" << targetId
                   << "userType:" << int(m_userType);
        return false;
    }
    return sendLine("sendTFile", QStringLiteral("4\t%1\t3\t%2\t1\t%3\t%4\n"),
                    {g_userId, fileId, targetType, targetId});
}

bool SocketClientManager::sendDeleteFile(const QString &fileId, const QString &fileType)
{
    LOG_ENTRY(Debug) << "fid:" << fileId << "fileType:" << fileType;
    if (!m_connected) {
        qWarning() << "the socket is disconnect! fid:fid:" << fileId;
        return false;
    }
    return sendLine("sendDeleteFile", QStringLiteral("4\t%1\t5\t%2\t%3\n"),
                    {g_userId, fileId, fileType});
}

bool SocketClientManager::sendClassRtmp(const QString &pushStreamId)
{
    LOG_ENTRY(Debug) << "pushStreamId:" << pushStreamId;
    if (!checkTeacher(QStringLiteral("pushStreamId:") + pushStreamId))
        return false;
    // Class lines use type 8. Sub-type 0 with a trailing 0 here and a trailing 1 in sendStartClass
    // tells them apart. sendEndClass uses sub-type 1 with the record id from the last notice.
    return sendLine("sendClassRtmp", QStringLiteral("8\t%1\t0\t%2\t%3\t%4\t0\n"),
                    {g_userId, g_classId, pushStreamId, g_groupId});
}

bool SocketClientManager::sendStartClass(const QString &pushStreamId, const QString &type)
{
    LOG_ENTRY(Debug) << "pushStreamId:" << pushStreamId << "type:" << type;
    if (!checkTeacher(QStringLiteral("pushStreamId:") + pushStreamId))
        return false;
    return sendLine("sendStartClass", QStringLiteral("8\t%1\t0\t%2\t%3\t%4\t1\n"),
                    {g_userId, g_classId, pushStreamId, type});
}

bool SocketClientManager::sendEndClass(const QString &pushStreamId)
{
    LOG_ENTRY(Debug) << "pushStreamId:" << pushStreamId;
    if (!checkTeacher(QStringLiteral("pushStreamId:") + pushStreamId))
        return false;
    return sendLine("sendEndClass", QStringLiteral("8\t%1\t1\t%2\t%3\t%4\n"),
                    {g_userId, g_classId, pushStreamId, g_recordId});
}

bool SocketClientManager::sendFinishUploadRecord(const QString &a, const QString &b, int n)
{
    LOG_ENTRY(Debug) << a << b << n;
    // The two texts and the number are sent as given, after the user id.
    return sendLine("sendFinishUploadRecord", QStringLiteral("8\t%1\t%2\t%3\t%4\n"),
                    {g_userId, a, b, QString::number(n)});
}

bool SocketClientManager::sendQuestion(const QString &json)
{
    LOG_ENTRY(Debug) << "json:" << json;
    if (!checkTeacher(QStringLiteral("json:") + json))
        return false;
    // A question needs a non-empty g_pushStreamId; the JSON is wrapped in brackets on the wire.
    if (g_pushStreamId.isEmpty()) {
        qWarning() << "error 0";
        return false;
    }
    return sendLine("sendQuestion", QStringLiteral("9\t%1\t0\t[%2]\t%3\n"),
                    {g_userId, json, g_pushStreamId});
}

bool SocketClientManager::sendQuestionPerson(const QString &targetId, const QString &json)
{
    LOG_ENTRY(Debug) << "targetId:" << targetId << "json:" << json;
    if (!checkTeacher(QStringLiteral("json:") + json))
        return false;
    if (g_pushStreamId.isEmpty()) {
        qWarning() << "error 0";
        return false;
    }
    // A personal question goes out as a type 11 forward, with the last received question id after
    // '$'.
    return sendLine("sendQuestionPerson", QStringLiteral("11\t1\t%1\t[%2]$%3\t12\n"),
                    {targetId, json, m_questionId});
}

bool SocketClientManager::sendServerForwardPersonal(const QString &targetId, const QString &data,
                                                    const QString &type)
{
    if (!m_connected) {
        qWarning() << "the socket is disconnect! targetId:" << targetId << "data:" << data
                   << "type:" << type;
        return false;
    }
    // The forward flag 1 targets a person; 0 in sendServerForwardSchoolClass targets the class
    // g_classId.
    return sendLine("sendServerForwardPersonal", QStringLiteral("11\t1\t%1\t%2\t%3\n"),
                    {targetId, data, type});
}

bool SocketClientManager::sendServerForwardSchoolClass(const QString &data, const QString &type)
{
    if (!m_connected) {
        qWarning() << "the socket is disconnect! data:" << data << "type:" << type;
        return false;
    }
    return sendLine("sendServerForwardSchoolClass", QStringLiteral("11\t0\t%1\t%2\t%3\n"),
                    {g_classId, data, type});
}

bool SocketClientManager::sendAddPushStreamIdToServer(const QString &streamId)
{
    LOG_ENTRY(Debug) << "streamId:" << streamId;
    return sendIfConnected("sendAddPushStreamIdToServer", QStringLiteral("18\t%1\t%2\t1\n"),
                    {g_userId, streamId});
}

bool SocketClientManager::sendRequestStreamIdToServer()
{
    LOG_ENTRY(Debug);
    // The stream id field is left empty for this request.
    return sendIfConnected("sendRequestStreamIdToServer", QStringLiteral("18\t%1\t\t3\n"), {g_userId});
}

bool SocketClientManager::sendClassRequest(const QString &key, int page)
{
    LOG_ENTRY(Debug) << "key:" << key << "page:" << page;
    return sendIfConnected("sendClassRequest", QStringLiteral("21\t%1\t%2\t%3\n"),
                    {g_userId, key, QString::number(page)});
}

bool SocketClientManager::sendSubjectRequest()
{
    LOG_ENTRY(Debug);
    return sendIfConnected("sendSubjectRequest", QStringLiteral("22\t%1\n"), {g_userId});
}

bool SocketClientManager::sendCreateClass(const QString &text)
{
    LOG_ENTRY(Debug) << "text:" << text;
    return sendIfConnected("sendCreateClass", QStringLiteral("26\t%1\t%2\n"), {g_userId, text});
}

bool SocketClientManager::sendVerifyRecordFile(const QString &a, const QString &b, const QString &c)
{
    LOG_ENTRY(Debug) << a << b << c;
    return sendLine("sendVerifyRecordFile", QStringLiteral("27\t%1\t%2\t%3\t%4\n"),
                    {g_userId, a, b, c});
}

bool SocketClientManager::sendPushStreamAddress()
{
    LOG_ENTRY(Debug);
    if (!checkTeacher(QString()))
        return false;
    // The line carries the class and g_pushStreamId, and only a teacher sends it.
    return sendLine("sendPushStreamAddress", QStringLiteral("30\t%1\t%2\t%3\n"),
                    {g_userId, g_classId, g_pushStreamId});
}

bool SocketClientManager::sendCreateTeachClass(const QString &text)
{
    const QString lineTemplate = QStringLiteral("6\t%1\t\t%2\t5\t\n");
    const QStringList values{g_userId, text};
    if (!sendLine("sendCreateTeachClass", lineTemplate, values))
        return false;
    // The filled line is logged only after it has been handed over.
    qDebug() << "sendCreateTeachClass:" << fillTemplate(lineTemplate, values);
    return true;
}
