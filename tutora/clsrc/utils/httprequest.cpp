/*
 * Forwards each get or post to the private object by emitting its signals, and relays that
 * object's signalFinish as this object's own.
 */
#include "utils/httprequest.h"

#include "utils/httprequestprivate.h"
#include "utils/logentry.h"

HttpRequest::HttpRequest(QObject *parent) : QObject(parent), d(new HttpRequestPrivate)
{
    // The error type must be registered to cross threads in the queued signalFinish.
    qRegisterMetaType<QNetworkReply::NetworkError>("QNetworkReply::NetworkError");
    connect(d, &HttpRequestPrivate::signalFinish, this, &HttpRequest::signalFinish);
}

HttpRequest::~HttpRequest()
{
    // Deferred deletion lets the private object finish any event it is processing.
    d->deleteLater();
}

void HttpRequest::get(QString name, const QUrl &url, int timeLimit)
{
    LOG_ENTRY(Info) << "requestName:" << name << "url:" << url << "timeLimit:" << timeLimit;
    // The bounds are read at call time, so setBounds affects only later gets; posts carry none.
    emit d->signalGet(name, url, timeLimit, maxBytes, maxRedirects);
}

void HttpRequest::setBounds(qint64 bytes, int redirects)
{
    maxBytes = bytes;
    maxRedirects = redirects;
}

void HttpRequest::post(QString name, const QUrl &url, const QByteArray &body, int timeLimit)
{
    LOG_ENTRY(Info) << "requestName:" << name << "url:" << url << "timeLimit:" << timeLimit;
    emit d->signalPost(name, url, body, timeLimit);
}
