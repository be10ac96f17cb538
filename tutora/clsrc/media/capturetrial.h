#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <atomic>

class LatestFrameRelay;
class QThread;
struct AVCodecContext;
struct AVFormatContext;

// One capture device opened as the push opens it (the capture layer's input through the push's
// opener), read and decoded on a thread of its own, for the device check: a microphone's sound
// as 16-bit mono samples, a camera's pictures scaled to a size. Signals come on the GUI thread
// and none comes after stop(). stop() ends a blocked open or read through the input's interrupt
// callback; the trial deletes itself once its thread has closed the device, and a later trial
// of the same kind opens the device only after that.
class CaptureTrial final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CaptureTrial)

public:
    enum Kind { Microphone, Camera };

    // pictureSize: what the camera's pictures are scaled to (a microphone has none).
    CaptureTrial(Kind kind, const QString &deviceName, const QSize &pictureSize = QSize());

    void start();
    void stop();
    bool isStopped() const { return stopAsked.load(); }

signals:
    void openedOut();
    void failedOut();
    // The device stopped delivering after it had opened.
    void endedOut();
    void soundOut(const QByteArray &samples);
    void pictureOut(const QImage &picture);

private:
    ~CaptureTrial() override;
    void run();
    void readLoop(AVFormatContext *format, AVCodecContext *decoder, int streamIndex);
    // Hands a signal to the GUI thread, where it is sent unless a stop came first.
    void post(void (CaptureTrial::*signal)());
    static int interruptCallback(void *opaque);

    const Kind kind;
    const QString deviceName;
    const QSize pictureSize;
    std::atomic<bool> stopAsked{false};
    QThread *thread = nullptr;
    LatestFrameRelay *pictures = nullptr;
};
