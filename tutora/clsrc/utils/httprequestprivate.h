#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QUrl>

class QNetworkAccessManager;

// Worker of an HttpRequest on the "Network Engine" thread: issues each request on the shared
// manager and wraps its reply in a NetWorkReply.
class HttpRequestPrivate final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HttpRequestPrivate)

public:
    HttpRequestPrivate();
    ~HttpRequestPrivate() override;

signals:
    void signalGet(QString name, QUrl url, int timeLimit, qint64 maxBytes, int maxRedirects);
    void signalPost(QString name, QUrl url, QByteArray body, int timeLimit);
    void signalFinish(QNetworkReply::NetworkError error, QString name, QByteArray body);

public slots:
    void slotGet(QString name, QUrl url, int timeLimit, qint64 maxBytes, int maxRedirects);
    void slotPost(QString name, QUrl url, QByteArray body, int timeLimit);

private:
    void track(const QString &name, QNetworkReply *reply, int timeLimit, qint64 maxBytes = 0);

    QNetworkAccessManager *manager;
};
