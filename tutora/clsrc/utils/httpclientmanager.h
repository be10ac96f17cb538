#pragma once

#include "utils/httpengine.h"

#include <QHash>
#include <QObject>
#include <QString>

class HttpHash;
class QNetworkAccessManager;
class QTimer;

// The one web-API client (g_httpClientManager, on the GUI thread). Each request gets a random id,
// runs in an HttpEngine on the "Network Engine" thread and has its own time-out; its answer, or
// "error" when it fails (at once) or the time-out comes first, is emitted once on the reply
// signal chosen by the ending of its URL.
class HttpClientManager final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HttpClientManager)

public:
    static constexpr int defaultTimeout = 30000;
    static constexpr int providerTimeout = 5000;

    explicit HttpClientManager(QObject *parent = nullptr);
    ~HttpClientManager() override;

    void initial();
    QString getBaseUrl() const { return baseUrl; }

    void sendHttpRequest(const QString &url, const QHash<QString, QString> &params, int method);
    void sendHttpRequest(const QString &url, const QHash<QString, QString> &params, int method, int timeout);

    // Web-API requests; each reply arrives on the signal named with it.
    void sendCourseReview(const QString &lessonType, int pageIndex);
    void sendLessonList(const QString &id, const QString &lessonType, const QString &status, const QString &isParent,
                        int pageIndex, int countIndex, QString sortByTimes);
    void sendDeleteVideo(const QString &videoId);
    void sendGetVideoUrl(const QString &videoId, const QString &userId, const QString &loginSignId);
    void sendRequestUserList(const QString &userId, const QString &courseId, const QString &lessonType);
    void sendGetProviderRequest(const QString &domain);
    void sendSavePersonalData(const QString &oldPassWord, const QString &newPassWord);
    void sendVerificationMobile(const QString &userCode);
    void sendGetVerificationCode(const QString &mobilePhone);
    void sendCheckVerificationCode(const QString &mobilePhone, const QString &verificationCode);
    void sendModifyUserPassWord(const QString &userCode, const QString &vCode, const QString &passWord);

public slots:
    void setDnsUrl(QString domain);
    // info: lesson type, parent id, id and video id, separated by TAB.
    void sendDataExportRequest(int exportType, QString info);
    void recvHttpRequest(const QString &id, const QString &url, const HttpEngine::RequestStatus status,
                         const QString &body);
    // A request's own timer fired (the sender).
    void slotConnectTimeoutIn();

signals:
    void signalStartRequest();

    void signalReviewLessonProtocol(QString body);
    void signalReviewCourseProtocol(QString body);
    void signalReviewDeleteProtocol(QString body);
    void signalExportTable(QString body);
    void signalReviewUserList(QString body);
    void signalGetVideoList(QString body);
    void signalGetProvider(QString body);
    void signalLoginResult(QString body, QString loginStatus);
    void signalCourseList(QString body);
    void signalHttpElapsed(QString body);
    void signalGetPersonalData(QString body);
    void signalSavePersonalData(QString body);
    void signalVerificationMobile(QString body);
    void signalModifyUserPassWord(QString body);
    void signalVerification(QString body);
    void signalVerificationResult(QString body);

private:
    struct Pending
    {
        QString url;
        QTimer *timer = nullptr;
    };

    void dispatch(const QString &url, const QString &body);

    QNetworkAccessManager *manager = nullptr;
    HttpHash *hash = nullptr;
    QString baseUrl;
    QString loginStatus;
    QHash<QString, Pending> pending;  // request id -> its URL and time-out
    QString lastId;
    QString lastUrl;
};
