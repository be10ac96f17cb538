/*
 * Issues GET and POST requests on the network engine's shared manager, on that manager's thread.
 * Callers emit signalGet or signalPost, and the matching slot builds the request. track then hands
 * the reply to a NetWorkReply, whose end is forwarded as signalFinish. Without a manager, each
 * request finishes at once with UnknownNetworkError and an empty body.
 */
#include "utils/httprequestprivate.h"

#include "utils/networkengine.h"
#include "utils/networkreply.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QThread>
#include <QtDebug>

HttpRequestPrivate::HttpRequestPrivate() : QObject(nullptr), manager(g_networkEngine.getManager())
{
    // Moving to the manager's thread makes the slots run where the manager lives; the thread is
    // started here if it is not running yet.
    if (manager) {
        QThread *thread = manager->thread();
        moveToThread(thread);
        if (!thread->isRunning())
            thread->start(QThread::InheritPriority);
    } else {
        qWarning() << "the network manager is not set up!";
    }
    // The object now lives on the manager's thread, so a signal emitted from another thread
    // reaches its slot queued, on that thread.
    connect(this, &HttpRequestPrivate::signalGet, this, &HttpRequestPrivate::slotGet);
    connect(this, &HttpRequestPrivate::signalPost, this, &HttpRequestPrivate::slotPost);
}

HttpRequestPrivate::~HttpRequestPrivate() = default;

void HttpRequestPrivate::slotGet(QString name, QUrl url, int timeLimit, qint64 maxBytes,
                                 int maxRedirects)
{
    if (!manager) {
        emit signalFinish(QNetworkReply::UnknownNetworkError, name, QByteArray());
        return;
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
    // A bounded answer is asked for as it is: the byte limit then counts what is kept.
    if (maxBytes > 0)
        request.setRawHeader("Accept-Encoding", "identity");
    // Only a positive count turns on redirect following, and then never from https to http.
    if (maxRedirects > 0) {
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setMaximumRedirectsAllowed(maxRedirects);
    }
    track(name, manager->get(request), timeLimit, maxBytes);
}

void HttpRequestPrivate::slotPost(QString name, QUrl url, QByteArray body, int timeLimit)
{
    if (!manager) {
        emit signalFinish(QNetworkReply::UnknownNetworkError, name, QByteArray());
        return;
    }
    track(name, manager->post(QNetworkRequest(url), body), timeLimit);
}

void HttpRequestPrivate::track(const QString &name, QNetworkReply *reply, int timeLimit,
                               qint64 maxBytes)
{
    auto *wrapper = new NetWorkReply(this);
    connect(wrapper, &NetWorkReply::signalFinish, this, &HttpRequestPrivate::signalFinish, Qt::DirectConnection);
    wrapper->setReply(name, reply, timeLimit, maxBytes);
}
