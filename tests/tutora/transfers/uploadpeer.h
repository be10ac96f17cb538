#pragma once

// A file server for the upload tests on the loopback HTTP peer: it answers every ranged upload
// to "/vSocket/socket/recevieClient/uploadFile" with the server's JSON (status "success" unless
// told otherwise), writes each range where its Content-Range puts it, and keeps the ranges it saw.
// Told so for a file (by the name its upload sends), it reads one request of that file and never
// answers it (nor keeps its data), or lets its answers out a few bytes at a time.
#include "httppeer.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QHash>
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
        // By the file name of the upload's part:
        QHash<QString, QByteArray> assembledByName;
        QHash<QString, int> stallAtByName;  // the n-th request of that file from then stalls
        QHash<QString, int> seenByName;     // requests of that file since then
        QHash<QString, QPair<int, int>> trickleByName; // bytes, interval of its answers
    };

    explicit UploadPeer(HttpPeer &peer) : m_state(std::make_shared<State>())
    {
        std::shared_ptr<State> state = m_state;
        peer.setHandler(path(), [state](const HttpPeer::Request &r) {
            QMutexLocker locker(&state->lock);
            const QString name = r.parts.isEmpty() ? QString() : r.parts.first().fileName;
            state->ranges.append(r.contentRange);
            if (state->stallAtByName.contains(name)
                && ++state->seenByName[name] == state->stallAtByName.value(name))
                return HttpPeer::Reply::stall();
            const QByteArray data = r.parts.isEmpty() ? QByteArray() : r.parts.first().data;
            state->partSizes.append(data.size());
            qint64 first = 0;
            if (r.contentRange.startsWith("bytes "))
                first = r.contentRange.mid(6).split('-').value(0).toLongLong();
            for (QByteArray *copy : {&state->assembled, &state->assembledByName[name]}) {
                if (copy->size() < first + data.size())
                    copy->resize(int(first + data.size()));
                copy->replace(int(first), data.size(), data);
            }
            QByteArray body = state->rawAnswer;
            if (body.isEmpty()) {
                const QString id = state->answerFileId.isEmpty() ? r.query.value("fileId")
                                                                 : state->answerFileId;
                body = QStringLiteral(R"({"result":[{"fileId":"%1","fileName":"x.ts","status":"%2"}]})")
                           .arg(id, state->status)
                           .toUtf8();
            }
            HttpPeer::Reply reply = HttpPeer::Reply::json(body).withDelay(state->delayMs);
            if (state->trickleByName.contains(name)) {
                const QPair<int, int> pace = state->trickleByName.value(name);
                reply = reply.withTrickle(pace.first, pace.second);
            }
            return reply;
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
    // The n-th request from now (1: the next) of the file of that name is read and never
    // answered.
    void stallRequest(const QString &fileName, int n)
    {
        QMutexLocker locker(&m_state->lock);
        m_state->stallAtByName.insert(fileName, n);
        m_state->seenByName.insert(fileName, 0);
    }
    // The answers to uploads of the file of that name go out bytes at a time, one piece every
    // intervalMs.
    void trickleAnswers(const QString &fileName, int bytes, int intervalMs)
    {
        QMutexLocker locker(&m_state->lock);
        m_state->trickleByName.insert(fileName, {bytes, intervalMs});
    }
    // The copy of the file of that name as its uploads put it together.
    QByteArray assembled(const QString &fileName) const
    {
        QMutexLocker locker(&m_state->lock);
        return m_state->assembledByName.value(fileName);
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
