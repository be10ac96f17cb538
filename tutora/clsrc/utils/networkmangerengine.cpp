/*
 * Drives one GET through to a single reported result. start arms the single-shot time-out and
 * sends the request, and watch ties each reply's finished signal to replyFinish. replyFinish
 * either follows a redirect on a new reply or ends through finish. The finished flag lets only the
 * first of reply and time-out report, and dropReply aborts and releases whatever reply is still
 * held.
 */
#include "utils/networkmangerengine.h"

#include "utils/httpanswer.h"
#include "utils/logentry.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

NetworkMangerEngine::NetworkMangerEngine(const QString &url, int method, QNetworkAccessManager *manager,
                                         QObject *parent)
    : QObject(parent), url(url), method(method), manager(manager)
{
}

NetworkMangerEngine::~NetworkMangerEngine()
{
    dropReply();
    if (timer) {
        timer->stop();
        delete timer;
    }
}

void NetworkMangerEngine::start()
{
    // The query carries the login sign id, which stays out of the log.
    LOG_ENTRY(Info) << "url:" << QUrl(url, QUrl::TolerantMode).adjusted(QUrl::RemoveQuery).toString();
    if (aborted) {
        finish(QByteArrayLiteral("error"));
        return;
    }
    timer = new QTimer;
    connect(timer, &QTimer::timeout, this, &NetworkMangerEngine::slotConnectTimeoutIn);
    timer->setSingleShot(true);
    // The timer is not restarted on a redirect, so the limit covers the whole chain of requests.
    timer->start(timeLimit);
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    if (method == 1 && manager)
        watch(manager->get(request));
    // Any other method sends nothing; the time-out reports.
}

void NetworkMangerEngine::watch(QNetworkReply *next)
{
    reply = next;
    connect(next, &QNetworkReply::finished, this, &NetworkMangerEngine::replyFinish);
}

void NetworkMangerEngine::replyFinish()
{
    QNetworkReply *current = reply;
    // Ignores a finished signal from any reply other than the one now watched, and any that comes
    // after the result was reported.
    if (finished || !current || sender() != current)
        return;
    QUrl next;
    const HttpAnswer::Outcome outcome = HttpAnswer::read(current, redirects, next);
    if (outcome == HttpAnswer::Redirected) {
        // The count goes back into HttpAnswer::read with the next answer.
        ++redirects;
        current->disconnect(this);
        current->deleteLater();
        watch(manager->get(QNetworkRequest(next)));
        return;
    }
    finish(outcome == HttpAnswer::Answered ? current->readAll() : QByteArrayLiteral("error"));
}

void NetworkMangerEngine::slotConnectTimeoutIn()
{
    if (finished)
        return;
    qWarning() << "request timeout!";
    finish(QByteArrayLiteral("error"));
}

void NetworkMangerEngine::finish(const QByteArray &body)
{
    finished = true;
    if (timer)
        timer->stop();
    dropReply();
    emit signalRequestResult(body);
}

void NetworkMangerEngine::dropReply()
{
    if (!reply)
        return;
    // Disconnecting before abort keeps the finished signal that abort raises from re-entering
    // replyFinish.
    reply->disconnect(this);
    if (reply->isRunning())
        reply->abort();
    reply->deleteLater();
    reply = nullptr;
}
