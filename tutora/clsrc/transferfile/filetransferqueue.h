#pragma once

#include <QList>
#include <QMutex>
#include <QString>

// One FIFO of transfer jobs (file id, name, path or URL, type) under a mutex.
class FileTransferQueue
{
public:
    FileTransferQueue();
    FileTransferQueue(const FileTransferQueue &) = delete;
    FileTransferQueue &operator=(const FileTransferQueue &) = delete;
    virtual ~FileTransferQueue();

    void push(const QString &fileId, const QString &name, const QString &pathOrUrl,
              unsigned int type);
    bool pop(QString &fileId, QString &name, QString &pathOrUrl, unsigned int &type);
    bool isEmpty();

private:
    struct Job
    {
        QString fileId;
        QString name;
        QString pathOrUrl;
        unsigned int type = 0;
    };

    QList<Job *> *m_jobs;
    QMutex *m_mutex;
};
