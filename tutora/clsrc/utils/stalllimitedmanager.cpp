/*
 * Gives each request that has no transfer time-out of its own the engine's stall limit, read at
 * the moment the request is made.
 */
#include "utils/stalllimitedmanager.h"

#include "utils/networkengine.h"

StallLimitedManager::StallLimitedManager(QObject *parent) : QNetworkAccessManager(parent) {}

QNetworkReply *StallLimitedManager::createRequest(Operation op, const QNetworkRequest &request,
                                                  QIODevice *outgoingData)
{
    // A positive time-out set by the caller is kept as it is.
    if (request.transferTimeout() > 0)
        return QNetworkAccessManager::createRequest(op, request, outgoingData);
    QNetworkRequest limited(request);
    limited.setTransferTimeout(NetworkEngine::stallLimitMs());
    return QNetworkAccessManager::createRequest(op, limited, outgoingData);
}
