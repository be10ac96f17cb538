#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QThread>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A microphone and, when asked, a camera that mark the same instants: a beep on the microphone
// and a white picture on the camera, both placed on one monotonic clock. One thread writes both
// named pipes at the clock's pace (16-bit mono PCM at 44.1 kHz, and YUV4MPEG pictures at 30 a
// second), each sample and picture when its time has come, so what the reader gets is what a
// live device would hand it. The stand-in graphs read the pipes; what the reader leaves waits in
// them, as in a device's buffer.
//
// Marks come either at every whole second of the clock (camera and microphone both here), or when
// the test says (markNow: the test changes its window and the beep starts at the sample of the
// moment the change was made; the writer is held meanwhile, so no sample of that time is out yet).
class MarkWriter
{
public:
    static constexpr int rate = 44100;
    static constexpr int pictureRate = 30;
    static constexpr int width = 160;
    static constexpr int height = 120;
    static constexpr int markMs = 200;
    static constexpr int dark = 20;
    static constexpr int bright = 235;
    static constexpr int beepHz = 1000;
    // The automatic marks begin at this second of the clock: a device opened before has buffered
    // only dark pictures and quiet by then.
    static constexpr int firstMarkSecond = 3;

    explicit MarkWriter(const QString &dir) : microphonePath(dir + "/marks.pcm"), cameraPath(dir + "/marks.y4m") {}
    ~MarkWriter() { stop(); }
    MarkWriter(const MarkWriter &) = delete;
    MarkWriter &operator=(const MarkWriter &) = delete;

    // everySecond: a mark at each whole second of the clock (from the first); else only markNow.
    bool start(bool withCamera, bool everySecond)
    {
        automatic = everySecond;
        microphone = openPipe(microphonePath);
        if (microphone < 0)
            return false;
        if (withCamera) {
            camera = openPipe(cameraPath);
            if (camera < 0)
                return false;
            cameraWaiting = QByteArray("YUV4MPEG2 W") + QByteArray::number(width) + " H" + QByteArray::number(height)
                            + " F" + QByteArray::number(pictureRate) + ":1 Ip A1:1 C420jpeg\n";
        }
        clock.start();
        running = true;
        writer = std::thread([this] { run(); });
        return true;
    }

    QString microphoneGraph(int packetSamples) const
    {
        return QStringLiteral("amovie=filename=%1:f=s16le,asetnsamples=n=%2:p=0").arg(microphonePath).arg(packetSamples);
    }
    QString cameraGraph() const { return QStringLiteral("movie=filename=%1:f=yuv4mpegpipe").arg(cameraPath); }

    // Runs `change` (the picture's mark) with the writer held, then starts the beep at the sample
    // of the moment it returned. Returns how long the change took, in microseconds.
    qint64 markNow(const std::function<void()> &change)
    {
        std::lock_guard<std::mutex> lock(mutex);
        const qint64 before = clock.nsecsElapsed();
        change();
        const qint64 after = clock.nsecsElapsed();
        beepFrom = (after * rate + 999999999) / 1000000000;
        return (after - before) / 1000;
    }

    void stop()
    {
        running = false;
        if (writer.joinable())
            writer.join();
        for (int *fd : {&microphone, &camera}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }

private:
    static int openPipe(const QString &path)
    {
        const QByteArray name = path.toLocal8Bit();
        ::unlink(name.constData());
        if (::mkfifo(name.constData(), 0600) != 0)
            return -1;
        // Read and write ends in one: the open does not wait for a reader, and the reader never
        // sees an end while the test runs. Room for seconds of both: the writer never waits.
        const int fd = ::open(name.constData(), O_RDWR | O_NONBLOCK);
        if (fd >= 0)
            ::fcntl(fd, F_SETPIPE_SZ, 4 << 20);
        return fd;
    }

    bool beeping(qint64 sample) const
    {
        if (automatic) {
            const qint64 second = sample / rate;
            return second >= firstMarkSecond && sample - second * rate < qint64(rate) * markMs / 1000;
        }
        return beepFrom >= 0 && sample >= beepFrom && sample - beepFrom < qint64(rate) * markMs / 1000;
    }

    static void flush(int fd, QByteArray &waiting)
    {
        while (fd >= 0 && !waiting.isEmpty()) {
            const ssize_t written = ::write(fd, waiting.constData(), size_t(waiting.size()));
            if (written <= 0)
                break;
            waiting.remove(0, int(written));
        }
    }

    void run()
    {
        QByteArray sound;
        while (running) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                const qint64 now = clock.nsecsElapsed();
                for (const qint64 due = now * rate / 1000000000; samples < due; ++samples) {
                    const double t = double(samples) / rate;
                    const qint16 value = beeping(samples) ? qint16(12000 * std::sin(2 * M_PI * beepHz * t)) : 0;
                    sound.append(reinterpret_cast<const char *>(&value), 2);
                }
                for (const qint64 due = now * pictureRate / 1000000000; camera >= 0 && pictures <= due; ++pictures) {
                    // The picture of time pictures / pictureRate: white for the mark's length.
                    const qint64 inSecond = pictures % pictureRate;
                    const bool mark = pictures >= firstMarkSecond * pictureRate && inSecond * 1000 / pictureRate < markMs;
                    cameraWaiting += "FRAME\n";
                    cameraWaiting += QByteArray(width * height, char(mark ? bright : dark));
                    cameraWaiting += QByteArray(width * height / 2, char(128));
                }
            }
            flush(microphone, sound);
            flush(camera, cameraWaiting);
            QThread::usleep(2000);
        }
    }

    const QString microphonePath;
    const QString cameraPath;
    int microphone = -1;
    int camera = -1;
    bool automatic = true;
    QElapsedTimer clock;
    std::mutex mutex;
    qint64 samples = 0;
    qint64 pictures = 0;
    std::atomic<qint64> beepFrom{-1};
    QByteArray cameraWaiting;
    std::atomic<bool> running{false};
    std::thread writer;
};
