#pragma once

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

// Hands decoded pictures from the decoding threads to the GUI thread with at most one picture
// pending per target (a stream, or the main or sub picture): a newer picture replaces one not
// yet delivered, so pictures never pile up behind a busy GUI thread and stale ones are never
// painted. Deliveries arrive on the relay's own thread as frameOut, in the order the targets
// first got a pending picture.
class LatestFrameRelay final : public QObject
{
    Q_OBJECT

public:
    explicit LatestFrameRelay(QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(LatestFrameRelay)

    // Thread-safe: keeps the picture as the target's pending one.
    void postFrame(const QString &target, const QImage &image);

    int pendingCount() const;
    // Pictures replaced before they were delivered, since construction.
    quint64 replacedCount() const;

signals:
    void frameOut(const QString &target, const QImage &image);

private slots:
    void deliverIn();

private:
    mutable QMutex lock;
    QHash<QString, QImage> pending;
    QStringList order;
    bool scheduled = false;
    quint64 replaced = 0;
};
