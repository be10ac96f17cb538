#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QPointer>

// One reply of an HttpRequest with its time limit; reports its end exactly once.
class NetWorkReply final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NetWorkReply)

public:
    explicit NetWorkReply(QObject *parent = nullptr);
    ~NetWorkReply() override;

    // A time limit of 0 means no limit; so does a byte limit of 0. An answer past its byte limit
    // is stopped and ends as "operation cancelled" with an empty body, even when all of it had
    // already come. So does a bounded answer that comes with a transfer compression: its size
    // once inflated cannot be bounded as it arrives.
    void setReply(QString name, QNetworkReply *reply, int timeLimit, qint64 maxBytes = 0);

public slots:
    void slotFinished();
    void slotTimeout();
    void slotProgress(qint64 received, qint64 total);
    void slotMetaData();

signals:
    void signalFinish(QNetworkReply::NetworkError error, QString name, QByteArray body);

private:
    bool timedOut = false;
    bool stopped = false; // by the byte limit or a compressed answer
    // A redirect the toolkit followed: its headers may then still carry the redirect's length.
    bool redirected = false;
    qint64 maxBytes = 0;
    QString name;
    QPointer<QNetworkReply> reply;
};
