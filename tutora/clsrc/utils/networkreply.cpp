#include "utils/networkreply.h"

#include "utils/networkengine.h"

#include <QTimer>
#include <QtDebug>

NetWorkReply::NetWorkReply(QObject *parent) : QObject(parent) {}

NetWorkReply::~NetWorkReply()
{
    if (reply) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void NetWorkReply::setReply(QString name, QNetworkReply *reply, int timeLimit, qint64 maxBytes)
{
    timedOut = false;
    stopped = false;
    redirected = false;
    this->maxBytes = maxBytes;
    this->name = name;
    this->reply = reply;
    connect(reply, &QNetworkReply::finished, this, &NetWorkReply::slotFinished);
    connect(reply, &QNetworkReply::redirected, this, [this] { redirected = true; });
    if (maxBytes > 0) {
        connect(reply, &QNetworkReply::downloadProgress, this, &NetWorkReply::slotProgress);
        connect(reply, &QNetworkReply::metaDataChanged, this, &NetWorkReply::slotMetaData);
    }
    if (timeLimit != 0) {
        auto *timer = new QTimer(this);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, &NetWorkReply::slotTimeout);
        timer->start(timeLimit);
    }
}

void NetWorkReply::slotFinished()
{
    if (!reply)
        return;
    QNetworkReply::NetworkError error = reply->error();
    QByteArray body;
    if (timedOut)
        error = QNetworkReply::TimeoutError;
    else if (stopped) // the last piece may have come before the stop: none of it is kept
        error = QNetworkReply::OperationCanceledError;
    else if (error == QNetworkReply::NoError)
        body = reply->readAll();
    // The toolkit may finish a reply whose link broke mid-body without an error. After a
    // redirect it followed, the length it reports can be the redirect's own, so only a reply
    // that came straight is measured.
    if (error == QNetworkReply::NoError && !redirected && !NetworkEngine::cameWhole(reply, body.size())) {
        error = QNetworkReply::RemoteHostClosedError;
        body.clear();
    }
    reply->disconnect(this);
    reply->deleteLater();
    reply = nullptr;
    emit signalFinish(error, name, body);
    deleteLater();
}

void NetWorkReply::slotTimeout()
{
    if (!reply)
        return;
    qDebug() << "request time limit reached! name:" << name << "running:" << reply->isRunning()
             << "finished:" << reply->isFinished();
    if (reply->isFinished())
        return;
    timedOut = true;
    reply->abort();  // finishes the reply at once
}

void NetWorkReply::slotProgress(qint64 received, qint64 total)
{
    if (!reply || (received <= maxBytes && total <= maxBytes))
        return;
    // The announced length counts too: nothing past the limit is waited for.
    qWarning() << "the answer is past its byte limit, stopped! name:" << name
               << "bytes:" << qMax(received, total) << "limit:" << maxBytes;
    stopped = true;
    reply->abort(); // finishes the reply as cancelled
}

void NetWorkReply::slotMetaData()
{
    if (!reply || stopped)
        return;
    // Asked for as it is; a server that compresses all the same is not read on.
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (encoding.isEmpty() || encoding == "identity")
        return;
    qWarning() << "the answer is compressed though asked for as it is, stopped! name:" << name
               << "encoding:" << encoding;
    stopped = true;
    reply->abort();
}
