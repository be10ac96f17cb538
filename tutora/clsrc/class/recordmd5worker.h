#pragma once

#include <QObject>
#include <QString>

// Computes a recording's MD5 on a worker thread, so a large file does not stall the window.
class RecordMd5Worker : public QObject
{
    Q_OBJECT

public:
    explicit RecordMd5Worker(QObject *parent = nullptr);

public slots:
    void slotComputeIn(const QString &id, const QString &path);

signals:
    void signalMd5Out(const QString &id, const QString &md5);
};
