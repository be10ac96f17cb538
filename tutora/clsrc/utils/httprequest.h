#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QUrl>

class HttpRequestPrivate;

// Fetches or posts URLs with a time limit per request. The network work runs on the "Network
// Engine" thread; every get or post ends in exactly one signalFinish on this object's thread:
// error 0 with the body, a Qt network error with an empty body, 4 (time-out), or 5 (operation
// cancelled) when the answer grew past the byte limit, or came compressed, and was stopped.
class HttpRequest final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HttpRequest)

public:
    explicit HttpRequest(QObject *parent = nullptr);
    ~HttpRequest() override;

    // A time limit of 0 means no limit. The name tells the results apart.
    void get(QString name, const QUrl &url, int timeLimit);
    void post(QString name, const QUrl &url, const QByteArray &body, int timeLimit);
    // For the gets that follow: an answer past maxBytes is stopped and dropped (0: no limit), as is
    // one sent with a transfer compression (a bounded get asks for none), and
    // up to maxRedirects redirects are followed that stay on http or https and never go from https
    // to http (0: none followed, the redirect answer itself is the result).
    void setBounds(qint64 maxBytes, int maxRedirects);

signals:
    void signalFinish(QNetworkReply::NetworkError error, QString name, QByteArray body);

private:
    HttpRequestPrivate *d;
    qint64 maxBytes = 0;
    int maxRedirects = 0;
};
