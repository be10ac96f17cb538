#pragma once

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVector>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <thread>

// Lip sync as a person meets it: a publisher whose picture flashes white and whose sound beeps
// over the same 200 ms of every other second, the times a pulled flash is shown
// and its beep is heard, both on the monotonic clock, and each flash paired with its beep.
namespace LipSync {

constexpr int periodMs = 2000;
constexpr int markMs = 200;
constexpr int beepHz = 1000;

// Milliseconds on the monotonic clock (the sound server's clock too).
inline double nowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// ffmpeg's arguments for the publisher: one graph, so that the picture and the sound keep one
// time base (ffmpeg counts each input's time from that input's own start, and the two would
// publish their marks apart), both paced to real time; sound in 10 ms frames, pictures 30 a
// second.
inline QStringList publisherArguments(const QString &url)
{
    const QString mark = QStringLiteral("lt(mod(t*1000,%1),%2)").arg(periodMs).arg(markMs);
    const QString graph =
        QStringLiteral("color=c=black:size=160x120:rate=30,realtime,"
                       "drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='%1'[out0];"
                       "sine=frequency=%2:sample_rate=44100:samples_per_frame=441,arealtime,"
                       "volume=volume=0:enable='not(%1)'[out1]")
            .arg(mark)
            .arg(beepHz);
    return {"-v", "error", "-f", "lavfi", "-i", graph,
            "-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-g", "30", "-pix_fmt", "yuv420p",
            "-c:a", "aac", "-ar", "44100", "-ac", "1", "-f", "flv", url};
}

// When each sample of a live recording was played. The recording's samples keep the sound
// server's clock, so sample n was played at start + n / rate; each look at the file's size at
// a time t bounds start from above by t - size / rate (what is in the file was played by t).
// Looks taken every half millisecond make the tightest bound close to the real start: the
// recorder hands data over as the server renders it. Only looks from the sample on, within a
// second: the recording does not run while the server idles (its output suspended before the
// first sound), and a look from before such a pause would map later samples too early.
class PlayedClock
{
public:
    PlayedClock(const QString &file, int rate) : path(file), sampleRate(rate) {}
    ~PlayedClock() { stop(); }
    PlayedClock(const PlayedClock &) = delete;
    PlayedClock &operator=(const PlayedClock &) = delete;

    void start()
    {
        running = true;
        poller = std::thread([this] {
            qint64 lastSize = -1;
            while (running) {
                const qint64 size = QFileInfo(path).size();
                const double at = nowMs();
                // Only the first look at each new size bounds the start tightly.
                if (size != lastSize) {
                    QMutexLocker locker(&mutex);
                    looks.append({size / 2, at});
                    lastSize = size;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
    }

    void stop()
    {
        running = false;
        if (poller.joinable())
            poller.join();
    }

    // Monotonic ms at which the sample was played; NaN when no look was taken near it.
    double playedAtMs(qint64 sample) const
    {
        QMutexLocker locker(&mutex);
        double start = std::numeric_limits<double>::infinity();
        for (const Look &look : looks) {
            if (look.samples > sample && look.samples <= sample + sampleRate)
                start = std::min(start, look.atMs - look.samples * 1000.0 / sampleRate);
        }
        return std::isinf(start) ? std::numeric_limits<double>::quiet_NaN() : start + sample * 1000.0 / sampleRate;
    }

private:
    struct Look
    {
        qint64 samples;
        double atMs;
    };
    const QString path;
    const int sampleRate;
    mutable QMutex mutex;
    QVector<Look> looks;
    std::atomic<bool> running{false};
    std::thread poller;
};

// The first sample of each beep in a recording of 16-bit mono samples, from byte `from` on: a
// loud sample after at least half a second of quiet. Loud is half the beep's played peak, so a
// coder's faint spread before the beep does not count.
inline QVector<qint64> beepStarts(const QString &file, qint64 from, int rate, int loud)
{
    QVector<qint64> starts;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(from & ~qint64(1)))
        return starts;
    const QByteArray bytes = f.readAll();
    const auto *samples = reinterpret_cast<const int16_t *>(bytes.constData());
    const qint64 first = (from & ~qint64(1)) / 2;
    qint64 lastLoud = -qint64(rate);
    for (qint64 i = 0; i < bytes.size() / 2; ++i) {
        if (std::abs(int(samples[i])) < loud)
            continue;
        if (i - lastLoud > rate / 2)
            starts << first + i;
        lastLoud = i;
    }
    return starts;
}

// Brightness of a picture's middle (0-255).
inline int middleLevel(const QImage &image)
{
    return qGray(image.pixel(image.width() / 2, image.height() / 2));
}

// The times pictures were shown, kept as flash starts: a bright picture after a dark one.
class FlashTimes
{
public:
    void shown(const QImage &image, double atMs)
    {
        const bool bright = middleLevel(image) > 128;
        if (bright && !wasBright)
            starts << atMs;
        wasBright = bright;
    }
    QVector<double> starts;

private:
    bool wasBright = true;
};

// The ffmpeg tool's own pull of a publisher's pictures, timed as they arrive on the thread
// that runs the event loop: read without buffering, decoded on one thread (a decoder's frame
// threads hold pictures back) and handed over as grey bytes, each picture as it is decoded and
// written out at once. Left to its defaults, the tool keeps a constant frame rate and writes
// through a buffer, which held its pictures back by 200-260 ms here, by a different amount in
// each run: a reference that loose could not tell a backlog of 200 ms.
class ToolPictures
{
public:
    static constexpr int width = 160;
    static constexpr int height = 120;

    ToolPictures()
    {
        QObject::connect(&reader, &QProcess::readyReadStandardOutput, &reader, [this] {
            pending += reader.readAllStandardOutput();
            const int frameBytes = width * height;
            while (pending.size() >= frameBytes) {
                const QImage image(reinterpret_cast<const uchar *>(pending.constData()), width, height, width,
                                   QImage::Format_Grayscale8);
                flashes.shown(image, nowMs());
                ++pictures;
                pending.remove(0, frameBytes);
            }
        });
        reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    ~ToolPictures() { stop(); }
    ToolPictures(const ToolPictures &) = delete;
    ToolPictures &operator=(const ToolPictures &) = delete;

    void start(const QString &url)
    {
        reader.start(QStringLiteral("ffmpeg"),
                     {"-v", "error", "-fflags", "nobuffer", "-threads", "1", "-i", url, "-an", "-fps_mode",
                      "passthrough", "-flush_packets", "1", "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    }
    void stop()
    {
        reader.kill();
        reader.waitForFinished(3000);
    }

    FlashTimes flashes;
    int pictures = 0;

private:
    QProcess reader;
    QByteArray pending;
};

// How long after its mark's publication each time from `fromMs` on came: the publisher makes a
// mark every period from its start at `publishedMs` (its graph's time 0 a few tens of ms later,
// alike for every pull of it), and each time is taken from the last mark made before it.
inline QVector<double> delaysFromMarks(const QVector<double> &times, double publishedMs, double fromMs)
{
    QVector<double> delays;
    for (const double at : times) {
        if (at >= fromMs)
            delays << std::fmod(at - publishedMs, double(periodMs));
    }
    return delays;
}

// The time of `others` nearest to `at` from `before` ms before it to `after` ms after it; NaN
// when there is none.
inline double nearest(double at, const QVector<double> &others, double before, double after)
{
    double best = std::numeric_limits<double>::quiet_NaN();
    for (const double other : others) {
        if (other > at - before && other < at + after && (std::isnan(best) || std::fabs(other - at) < std::fabs(best - at)))
            best = other;
    }
    return best;
}

// How much later than another pull's each time from `fromMs` on came: the other's time of the
// same mark is its one time from 1.2 s before to 0.8 s after (marks are a period apart); NaN
// where the other has none.
inline QVector<double> laterThan(const QVector<double> &times, const QVector<double> &other, double fromMs)
{
    QVector<double> later;
    for (const double at : times) {
        if (at >= fromMs)
            later << at - nearest(at, other, 1200, 800);
    }
    return later;
}

struct Pair
{
    double flashMs;
    double beepMs;
    double offsetMs() const { return beepMs - flashMs; }
};

// Each flash from `fromMs` on with the beep nearest to it, within half a period.
inline QVector<Pair> pairs(const QVector<double> &flashes, const QVector<double> &beeps, double fromMs)
{
    QVector<Pair> out;
    for (const double flash : flashes) {
        const double beep = nearest(flash, beeps, periodMs / 2, periodMs / 2);
        if (flash >= fromMs && !std::isnan(beep))
            out.append({flash, beep});
    }
    return out;
}

inline QString describe(const QVector<Pair> &list)
{
    QStringList parts;
    for (const Pair &p : list)
        parts << QString::number(p.offsetMs(), 'f', 0);
    return parts.join(QStringLiteral(" "));
}

// The median of the values that are numbers; NaN when there are none.
inline double median(QVector<double> values)
{
    values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return std::isnan(v); }), values.end());
    if (values.isEmpty())
        return std::numeric_limits<double>::quiet_NaN();
    std::sort(values.begin(), values.end());
    const int half = values.size() / 2;
    return values.size() % 2 == 1 ? values.at(half) : (values.at(half - 1) + values.at(half)) / 2;
}

// How far sound may come from its picture before a viewer notices: sound ahead of the picture
// is noticed sooner than sound behind it.
constexpr double soundEarliestMs = -45;
constexpr double soundLatestMs = 125;
// The marks of one stretch judged together, and how many of them may fall out of step: a
// picture the machine delayed now and then, not a stretch out of step.
constexpr int stretchMarks = 8;
constexpr int outOfStepAllowed = 2;
// How much later than the tool's our pictures may come, the median over a stretch. Ours wait
// for the sound heard (the player's jitter lead and the device's own buffer), which the tool's
// do not, and still came 0-60 ms before the tool's, on a quiet machine and on two processors
// beside busy loops alike; a player that let a backlog of 200 ms stand put them 170-190 ms
// after.
constexpr double laterAllowedMs = 100;

// One stretch of marks as a viewer perceives it: the median of the beeps' offsets from their
// flashes, how many fall outside what a viewer accepts, and how much later than the tool's
// our pictures came (their median, and the marks the tool has no picture of).
struct Stretch
{
    QVector<Pair> marks;
    QVector<double> laterMs;
    double medianMs = std::numeric_limits<double>::quiet_NaN();
    int outOfStep = 0;
    double laterMedianMs = std::numeric_limits<double>::quiet_NaN();
    int laterMissing = 0;

    bool inStep() const { return medianMs >= soundEarliestMs && medianMs <= soundLatestMs; }
    QString describe() const
    {
        QStringList later;
        for (const double ms : laterMs)
            later << QString::number(ms, 'f', 0);
        return QStringLiteral("beep after flash, ms: %1 (median %2, %3 out of step); pictures later than the "
                              "tool's, ms: %4 (median %5)")
            .arg(LipSync::describe(marks))
            .arg(medianMs, 0, 'f', 0)
            .arg(outOfStep)
            .arg(later.join(QStringLiteral(" ")))
            .arg(laterMedianMs, 0, 'f', 0);
    }
};

inline Stretch judge(const QVector<Pair> &marks, const QVector<double> &laterMs)
{
    Stretch stretch;
    stretch.marks = marks;
    stretch.laterMs = laterMs;
    QVector<double> offsets;
    for (const Pair &mark : marks) {
        offsets << mark.offsetMs();
        if (mark.offsetMs() < soundEarliestMs || mark.offsetMs() > soundLatestMs)
            ++stretch.outOfStep;
    }
    stretch.medianMs = median(offsets);
    stretch.laterMedianMs = median(laterMs);
    stretch.laterMissing = int(std::count_if(laterMs.begin(), laterMs.end(), [](double v) { return std::isnan(v); }));
    return stretch;
}

} // namespace LipSync
