#pragma once

#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

// One web-API request on the "Network Engine" thread: a form-encoded POST (method 0) or GET
// (method 1). It reports its end once, as soon as it comes: a 2xx answer, or a failure (any other
// status, a link that fails, a body cut short). An answer that never ends is left to the
// sender's time-out.
class HttpEngine final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HttpEngine)

public:
    enum RequestStatus {
        Answered = 0,      // a 2xx answer that came whole; the body is the reply text
        Aborted = 1,       // aborted before it started; nothing was sent
        NetworkError = 2,  // no answer to take: another status, a failed link, a body cut short
                           // or a refused redirect; the body is empty
    };
    Q_ENUM(RequestStatus)

    HttpEngine(const QString &id, const QString &url, const QHash<QString, QString> &params, int method,
               QNetworkAccessManager *manager, QObject *parent = nullptr);
    ~HttpEngine() override;

    // application/x-www-form-urlencoded text: every key and value percent-encoded as UTF-8, so
    // '+', '&', '=' and '%' in a value arrive as they are.
    static QByteArray formEncode(const QHash<QString, QString> &params);

public slots:
    void start();
    void replyFinish();

signals:
    void signalRequestResult(QString id, QString url, HttpEngine::RequestStatus status, QString body = QString());

private:
    void watch(QNetworkReply *next);

    bool aborted = false;
    QString id;
    QString url;
    QHash<QString, QString> params;
    int method;
    QPointer<QNetworkReply> reply;
    QNetworkAccessManager *manager;
    int redirects = 0;
};

Q_DECLARE_METATYPE(HttpEngine::RequestStatus)
