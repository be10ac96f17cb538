/*
 * Makes synthetic frames, times the ffmpeg tool scaling those same frames as a per-frame
 * reference, and blocks the calling thread for a set time. The reference cost writes the frames to
 * a raw file and runs ffmpegSeconds twice, once for every frame and once for one, so start-up and
 * probing cancel out in the difference.
 */
#pragma once

// Shared by the picture benchmarks: changing pattern frames, the ffmpeg tool's cost of scaling
// the same raw frames (the reference), and a busy GUI thread.
#include <QColor>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSize>
#include <QTemporaryDir>
#include <QThread>

namespace PictureCost {

constexpr int kFrames = 120;

inline QImage pattern(const QSize &size, int index)
{
    QImage frame(size, QImage::Format_RGB32);
    // Hue steps of 37 and 91 degrees per index make the background and the top-left quarter change
    // from frame to frame.
    frame.fill(QColor::fromHsv((index * 37) % 360, 200, 200));
    QPainter painter(&frame);
    painter.fillRect(QRect(QPoint(0, 0), size / 2), QColor::fromHsv((index * 91) % 360, 255, 120));
    return frame;
}

inline double ffmpegSeconds(const QString &raw, const QSize &frameSize, const QSize &target, int frames)
{
    QProcess ffmpeg;
    QElapsedTimer timer;
    timer.start();
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-f", "rawvideo", "-pix_fmt", "bgra", "-s",
                  QStringLiteral("%1x%2").arg(frameSize.width()).arg(frameSize.height()), "-i", raw,
                  "-frames:v", QString::number(frames), "-filter_threads", "1", "-vf",
                  QStringLiteral("scale=%1:%2:flags=bicubic").arg(target.width()).arg(target.height()), "-f",
                  "null", "-"});
    // Returns -1 if the tool runs longer than 120 s or exits with a nonzero code.
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0)
        return -1;
    return double(timer.nsecsElapsed()) / 1e9;
}

// Milliseconds per frame for the ffmpeg tool, its start-up taken out.
inline double referenceCost(const QSize &frameSize, const QSize &target)
{
    QTemporaryDir dir;
    const QString raw = dir.filePath(QStringLiteral("frames.raw"));
    QFile file(raw);
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    for (int i = 0; i < kFrames; ++i) {
        // Only indices 1 and 2 occur, so the file alternates between two patterns.
        const QImage frame = pattern(frameSize, 1 + i % 2);
        // Format_RGB32 stores each pixel as a native 32-bit 0xffRRGGBB, which on little-endian
        // hosts is the byte order ffmpeg reads as bgra.
        file.write(reinterpret_cast<const char *>(frame.constBits()), frame.sizeInBytes());
    }
    file.close();
    const double all = ffmpegSeconds(raw, frameSize, target, kFrames);
    const double one = ffmpegSeconds(raw, frameSize, target, 1);
    if (all < 0 || one < 0)
        return -1;
    // For example, 1.3 s for all frames and 0.1 s for one gives 1200 ms over 119 frames, about
    // 10.1 ms; qMax keeps noise from going negative.
    return qMax(0.0, all - one) * 1000 / (kFrames - 1);
}

inline void busyFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    // Sleeping in 0.5 ms slices keeps the thread away from its event loop for the whole span
    // without spinning a core.
    while (timer.elapsed() < ms)
        QThread::usleep(500);
}

} // namespace PictureCost
