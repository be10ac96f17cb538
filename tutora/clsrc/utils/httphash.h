#pragma once

#include <QHash>
#include <QReadWriteLock>
#include <QString>

class HttpEngine;

// The pending web-API requests by request id. Engines are released with a deferred delete.
class HttpHash
{
public:
    HttpHash();
    virtual ~HttpHash();
    HttpHash(const HttpHash &) = delete;
    HttpHash &operator=(const HttpHash &) = delete;

    // Keeps the first engine when the id is registered already.
    void insertHttpNetwork(const QString &id, HttpEngine *engine);
    bool deleteHttpNetWork(const QString &id);
    bool containsHttpNetWork(const QString &id);

private:
    QHash<QString, HttpEngine *> hash;
    QReadWriteLock lock;
};
