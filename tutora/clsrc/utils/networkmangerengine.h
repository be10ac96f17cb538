#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// Fetches one web page with a GET (method 1) on the shared manager and reports exactly one result:
// the body of a 2xx answer, or "error": at once for any other status, a failed link, a body cut
// short or a refused or endless redirect, and at 15000 ms for an answer that has not ended.
// Runs on the manager's thread; start it through a queued signal.
class NetworkMangerEngine final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NetworkMangerEngine)

public:
    static constexpr int timeLimit = 15000;

    NetworkMangerEngine(const QString &url, int method, QNetworkAccessManager *manager, QObject *parent = nullptr);
    ~NetworkMangerEngine() override;

public slots:
    void start();
    void replyFinish();
    void slotConnectTimeoutIn();

signals:
    void signalRequestResult(QByteArray body = QByteArray());

private:
    void watch(QNetworkReply *next);
    void finish(const QByteArray &body);
    void dropReply();

    bool aborted = false;
    QString url;
    int method;
    QPointer<QNetworkReply> reply;
    QNetworkAccessManager *manager;
    QTimer *timer = nullptr;
    int redirects = 0;
    bool finished = false;
};
