#include "utils/networkengine.h"

#include "utils/logentry.h"
#include "utils/stalllimitedmanager.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>

#include <atomic>

NetworkEngine g_networkEngine;

namespace {
// Read on the network thread as each request is made, set by a test on its own.
std::atomic<int> stallLimit{NetworkEngine::defaultStallLimitMs};
} // namespace

int NetworkEngine::stallLimitMs()
{
    return stallLimit.load();
}

bool NetworkEngine::setStallLimitMs(int ms)
{
    if (ms <= 0) {
        qWarning() << "the stall limit must be positive:" << ms;
        return false;
    }
    stallLimit.store(ms);
    return true;
}

NetworkEngine::NetworkEngine(QObject *parent) : QObject(parent) {}

NetworkEngine::~NetworkEngine()
{
    // At process exit no event loop is left to run a deferred delete; the manager goes with it.
    if (manager && QCoreApplication::instance())
        manager->deleteLater();
}

void NetworkEngine::moveThread(QThread *thread)
{
    LOG_ENTRY(Info) << "thread:" << thread;
    if (manager) {
        qWarning() << "the network manager exists already!";
        return;
    }
    // Keeps Qt's bearer management from polling the network interfaces.
    qputenv("QT_BEARER_POLL_TIMEOUT", QByteArray::number(-1));
    // Every request of the process takes the stall limit unless it sets its own.
    manager = new StallLimitedManager;
    manager->moveToThread(thread);
    moveToThread(thread);
}

QNetworkAccessManager *NetworkEngine::getManager() const
{
    return manager;
}

bool NetworkEngine::cameWhole(QNetworkReply *reply, qint64 bodyBytes)
{
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (!length.isValid() || bodyBytes == length.toLongLong())
        return true;
    qWarning() << "the reply ended after" << bodyBytes << "of" << length.toLongLong() << "bytes!";
    return false;
}

bool NetworkEngine::redirectTarget(QNetworkReply *reply, QUrl &target)
{
    const QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (location.isEmpty())
        return false;
    target = reply->url().resolved(location);
    const QString scheme = target.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}
