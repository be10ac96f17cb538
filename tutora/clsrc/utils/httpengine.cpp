/*
 * Runs one web-API request on the thread it has been moved to. start form-encodes the parameters,
 * sends a POST or a GET and watches the reply. replyFinish asks HttpAnswer what the reply comes
 * to: a redirect is followed with a new GET under the same engine, and any other end emits
 * signalRequestResult once, with the body or as NetworkError. The destructor aborts a reply still
 * in flight.
 */
#include "utils/httpengine.h"

#include "utils/httpanswer.h"
#include "utils/logentry.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

HttpEngine::HttpEngine(const QString &id, const QString &url, const QHash<QString, QString> &params, int method,
                       QNetworkAccessManager *manager, QObject *parent)
    : QObject(parent), id(id), url(url), params(params), method(method), manager(manager)
{
}

HttpEngine::~HttpEngine()
{
    if (reply) {
        // Disconnecting first keeps the finished signal raised by abort from reaching replyFinish
        // on an object being destroyed.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

QByteArray HttpEngine::formEncode(const QHash<QString, QString> &params)
{
    QByteArray out;
    // QHash order is arbitrary, so the order of the parameters in the form may differ between
    // runs.
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        if (!out.isEmpty())
            out += '&';
        // For example, key "a" with value "x&y" becomes "a=x%26y".
        out += QUrl::toPercentEncoding(it.key()) + '=' + QUrl::toPercentEncoding(it.value());
    }
    return out;
}

void HttpEngine::start()
{
    LOG_ENTRY(Info) << "url:" << url;
    // Reports without sending anything.
    if (aborted) {
        emit signalRequestResult(id, url, Aborted);
        return;
    }
    const QByteArray form = formEncode(params);
    QUrl target(url);
    QNetworkRequest request;
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    if (method == 1) {
        // A GET carries the form as the URL query instead of a body.
        target.setQuery(QString::fromLatin1(form));
        request.setUrl(target);
        watch(manager->get(request));
    } else if (method == 0) {
        request.setUrl(target);
        watch(manager->post(request, form));
    }
    // Any other method sends nothing; the sender's time-out ends the request.
}

void HttpEngine::watch(QNetworkReply *next)
{
    reply = next;
    connect(next, &QNetworkReply::finished, this, &HttpEngine::replyFinish);
}

void HttpEngine::replyFinish()
{
    QNetworkReply *current = reply;
    // Ignores a finished signal from any reply other than the one being watched, such as a
    // replaced redirect reply.
    if (!current || sender() != current)
        return;
    QUrl next;
    const HttpAnswer::Outcome outcome = HttpAnswer::read(current, redirects, next);
    if (outcome == HttpAnswer::Redirected) {
        ++redirects;
        current->deleteLater();
        // The redirect is fetched as a plain GET, with no form or content type. The counter lets
        // HttpAnswer enforce the limit on the next reply.
        watch(manager->get(QNetworkRequest(next)));
        return;
    }
    if (outcome == HttpAnswer::Answered)
        emit signalRequestResult(id, url, Answered, QString::fromUtf8(current->readAll()));
    else
        emit signalRequestResult(id, url, NetworkError);
    current->deleteLater();
    // Cleared so the destructor does not abort a reply that has already finished.
    reply = nullptr;
}
