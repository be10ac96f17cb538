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

    // A time limit of 0 means no limit.
    void setReply(QString name, QNetworkReply *reply, int timeLimit);

public slots:
    void slotFinished();
    void slotTimeout();

signals:
    void signalFinish(QNetworkReply::NetworkError error, QString name, QByteArray body);

private:
    bool timedOut = false;
    QString name;
    QPointer<QNetworkReply> reply;
};
