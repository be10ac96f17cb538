#pragma once

#include <QByteArray>
#include <QObject>

// A record filled from JSON bytes.
class BaseJson : public QObject
{
    Q_OBJECT

public:
    explicit BaseJson(QObject *parent = nullptr) : QObject(parent) {}
    // Fills the record from bytes; what the bytes do not supply keeps its value.
    virtual void parse(const QByteArray &bytes) = 0;
};
