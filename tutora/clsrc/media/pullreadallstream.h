#pragma once

#include <QObject>

#include <atomic>

class PullStreamContext;
class QThread;

// The reader of one pull ("Pull Read " thread): demuxes the opened source and sorts its packets,
// time stamps in microseconds, into the context's audio and video queues.
class PullReadAllStream final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PullReadAllStream)

public:
    static constexpr unsigned char readerBit = 4;
    // More video packets waiting than this: both queues are emptied so the pull jumps ahead.
    static constexpr int maxQueuedVideoPackets = 60;

    PullReadAllStream(PullStreamContext &context, QObject *parent);
    ~PullReadAllStream() override;

    void moveThread(QThread *thread);
    // Set on the engine's thread before the read is queued, so a stop that follows at once
    // always reaches the loop.
    void armReadStream() { running.store(true); }
    // May be called from any thread.
    void stopReadStream() { running.store(false); }
    bool isRunning() const { return running.load(); }

public slots:
    void startReadStream();

signals:
    void readStreamExitOut(uchar type);

private:
    std::atomic<bool> running{false};
    PullStreamContext &context;
};
