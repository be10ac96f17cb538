#pragma once

// Shared by the recording tests: a window of the test's own carrying the board's title and a
// known colour, the independent readers of a recording (ffprobe, ffmpeg) and waiting helpers.
#include "../media/mediaprobe.h"

#include "platform/capturesource.h"
#include "record/screenrecorder.h"

#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <cmath>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RecordFixture {

// A plain window titled as the board, filled with one colour.
class BoardWindow : public QWidget
{
public:
    explicit BoardWindow(const QColor &colour, const QSize &size = QSize(640, 360))
    {
        setWindowTitle(QString::fromLatin1(ScreenRecorder::windowTitle));
        setColour(colour);
        setAutoFillBackground(true);
        resize(size);
    }

    // Painted at once, and on the screen when this returns: the paint travels to the display
    // server as a request that may wait in the connection, where a grab on another connection
    // (the recorder's) could still find the old colour after the call. Reading a pixel back is a
    // round trip, which the server answers only after the paint.
    void setColour(const QColor &colour)
    {
        QPalette p = palette();
        p.setColor(QPalette::Window, colour);
        setPalette(p);
        if (!isVisible())
            return;
        repaint();
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 5000) {
            const QImage pixel = screen()->grabWindow(winId(), width() / 2, height() / 2, 1, 1).toImage();
            if (pixel.isNull())
                return;
            const QColor shown = pixel.pixelColor(0, 0);
            if (qAbs(shown.red() - colour.red()) + qAbs(shown.green() - colour.green())
                    + qAbs(shown.blue() - colour.blue()) < 12)
                return;
            QThread::msleep(2);
        }
    }
};

inline bool showAndWait(QWidget &window)
{
    window.show();
    return QTest::qWaitForWindowExposed(&window, 10000);
}

// The average colour of the video frame at `seconds` of a file.
inline QColor frameColour(const QString &file, double seconds)
{
    const QByteArray out = MediaProbe::run(
        QStringLiteral("ffmpeg"),
        {"-v", "error", "-ss", QString::number(seconds), "-i", file, "-frames:v", "1", "-vf",
         "scale=1:1:flags=area", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    if (out.size() < 3)
        return QColor();
    return QColor(uchar(out[0]), uchar(out[1]), uchar(out[2]));
}

// The average colour of every decoded video frame of a file, in order.
inline QVector<QColor> frameColours(const QString &file)
{
    const QByteArray out = MediaProbe::run(QStringLiteral("ffmpeg"),
                                           {"-v", "error", "-i", file, "-map", "0:v:0", "-vf", "scale=1:1:flags=area",
                                            "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    QVector<QColor> colours;
    for (int i = 0; i + 2 < out.size(); i += 3)
        colours << QColor(uchar(out[i]), uchar(out[i + 1]), uchar(out[i + 2]));
    return colours;
}

// Every decoded picture of a file with its presentation time in ms, in order.
struct TimedColour
{
    double ms = 0;
    QColor colour;
};

inline QVector<TimedColour> timedFrameColours(const QString &file)
{
    const QByteArray probed = MediaProbe::run(QStringLiteral("ffprobe"),
                                              {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                               "frame=best_effort_timestamp_time", "-of", "json", file});
    const QJsonArray frames = QJsonDocument::fromJson(probed).object().value(QStringLiteral("frames")).toArray();
    // Every picture as decoded, none repeated or dropped for a constant rate.
    const QByteArray out = MediaProbe::run(QStringLiteral("ffmpeg"),
                                           {"-v", "error", "-i", file, "-map", "0:v:0", "-vsync", "passthrough",
                                            "-vf", "scale=1:1:flags=area", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    QVector<TimedColour> timed;
    for (int i = 0; i < frames.size() && i * 3 + 2 < out.size(); ++i) {
        const double seconds =
            frames.at(i).toObject().value(QStringLiteral("best_effort_timestamp_time")).toString().toDouble();
        timed.append({seconds * 1000.0, QColor(uchar(out[i * 3]), uchar(out[i * 3 + 1]), uchar(out[i * 3 + 2]))});
    }
    return timed;
}

inline bool near(const QColor &a, const QColor &b, int tolerance = 14)
{
    return a.isValid() && qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
           && qAbs(a.blue() - b.blue()) <= tolerance;
}

// The container's duration in seconds (0 when unreadable).
inline double duration(const QString &file)
{
    const QByteArray out = MediaProbe::run(QStringLiteral("ffprobe"),
                                           {"-v", "error", "-show_entries", "format=duration", "-of",
                                            "csv=p=0", file});
    return out.trimmed().toDouble();
}

// Presentation times in ms of one stream's packets ("v:0", "a:0"), read as JSON (MPEG-TS
// packets carry side data that a CSV listing mixes in).
inline QVector<double> packetTimes(const QString &file, const QString &selector)
{
    const QByteArray out = MediaProbe::run(QStringLiteral("ffprobe"),
                                           {"-v", "error", "-select_streams", selector, "-show_entries",
                                            "packet=pts_time", "-of", "json", file});
    QVector<double> times;
    const QJsonArray packets = QJsonDocument::fromJson(out).object().value(QStringLiteral("packets")).toArray();
    for (const QJsonValue &p : packets)
        times << p.toObject().value(QStringLiteral("pts_time")).toString().toDouble() * 1000.0;
    return times;
}

// A paced sine standing in for the microphone: 100 ms packets, as a capture device gives them.
inline void useSineMicrophone(bool on)
{
    CaptureSource::setSubstitutes(QString(), on ? QStringLiteral("sine=frequency=1000:sample_rate=44100:"
                                                                 "samples_per_frame=4410,aformat=channel_"
                                                                 "layouts=stereo,arealtime")
                                                : QString());
}

// A microphone the test plays into: a named pipe of 16-bit mono PCM at 44.1 kHz, read by a
// stand-in graph in packets of a chosen size. A thread of its own writes the current tone at the
// wall clock's pace, so a change of tone is in the sound from the moment it is made. What the
// reader does not take waits in the pipe, as in a capture device's buffer.
class PipeMicrophone
{
public:
    static constexpr int rate = 44100;

    explicit PipeMicrophone(const QString &path) : path(path) {}
    ~PipeMicrophone() { stop(); }
    PipeMicrophone(const PipeMicrophone &) = delete;
    PipeMicrophone &operator=(const PipeMicrophone &) = delete;

    bool start(int frequency)
    {
        tone = frequency;
        ::unlink(path.toLocal8Bit().constData());
        if (::mkfifo(path.toLocal8Bit().constData(), 0600) != 0)
            return false;
        // Read and write ends in one: the open does not wait for the reader, and the reader never
        // sees an end while the test plays.
        fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK);
        if (fd < 0)
            return false;
        // Room for half a minute of sound: the writer never has to wait for the reader.
        ::fcntl(fd, F_SETPIPE_SZ, 4 << 20);
        running = true;
        writer = std::thread([this] { run(); });
        return true;
    }

    void setTone(int frequency) { tone = frequency; }

    // The stand-in graph: packets of `packetSamples` samples as they reach the pipe.
    QString graph(int packetSamples) const
    {
        return QStringLiteral("amovie=filename=%1:f=s16le,asetnsamples=n=%2:p=0").arg(path).arg(packetSamples);
    }

    void stop()
    {
        running = false;
        if (writer.joinable())
            writer.join();
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

private:
    void run()
    {
        QElapsedTimer clock;
        clock.start();
        qint64 made = 0;
        double phase = 0;
        QByteArray waiting;
        while (running) {
            const qint64 due = clock.nsecsElapsed() * rate / 1000000000;
            const int frequency = tone;
            for (; made < due; ++made) {
                const qint16 sample = qint16(9000 * std::sin(phase));
                waiting.append(reinterpret_cast<const char *>(&sample), 2);
                phase = std::fmod(phase + 2 * M_PI * frequency / rate, 2 * M_PI);
            }
            while (!waiting.isEmpty()) {
                const ssize_t written = ::write(fd, waiting.constData(), size_t(waiting.size()));
                if (written <= 0)
                    break;
                waiting.remove(0, int(written));
            }
            QThread::usleep(2000);
        }
    }

    QString path;
    int fd = -1;
    std::atomic<int> tone{0};
    std::atomic<bool> running{false};
    std::thread writer;
};

// For each 10 ms of 16-bit mono samples at `rate`, the one of `tones` (Hz) that holds most of the
// sound there, or 0 where none of them clearly does (silence, a change of tone).
inline QVector<int> dominantTones(const QVector<int16_t> &samples, int rate, const QVector<int> &tones)
{
    const int window = rate / 100;
    QVector<int> found;
    for (int from = 0; from + window <= samples.size(); from += window) {
        QVector<double> power;
        for (const int tone : tones) {
            // Goertzel over a Hann-weighted window.
            const double coefficient = 2 * std::cos(2 * M_PI * tone / rate);
            double s1 = 0;
            double s2 = 0;
            for (int i = 0; i < window; ++i) {
                const double weight = 0.5 - 0.5 * std::cos(2 * M_PI * i / (window - 1));
                const double s0 = weight * samples[from + i] + coefficient * s1 - s2;
                s2 = s1;
                s1 = s0;
            }
            power << s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        }
        const int strongest = int(std::max_element(power.begin(), power.end()) - power.begin());
        bool clear = power[strongest] > 1e9;
        for (int i = 0; i < power.size(); ++i)
            clear = clear && (i == strongest || power[i] * 10 < power[strongest]);
        found << (clear ? tones[strongest] : 0);
    }
    return found;
}

// The longest step between two packets of one stream, in ms.
inline double largestGap(const QVector<double> &times)
{
    double gap = 0;
    for (int i = 1; i < times.size(); ++i)
        gap = std::max(gap, times[i] - times[i - 1]);
    return gap;
}

// What ffmpeg reports while decoding every stream of a file that holds packets to nothing;
// empty when the whole file decodes cleanly.
inline QString decodeErrors(const QString &file)
{
    QStringList arguments{"-v", "error", "-i", file};
    for (const QString &stream : {QStringLiteral("v:0"), QStringLiteral("a:0")}) {
        if (!packetTimes(file, stream).isEmpty())
            arguments << "-map" << QStringLiteral("0:") + stream;
    }
    if (arguments.size() == 4)
        return QStringLiteral("no packets in the file");
    arguments << "-f" << "null" << "-";
    QProcess decoder;
    decoder.setProcessChannelMode(QProcess::MergedChannels);
    decoder.start(QStringLiteral("ffmpeg"), arguments);
    if (!decoder.waitForFinished(60000)) {
        decoder.kill();
        decoder.waitForFinished(2000);
        return QStringLiteral("ffmpeg did not end");
    }
    const QString said = QString::fromUtf8(decoder.readAll()).trimmed();
    if (decoder.exitStatus() != QProcess::NormalExit || decoder.exitCode() != 0)
        return QStringLiteral("ffmpeg ended with %1: %2").arg(decoder.exitCode()).arg(said);
    return said;
}

// The rate a file's video stream declares, and the rate its pictures are held at (pictures
// over the span of their times).
struct FrameRates
{
    double declared = 0;
    double held = 0;
};

inline FrameRates frameRates(const QString &file)
{
    FrameRates rates;
    const QJsonArray streams = MediaProbe::streams(file);
    for (const QJsonValue &s : streams) {
        const QJsonObject stream = s.toObject();
        if (stream.value(QStringLiteral("codec_type")).toString() != QLatin1String("video"))
            continue;
        const QStringList rate = stream.value(QStringLiteral("r_frame_rate")).toString().split(QLatin1Char('/'));
        if (rate.size() == 2 && rate.at(1).toDouble() > 0)
            rates.declared = rate.at(0).toDouble() / rate.at(1).toDouble();
    }
    const QVector<double> times = packetTimes(file, QStringLiteral("v:0"));
    if (times.size() > 1 && times.last() > times.first())
        rates.held = (times.size() - 1) * 1000.0 / (times.last() - times.first());
    return rates;
}

// Threads of this process.
inline int threadCount()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

} // namespace RecordFixture
