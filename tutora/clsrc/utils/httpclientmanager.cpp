/*
 * Sends every web-API request and turns each one's end into exactly one reply signal. A send draws
 * a fresh 40-character id, starts a single-shot timer tagged with that id, and records the request
 * in pending. It then creates an HttpEngine on the network manager's thread, registers it in
 * HttpHash and starts it through signalStartRequest. Whichever comes first, the engine's queued
 * result or the timer, goes through recvHttpRequest: it removes the pending entry, releases the
 * timer and engine, and dispatches the body, or "error", by the URL's ending. Anything that
 * arrives after that is dropped.
 */
#include "utils/httpclientmanager.h"

#include "utils/globalvalues.h"
#include "utils/httphash.h"
#include "utils/logentry.h"
#include "utils/networkengine.h"
#include "utils/stringutil.h"

#include <QNetworkAccessManager>
#include <QThread>
#include <QTimer>

namespace {
// Sent as roleType and verificationType by the phone, verification-code and forgotten-password
// requests; these requests carry no session ids.
const QString kRoleType = QStringLiteral("21579");
const QString kVerificationType = QStringLiteral("10");
} // namespace

HttpClientManager::HttpClientManager(QObject *parent) : QObject(parent)
{
    // Runs at construction, so baseUrl takes the g_httpHost and g_httpPort of that moment; a later
    // change of those globals needs setDnsUrl.
    initial();
}

// Pending engines are released by the registry; the time-out timers are children.
HttpClientManager::~HttpClientManager()
{
    // The HttpHash destructor schedules deleteLater for every engine still registered.
    delete hash;
}

void HttpClientManager::initial()
{
    // Lets RequestStatus travel through the queued connection from the engine's thread to this
    // object.
    qRegisterMetaType<HttpEngine::RequestStatus>("HttpEngine::RequestStatus");
    // May be null; sendHttpRequest then ends each request through its time-out instead of sending
    // it.
    manager = g_networkEngine.getManager();
    hash = new HttpHash;
    // Passed with every login result on signalLoginResult; nothing shown here changes it.
    loginStatus = QStringLiteral("0");
    baseUrl = QStringLiteral("http://%1:%2").arg(g_httpHost, g_httpPort);
    LOG_ENTRY(Info) << "baseUrl:" << baseUrl;
}

void HttpClientManager::setDnsUrl(QString domain)
{
    // The domain replaces both host and port, so requests go to the scheme's default port unless
    // the domain text carries one.
    baseUrl = QStringLiteral("http://%1").arg(domain);
    LOG_ENTRY(Info) << "baseUrl:" << baseUrl;
}

void HttpClientManager::sendHttpRequest(const QString &url, const QHash<QString, QString> &params, int method)
{
    // Uses defaultTimeout, which is 30000 ms.
    sendHttpRequest(url, params, method, defaultTimeout);
}

void HttpClientManager::sendHttpRequest(const QString &url, const QHash<QString, QString> &params, int method,
                                        int timeout)
{
    QString id;
    // An id is unique only if it is in neither table. A request sent without a manager is in
    // pending but not in the registry, so both are checked.
    do {
        id = StringUtil::randomString(40, QString::fromLatin1(kRandomAlphabet));
    } while (hash->containsHttpNetWork(id) || pending.contains(id));

    // The timer is a child of this object, so it dies with the manager. Its "requestId" property
    // is how slotConnectTimeoutIn finds the request it belongs to.
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setProperty("requestId", id);
    connect(timer, &QTimer::timeout, this, &HttpClientManager::slotConnectTimeoutIn);
    pending.insert(id, Pending{url, timer});
    // lastId stands in for the sender when slotConnectTimeoutIn is called directly.
    lastId = id;
    lastUrl = url;

    if (!manager) {
        qWarning() << "the network manager is not set up! url:" << url;
        // A zero interval ends the request through the time-out path on the next event-loop turn,
        // so callers still get "error" later, never inside this call.
        timer->start(0);
        return;
    }
    // The engine has no parent and is moved to the manager's thread, so start and the reply
    // handling run there. The registry releases it.
    auto *engine = new HttpEngine(id, url, params, method, manager);
    engine->moveToThread(manager->thread());
    hash->insertHttpNetwork(id, engine);
    connect(engine, &HttpEngine::signalRequestResult, this, &HttpClientManager::recvHttpRequest,
            Qt::QueuedConnection);
    // The signal is connected only for this one emit, so it starts this engine alone.
    // Disconnecting keeps the next request's emit from reaching this engine again.
    const auto start = connect(this, &HttpClientManager::signalStartRequest, engine, &HttpEngine::start);
    emit signalStartRequest();
    disconnect(start);
    // The time-out counts from the hand-off, in milliseconds.
    timer->start(timeout);
}

void HttpClientManager::recvHttpRequest(const QString &id, const QString &url, const HttpEngine::RequestStatus status,
                                        const QString &body)
{
    // Each request reports once: a result after its time-out (or a second one) is dropped.
    auto it = pending.find(id);
    // The time-out or an earlier result has already ended this request.
    if (it == pending.end()) {
        qWarning() << "late http result dropped! url:" << url;
        return;
    }
    it->timer->stop();
    it->timer->deleteLater();
    pending.erase(it);
    // For a request sent without a manager, no engine is registered; deleteHttpNetWork only warns
    // and returns false.
    hash->deleteHttpNetWork(id);
    if (status == HttpEngine::Answered) {
        dispatch(url, body);
        return;
    }
    // A failure reaches its receivers as a time-out does, so each of them says it the same way.
    qWarning() << "http error!" << url << "status:" << status;
    // Aborted and NetworkError both end here.
    dispatch(url, QStringLiteral("error"));
}

void HttpClientManager::slotConnectTimeoutIn()
{
    // The sender is the request's own timer. Without a sender, the most recent request is assumed.
    const QString id = sender() ? sender()->property("requestId").toString() : lastId;
    const auto it = pending.constFind(id);
    if (it == pending.constEnd())
        return;
    const QString url = it->url;  // a copy: the entry goes before the signal is sent
    qWarning() << "httpRequest timeout!" << url;
    // Reuses the result path, so the entry, timer and engine are released the same way and
    // receivers get "error". The Answered status only routes the given "error" body to dispatch.
    recvHttpRequest(id, url, HttpEngine::Answered, QStringLiteral("error"));
}

void HttpClientManager::dispatch(const QString &url, const QString &body)
{
    // The first suffix that matches wins. For example, ".../personalInfo/getPostVerificationCode"
    // emits signalVerification. A URL with no known ending is only logged, so its caller never
    // hears back.
    if (url.endsWith(QLatin1String("lessonList")))
        emit signalReviewLessonProtocol(body);
    else if (url.endsWith(QLatin1String("courseReview")))
        emit signalReviewCourseProtocol(body);
    else if (url.endsWith(QLatin1String("delVideo")))
        emit signalReviewDeleteProtocol(body);
    else if (url.endsWith(QLatin1String("exportCfxyStatistics")) || url.endsWith(QLatin1String("exportStatistics")))
        emit signalExportTable(body);
    else if (url.endsWith(QLatin1String("httpGetCourseUserList")))
        emit signalReviewUserList(body);
    else if (url.endsWith(QLatin1String("getVideoUrl")))
        emit signalGetVideoList(body);
    else if (url.endsWith(QLatin1String("getSchoolNameByDomainName")))
        emit signalGetProvider(body);
    else if (url.endsWith(QLatin1String("httpUserLogin")))
        emit signalLoginResult(body, loginStatus);
    else if (url.endsWith(QLatin1String("httpGetAttendCourseList")))
        emit signalCourseList(body);
    else if (url.endsWith(QLatin1String("httpElapsed")))
        emit signalHttpElapsed(body);
    else if (url.endsWith(QLatin1String("getUserInfo")))
        emit signalGetPersonalData(body);
    else if (url.endsWith(QLatin1String("httpModifyNewPassByOldPass")))
        emit signalSavePersonalData(body);
    else if (url.endsWith(QLatin1String("httpVerificationMobilePhone")))
        emit signalVerificationMobile(body);
    else if (url.endsWith(QLatin1String("httpForgetModifyUserPassWord")))
        emit signalModifyUserPassWord(body);
    else if (url.endsWith(QLatin1String("personalInfo/getPostVerificationCode")))
        emit signalVerification(body);
    else if (url.endsWith(QLatin1String("personalInfo/checkPostVerificationCode")))
        emit signalVerificationResult(body);
    else
        qWarning() << "unknow url" << url << body;
}

void HttpClientManager::sendCourseReview(const QString &lessonType, int pageIndex)
{
    LOG_ENTRY(Info) << "lessonType:" << lessonType << "pageIndex:" << pageIndex;
    const QHash<QString, QString> params = {{"lessonType", lessonType},
                                            {"pageIndex", QString::number(pageIndex)},
                                            {"loginSignId", g_loginSignId},
                                            {"userId", g_userId}};
    // Method 0 is a form POST.
    sendHttpRequest(QStringLiteral("%1/mobile/courseReview").arg(baseUrl), params, 0);
}

void HttpClientManager::sendLessonList(const QString &id, const QString &lessonType, const QString &status,
                                       const QString &isParent, int pageIndex, int countIndex, QString sortByTimes)
{
    LOG_ENTRY(Info) << "id:" << id << "lessonType:" << lessonType << "status:" << status << "pageIndex:" << pageIndex;
    const QHash<QString, QString> params = {{"id", id},
                                            {"lessonType", lessonType},
                                            {"status", status},
                                            {"isParent", isParent},
                                            {"loginSignId", g_loginSignId},
                                            {"userId", g_userId},
                                            {"pageIndex", QString::number(pageIndex)},
                                            {"countIndex", QString::number(countIndex)},
                                            {"sortByTimes", sortByTimes}};
    sendHttpRequest(QStringLiteral("%1/mobile/lessonList").arg(baseUrl), params, 0);
}

void HttpClientManager::sendDeleteVideo(const QString &videoId)
{
    LOG_ENTRY(Info) << "videoId:" << videoId;
    const QHash<QString, QString> params = {{"videoId", videoId}, {"loginSignId", g_loginSignId}, {"userId", g_userId}};
    sendHttpRequest(QStringLiteral("%1/mobile/delVideo").arg(baseUrl), params, 0);
}

void HttpClientManager::sendGetVideoUrl(const QString &videoId, const QString &userId, const QString &loginSignId)
{
    LOG_ENTRY(Info) << "videoId:" << videoId;
    const QHash<QString, QString> params = {{"videoId", videoId}, {"userId", userId}, {"loginSignId", loginSignId}};
    sendHttpRequest(QStringLiteral("%1/lesson/review/getVideoUrl").arg(baseUrl), params, 0);
}

// For example, info "1\t5\t9" sends lessonType 1, parentId 5 and id 9, with videoId empty.
void HttpClientManager::sendDataExportRequest(int exportType, QString info)
{
    LOG_ENTRY(Info) << "exportType:" << exportType;
    // A shorter info text sends its missing parts empty.
    const QStringList parts = info.split(QLatin1Char('\t'));
    const QHash<QString, QString> params = {{"userId", g_userId},
                                            {"lessonType", parts.value(0)},
                                            {"loginSignId", g_loginSignId},
                                            {"videoId", parts.value(3)},
                                            {"id", parts.value(2)},
                                            {"parentId", parts.value(1)},
                                            {"exportType", QString::number(exportType)}};
    // exportType 2 uses the exportCfxyStatistics path and any other value uses exportStatistics;
    // both answers arrive on signalExportTable.
    const QString path = exportType == 2 ? QStringLiteral("%1/mobile/exportCfxyStatistics")
                                         : QStringLiteral("%1/mobile/exportStatistics");
    sendHttpRequest(path.arg(baseUrl), params, 0);
}

void HttpClientManager::sendRequestUserList(const QString &userId, const QString &courseId, const QString &lessonType)
{
    const QHash<QString, QString> params = {{"userId", userId},
                                            {"courseId", courseId},
                                            {"loginSignId", g_loginSignId},
                                            {"lessonType", lessonType}};
    // Logged after the request is already sent.
    sendHttpRequest(QStringLiteral("%1/mobile/httpGetCourseUserList").arg(baseUrl), params, 0);
    LOG_ENTRY(Info) << "userId:" << userId << "courseId:" << courseId << "lessonType:" << lessonType;
}

void HttpClientManager::sendGetProviderRequest(const QString &domain)
{
    LOG_ENTRY(Info) << "domain:" << domain;
    // ":8766" is appended to baseUrl, so the port is right only when baseUrl has none, as after
    // setDnsUrl. The request uses providerTimeout, 5000 ms, rather than the default.
    sendHttpRequest(QStringLiteral("%1:8766/mobile/getSchoolNameByDomainName").arg(baseUrl), {{"doMainName", domain}},
                    0, providerTimeout);
}

void HttpClientManager::sendSavePersonalData(const QString &oldPassWord, const QString &newPassWord)
{
    LOG_ENTRY(Info);
    // Sends both passwords with the account and session ids; the answer arrives on
    // signalSavePersonalData.
    const QHash<QString, QString> params = {{"accountId", g_accountId},
                                            {"loginSignId", g_loginSignId},
                                            {"userId", g_userId},
                                            {"oldPassWord", oldPassWord},
                                            {"newPassWord", newPassWord}};
    sendHttpRequest(QStringLiteral("%1/mobile/httpModifyNewPassByOldPass").arg(baseUrl), params, 0);
}

void HttpClientManager::sendVerificationMobile(const QString &userCode)
{
    LOG_ENTRY(Info) << "userCode:" << userCode;
    sendHttpRequest(QStringLiteral("%1/mobile/httpVerificationMobilePhone").arg(baseUrl),
                    {{"userCode", userCode}, {"roleType", kRoleType}}, 0);
}

void HttpClientManager::sendGetVerificationCode(const QString &mobilePhone)
{
    LOG_ENTRY(Info);
    sendHttpRequest(QStringLiteral("%1/personalInfo/getPostVerificationCode").arg(baseUrl),
                    {{"mobilePhone", mobilePhone}, {"roleType", kRoleType}, {"verificationType", kVerificationType}},
                    0);
}

void HttpClientManager::sendCheckVerificationCode(const QString &mobilePhone, const QString &verificationCode)
{
    LOG_ENTRY(Info);
    sendHttpRequest(QStringLiteral("%1/personalInfo/checkPostVerificationCode").arg(baseUrl),
                    {{"mobilePhone", mobilePhone},
                     {"roleType", kRoleType},
                     {"verificationType", kVerificationType},
                     {"verificationCode", verificationCode}},
                    0);
}

void HttpClientManager::sendModifyUserPassWord(const QString &userCode, const QString &vCode, const QString &passWord)
{
    LOG_ENTRY(Info);
    sendHttpRequest(QStringLiteral("%1/mobile/httpForgetModifyUserPassWord").arg(baseUrl),
                    {{"userCode", userCode}, {"roleType", kRoleType}, {"vCode", vCode}, {"passWord", passWord}}, 0);
}
