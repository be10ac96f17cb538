#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <atomic>
#include <memory>

class CaptureReader;
class LatestFrameRelay;
class QThread;

// One capture device opened as the push opens it (the capture layer's input through the push's
// opener), read and decoded on a thread of its own ("Capture Trial"), for the device check: a
// microphone's sound as 16-bit mono samples, a camera's pictures scaled to a size. Signals come on the GUI thread
// and none comes after stop(). The device is opened and read through a CaptureReader, so a stop
// ends the trial even while a read of a wedged device never returns, and a device that delivers
// nothing for the push's silence bound ends it too (failedOut while opening, endedOut after).
// The trial deletes itself once its thread has ended. A later trial of the same kind opens its
// device once the one before has closed its own, or has been stuck in a call past that bound.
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
    // The device of this kind for this trial, once the trial before has let go of its own.
    std::shared_ptr<CaptureReader> claimDevice();
    void readLoop(CaptureReader &reader);
    // Hands a signal to the GUI thread, where it is sent unless a stop came first.
    void post(void (CaptureTrial::*signal)());

    const Kind kind;
    const QString deviceName;
    const QSize pictureSize;
    std::atomic<bool> stopAsked{false};
    QThread *thread = nullptr;
    LatestFrameRelay *pictures = nullptr;
};
