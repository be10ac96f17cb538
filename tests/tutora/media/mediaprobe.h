#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cmath>
#include <cstdint>

// The independent reader of what was published: the ffprobe and ffmpeg command-line tools.
namespace MediaProbe {

inline QByteArray run(const QString &program, const QStringList &args, int timeoutMs = 60000)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(2000);
        return QByteArray();
    }
    return process.readAllStandardOutput();
}

// The streams of a file with their frames counted.
inline QJsonArray streams(const QString &file)
{
    const QByteArray out = run(QStringLiteral("ffprobe"),
                               {"-v", "error", "-count_frames", "-show_streams", "-of", "json", file});
    return QJsonDocument::fromJson(out).object().value(QStringLiteral("streams")).toArray();
}

// Presentation times in milliseconds of one stream's packets ("v:0", "a:0").
inline QVector<double> packetTimes(const QString &file, const QString &selector)
{
    const QByteArray out = run(QStringLiteral("ffprobe"),
                               {"-v", "error", "-select_streams", selector, "-show_entries",
                                "packet=pts_time", "-of", "csv=p=0", file});
    QVector<double> times;
    for (const QByteArray &line : out.split('\n'))
        if (!line.trimmed().isEmpty())
            times << line.trimmed().toDouble() * 1000.0;
    return times;
}

// The first audio stream decoded to 16-bit mono samples at its own rate.
inline QVector<int16_t> decodedAudio(const QString &file, int rate)
{
    const QByteArray out = run(QStringLiteral("ffmpeg"),
                               {"-v", "error", "-i", file, "-map", "0:a:0", "-f", "s16le", "-ac", "1",
                                "-ar", QString::number(rate), "-"});
    QVector<int16_t> samples(out.size() / 2);
    memcpy(samples.data(), out.constData(), static_cast<size_t>(samples.size()) * 2);
    return samples;
}

// Frequency of a tone by its rising zero crossings, over the middle of the samples.
inline double toneFrequency(const QVector<int16_t> &samples, int rate)
{
    const int from = samples.size() / 4;
    const int to = samples.size() * 3 / 4;
    int crossings = 0;
    int first = -1;
    int last = -1;
    for (int i = from + 1; i < to; ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            if (first < 0)
                first = i;
            last = i;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0;
    return (crossings - 1) * double(rate) / (last - first);
}

} // namespace MediaProbe
