#pragma once

#include "nginxrunner.h"
#include "soundrecording.h"

#include "media/audioplayer.h"
#include "media/pullenginefactory.h"
#include "platform/echocanceller.h"

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

// What every test of the pull engines runs on: participants published by the ffmpeg tool
// through a private nginx, decoded by the pool's engines; the sound plays on a private sound
// server and is recorded into a file the test reads back. A test class derives from it and
// adds its own test functions.
class PullTestBed : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        soundFile = dir->filePath(QStringLiteral("played.raw"));
        // Everything played is recorded into a file, in real time.
        QVERIFY2(recording.start(soundFile, AudioPlayer::sampleRate), qPrintable(recording.errorString()));
        EchoCanceller::create();
        nginx = std::make_unique<NginxRunner>();
        QVERIFY2(nginx->start(), qPrintable(nginx->errorString()));
    }

    void cleanupTestCase()
    {
        AudioPlayer::instance().closeDevice();
        EchoCanceller::destroy();
        nginx.reset();
        recording.stop();
    }

    void cleanup()
    {
        // A function that failed while the media server was down leaves it down: the next starts
        // with one running, so a miss stays that function's own.
        if (nginx && !nginx->isRunning())
            QVERIFY2(nginx->start(), qPrintable(nginx->errorString()));
    }

protected:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<NginxRunner> nginx;
    SoundRecording recording;
    QString soundFile;
};

// A paced publisher: a plain colour picture and a sine tone, H.264 and AAC in FLV.
class Publisher
{
public:
    Publisher(const QString &url, const QString &colour, const QSize &size, int tone, int rate, int channels)
    {
        process.setProgram(QStringLiteral("ffmpeg"));
        process.setArguments({"-v", "error", "-re",
                              "-f", "lavfi", "-i",
                              QStringLiteral("color=c=%1:size=%2x%3:rate=15").arg(colour).arg(size.width()).arg(size.height()),
                              "-f", "lavfi", "-i",
                              // The tone at the same level in every channel.
                              QStringLiteral("sine=frequency=%1:sample_rate=%2,pan=%3|c0=c0%4")
                                  .arg(tone).arg(rate)
                                  .arg(channels == 2 ? QStringLiteral("stereo") : QStringLiteral("mono"))
                                  .arg(channels == 2 ? QStringLiteral("|c1=c0") : QString()),
                              "-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-g", "15",
                              "-pix_fmt", "yuv420p",
                              "-c:a", "aac", "-ar", QString::number(rate), "-ac", QString::number(channels),
                              "-f", "flv", url});
        process.start();
    }
    ~Publisher()
    {
        process.kill();
        process.waitForFinished(3000);
    }
    QProcess process;
};

// Results and pictures the pool reports, by user.
struct PoolSpy
{
    explicit PoolSpy(PullEngineFactory *pool)
        : results(pool, &PullEngineFactory::pullStreamResultOut), images(pool, &PullEngineFactory::showVideoImageOut)
    {
    }
    int successes(const QString &user) const
    {
        int n = 0;
        for (const QList<QVariant> &r : results)
            n += r.at(0).toBool() && r.at(1).toString() == user ? 1 : 0;
        return n;
    }
    QList<QImage> imagesOf(const QString &user) const
    {
        QList<QImage> list;
        for (const QList<QVariant> &r : images)
            if (r.at(0).toString() == user)
                list << r.at(1).value<QImage>();
        return list;
    }
    bool waitSuccess(const QString &user, int count = 1, int ms = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (successes(user) < count && t.elapsed() < ms)
            QTest::qWait(50);
        return successes(user) >= count;
    }
    QSignalSpy results;
    QSignalSpy images;
};

inline QString pullUrlOf(const NginxRunner &nginx, const QString &stream)
{
    return nginx.rtmpUrl(stream) + QStringLiteral(" live=1 timeout=7");
}

// Waits until nginx has a publisher on each stream: a pull started then finds its source.
inline bool published(const NginxRunner &nginx, const QStringList &streams)
{
    return QTest::qWaitFor([&] {
        return std::all_of(streams.begin(), streams.end(), [&](const QString &s) { return nginx.isPublishing(s); });
    }, 20000);
}

// Amplitude of one frequency in 16-bit samples (Goertzel).
inline double goertzel(const QVector<int16_t> &samples, double frequency, int rate)
{
    const double w = 2.0 * M_PI * frequency / rate;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0;
    double s2 = 0;
    for (const int16_t x : samples) {
        const double s = x + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return 2.0 * std::sqrt(std::max(power, 0.0)) / samples.size();
}

// The median amplitude over 100 ms pieces: a piece where a source's sound jumped (its buffer
// ran full while the output fell behind) does not decide.
inline double toneAmplitude(const QVector<int16_t> &samples, double frequency, int rate)
{
    QVector<double> pieces;
    for (int i = 0; i + rate / 10 <= samples.size(); i += rate / 10)
        pieces << goertzel(samples.mid(i, rate / 10), frequency, rate);
    if (pieces.isEmpty())
        return 0;
    std::sort(pieces.begin(), pieces.end());
    return pieces.at(pieces.size() / 2);
}

inline QVector<int16_t> samplesBetween(const QString &file, qint64 from, qint64 to)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    from &= ~qint64(1);
    f.seek(from);
    const QByteArray bytes = f.read(to - from);
    QVector<int16_t> samples(bytes.size() / 2);
    memcpy(samples.data(), bytes.constData(), static_cast<size_t>(samples.size()) * 2);
    return samples;
}
