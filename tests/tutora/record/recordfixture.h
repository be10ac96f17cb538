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
#include <QPalette>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include <csignal>

namespace RecordFixture {

// A plain window titled as the board, filled with one colour.
class BoardWindow : public QWidget
{
public:
    explicit BoardWindow(const QColor &colour, const QSize &size = QSize(640, 360))
    {
        setWindowTitle(QString::fromLatin1(ScreenRecorder::windowTitle));
        QPalette p = palette();
        p.setColor(QPalette::Window, colour);
        setPalette(p);
        setAutoFillBackground(true);
        resize(size);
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
