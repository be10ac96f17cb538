#pragma once

#include <QNetworkAccessManager>

// A network access manager whose every request that sets no time-out of its own is given the
// network engine's stall limit of the moment it is made: the limit is read per request, so
// every manager of the process (the engine's, the homework page's, the crash uploader's) keeps
// the one limit, also after a test has shortened it.
class StallLimitedManager final : public QNetworkAccessManager
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StallLimitedManager)

public:
    explicit StallLimitedManager(QObject *parent = nullptr);

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request,
                                 QIODevice *outgoingData) override;
};
