#pragma once

// A file server for the upload tests on the loopback HTTP peer: it answers every ranged upload
// to "/vSocket/socket/recevieClient/uploadFile" with the server's JSON (status "success" unless
// told otherwise), writes each range where its Content-Range puts it, and keeps the ranges it saw.
#include "httppeer.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QMutex>
#include <QStringList>

#include <memory>

class UploadPeer
{
public:
    static QString path() { return QStringLiteral("/vSocket/socket/recevieClient/uploadFile"); }

    struct State
    {
        QMutex lock;
        QByteArray assembled;
        QList<QByteArray> ranges;
        QList<int> partSizes;
        QString status = QStringLiteral("success");
        QString answerFileId; // empty: the request's own fileId
        QByteArray rawAnswer; // when set, sent as it is
        int delayMs = 0;
    };

    explicit UploadPeer(HttpPeer &peer) : m_state(std::make_shared<State>())
    {
        std::shared_ptr<State> state = m_state;
        peer.setHandler(path(), [state](const HttpPeer::Request &r) {
            QMutexLocker locker(&state->lock);
            state->ranges.append(r.contentRange);
            const QByteArray data = r.parts.isEmpty() ? QByteArray() : r.parts.first().data;
            state->partSizes.append(data.size());
            qint64 first = 0;
            if (r.contentRange.startsWith("bytes "))
                first = r.contentRange.mid(6).split('-').value(0).toLongLong();
            if (state->assembled.size() < first + data.size())
                state->assembled.resize(int(first + data.size()));
            state->assembled.replace(int(first), data.size(), data);
            QByteArray body = state->rawAnswer;
            if (body.isEmpty()) {
                const QString id = state->answerFileId.isEmpty() ? r.query.value("fileId")
                                                                 : state->answerFileId;
                body = QStringLiteral(R"({"result":[{"fileId":"%1","fileName":"x.ts","status":"%2"}]})")
                           .arg(id, state->status)
                           .toUtf8();
            }
            return HttpPeer::Reply::json(body).withDelay(state->delayMs);
        });
    }

    QList<QByteArray> ranges() const
    {
        QMutexLocker locker(&m_state->lock);
        return m_state->ranges;
    }
    QList<int> partSizes() const
    {
        QMutexLocker locker(&m_state->lock);
        return m_state->partSizes;
    }
    QByteArray assembled() const
    {
        QMutexLocker locker(&m_state->lock);
        return m_state->assembled;
    }
    void setStatus(const QString &status)
    {
        QMutexLocker locker(&m_state->lock);
        m_state->status = status;
    }
    void setAnswerFileId(const QString &id)
    {
        QMutexLocker locker(&m_state->lock);
        m_state->answerFileId = id;
    }
    void setRawAnswer(const QByteArray &body)
    {
        QMutexLocker locker(&m_state->lock);
        m_state->rawAnswer = body;
    }
    void setDelay(int ms)
    {
        QMutexLocker locker(&m_state->lock);
        m_state->delayMs = ms;
    }

    // Deterministic file content of the given size.
    static QByteArray pattern(qint64 size)
    {
        QByteArray data(int(size), Qt::Uninitialized);
        for (int i = 0; i < data.size(); ++i)
            data[i] = char((i * 7 + i / 251) % 251);
        return data;
    }
    static bool writeFile(const QString &path, const QByteArray &data)
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
    }
    static QByteArray md5(const QByteArray &data)
    {
        return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
    }

private:
    std::shared_ptr<State> m_state;
};
