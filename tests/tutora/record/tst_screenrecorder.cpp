// The screen recorder and its manager under Xvfb: a window of the test's own titled as the
// board, the private sound server's sine microphone, the MPEG-TS file read back with ffprobe
// and ffmpeg, and the live share against nginx-rtmp, started by a type-28 line of the
// class-server peer. A grab that cannot end is a second display server of the test's own,
// frozen by the test.
#include "recordfixture.h"

#include "../classlink/managerfixture.h"
#include "../media/markwriter.h"
#include "../media/syncmarks.h"
#include "../media/wedgedsource.h"
#include "logcapture.h"
#include "nginxrunner.h"
#include "pulserunner.h"
#include "pulseserver.h"
#include "sparedisplay.h"
#include "testenv.h"

#include "media/capturereader.h"
#include "media/pushcaptureguard.h"
#include "platform/capturedevicelist.h"
#include "record/media.h"
#include "record/recordscreenmanager.h"
#include "record/screenrecorder.h"
#include "utils/globalvalues.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QThread>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>
#include <unistd.h>

using namespace RecordFixture;

class TstScreenRecorder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void recordsWindowAndMicrophone();
    void pauseIsLeftOutOfTheTimeline();
    void pauseDropsItsSoundWhateverThePacketSize_data();
    void pauseDropsItsSoundWhateverThePacketSize();
    void fileEmptyAtTheStopIsKept();
    void startFailures_data();
    void startFailures();
    void stopDuringStartLeavesNothingRunning();
    void shareStartsFromTheClassServer();
    void stalledShareNeverStallsTheRecording();
    void fullDiskIsNoticed();
    void frozenSoundServerNeverHoldsTheStop();
    void wedgedGrabIsLetGoAndTheNextStartWaits();
    void stopEndsTheRecordingWhileTheMicrophoneIsWedged();
    void silentMicrophoneEndsTheRecordingWithItsFailure();
    void restartRightAfterAStopKeepsItsOwner();
    void prefixOnDiskPlaysWhileRecording();
    void lateFramesLeaveNoHoleInTheTimeline();
    void soundKeepsToItsPicture_data();
    void soundKeepsToItsPicture();
    void keepsTheWindowsProportions_data();
    void keepsTheWindowsProportions();

private:
    // Records for about `ms`, then stops and waits for the end; the file's path.
    QString record(RecordScreenManager &manager, const QString &name, int ms);

    QTemporaryDir dir;
    std::unique_ptr<PulseRunner> pulse;
    std::unique_ptr<BoardWindow> window;
    const QColor colour{200, 40, 60};
    // The test's own display, where the grab is pointed back after a test took it elsewhere.
    QByteArray ownDisplay;
};

void TstScreenRecorder::initTestCase()
{
    TestEnv::freshHome();
    QVERIFY(dir.isValid());
    ownDisplay = qgetenv("DISPLAY");
}

void TstScreenRecorder::init()
{
    useSineMicrophone(true);
    window = std::make_unique<BoardWindow>(colour);
    QVERIFY(showAndWait(*window));
    g_shareActive = false;
    g_recordError = false;
}

void TstScreenRecorder::cleanup()
{
    window.reset();
    if (pulse)
        pulse->stop();
    pulse.reset();
    useSineMicrophone(false);
    qputenv("DISPLAY", ownDisplay);
}

// The codecs an independent reader finds in a published stream (empty when none is there). The
// reader ends once it knows each stream's codec: it does not first count pictures for their
// rate, which took it about three seconds more on a live stream.
static QStringList sharedCodecs(const QString &url, int timeoutSeconds = 8)
{
    const QByteArray probe = MediaProbe::run(
        QStringLiteral("ffprobe"), {"-v", "error", "-rw_timeout", QString::number(timeoutSeconds * 1000000),
                                     "-fpsprobesize", "0", "-show_streams", "-of", "json",
                                     url + QStringLiteral(" live=1")},
        (timeoutSeconds + 20) * 1000);
    QStringList codecs;
    for (const QJsonValue &s : QJsonDocument::fromJson(probe).object().value("streams").toArray())
        codecs << s.toObject().value("codec_name").toString();
    codecs.sort();
    return codecs;
}

QString TstScreenRecorder::record(RecordScreenManager &manager, const QString &name, int ms)
{
    const QString file = dir.filePath(name);
    QSignalSpy success(&manager, &RecordScreenManager::signalRecordSuccess);
    QSignalSpy finished(&manager, &RecordScreenManager::signalRecordFinished);
    manager.setRecordFile(file);
    manager.StartRecord();
    if (!success.wait(15000))
        return QString();
    QTest::qWait(ms);
    manager.exitRecord();
    if (!finished.wait(10000))
        return QString();
    return file;
}

void TstScreenRecorder::recordsWindowAndMicrophone()
{
    RecordScreenManager manager;
    QSignalSpy timer(&manager, &RecordScreenManager::signalRecordTimer);
    const QString file = record(manager, QStringLiteral("plain.ts"), 3200);
    QVERIFY(!file.isEmpty());
    QCOMPARE(manager.getStatus(), int(RecordScreenManager::Idle));

    // The recorded time went up while recording, in whole seconds of audio.
    QVERIFY(timer.size() >= 4);
    QVERIFY(timer.last().at(0).toLongLong() >= 2);

    const QJsonArray streams = MediaProbe::streams(file);
    QCOMPARE(streams.size(), 2);
    const QJsonObject audio = streams.at(0).toObject();
    const QJsonObject video = streams.at(1).toObject();
    QCOMPARE(audio.value("codec_name").toString(), QStringLiteral("aac"));
    QCOMPARE(audio.value("channels").toInt(), 1);
    QCOMPARE(audio.value("sample_rate").toString(), QStringLiteral("32000"));
    QCOMPARE(video.value("codec_name").toString(), QStringLiteral("h264"));
    QCOMPARE(video.value("profile").toString(), QStringLiteral("Constrained Baseline"));
    QCOMPARE(video.value("width").toInt(), 1280);
    QCOMPARE(video.value("height").toInt(), 720);
    QCOMPARE(video.value("pix_fmt").toString(), QStringLiteral("yuv420p"));
    // About 20 pictures a second at most.
    const int frames = video.value("nb_read_frames").toString().toInt();
    QVERIFY2(frames >= 20 && frames <= 75, qPrintable(QString::number(frames)));

    const double seconds = duration(file);
    QVERIFY2(seconds > 2.4 && seconds < 4.2, qPrintable(QString::number(seconds)));
    // The last second is in the file: both streams reach its end.
    const QVector<double> videoTimes = packetTimes(file, "v:0");
    const QVector<double> audioTimes = packetTimes(file, "a:0");
    QVERIFY(!videoTimes.isEmpty() && !audioTimes.isEmpty());
    const double end = std::max(videoTimes.last(), audioTimes.last());
    const double start = std::min(videoTimes.first(), audioTimes.first());
    QVERIFY2(videoTimes.last() > end - 400, qPrintable(QString::number(end - videoTimes.last())));
    QVERIFY2(audioTimes.last() > end - 400, qPrintable(QString::number(end - audioTimes.last())));
    QVERIFY2((end - start) / 1000.0 > seconds - 0.5, qPrintable(QString::number(end - start)));
    // The file holds its pictures at the rate it declares.
    const FrameRates rates = frameRates(file);
    QCOMPARE(rates.declared, double(ScreenRecorder::frameRate));
    QVERIFY2(qAbs(rates.held - rates.declared) < rates.declared * 0.05,
             qPrintable(QStringLiteral("declared %1, held %2").arg(rates.declared).arg(rates.held)));

    // The picture is the window's, the sound the microphone's tone.
    const QVector<QColor> colours = frameColours(file);
    QVERIFY(colours.size() >= 20);
    QVERIFY2(near(colours.at(colours.size() / 2), colour), qPrintable(colours.at(colours.size() / 2).name()));
    QVERIFY2(near(colours.last(), colour), qPrintable(colours.last().name()));
    const double tone = MediaProbe::toneFrequency(MediaProbe::decodedAudio(file, 32000), 32000);
    QVERIFY2(qAbs(tone - 1000) < 15, qPrintable(QString::number(tone)));
}

void TstScreenRecorder::pauseIsLeftOutOfTheTimeline()
{
    RecordScreenManager manager;
    QSignalSpy success(&manager, &RecordScreenManager::signalRecordSuccess);
    QSignalSpy finished(&manager, &RecordScreenManager::signalRecordFinished);
    const QString file = dir.filePath(QStringLiteral("paused.ts"));
    manager.setRecordFile(file);
    manager.StartRecord();
    QVERIFY(success.wait(15000));
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(1500);
    manager.PauseRecord(true);
    QElapsedTimer paused;
    paused.start();
    QTest::qWait(1200);
    manager.PauseRecord(false);
    const qint64 pausedMs = paused.elapsed();
    QTest::qWait(1500);
    manager.exitRecord();
    const qint64 wallMs = wall.elapsed();
    QVERIFY(finished.wait(10000));

    const double seconds = duration(file);
    // The file is shorter than the wall time by about the pause.
    QVERIFY2(seconds * 1000 < wallMs - pausedMs + 700,
             qPrintable(QStringLiteral("%1 s, wall %2 ms, paused %3 ms").arg(seconds).arg(wallMs).arg(pausedMs)));
    QVERIFY2(seconds > 2.2, qPrintable(QString::number(seconds)));
    // No hole where the pause was, in either stream.
    const double videoGap = largestGap(packetTimes(file, "v:0"));
    const double audioGap = largestGap(packetTimes(file, "a:0"));
    QVERIFY2(videoGap < 500, qPrintable(QString::number(videoGap)));
    QVERIFY2(audioGap < 100, qPrintable(QString::number(audioGap)));
    QVERIFY(!g_recordPaused);
}

void TstScreenRecorder::pauseDropsItsSoundWhateverThePacketSize_data()
{
    QTest::addColumn<int>("packetSamples");
    // A sound card read without a sound server delivers packets this small.
    QTest::newRow("10 ms packets") << PipeMicrophone::rate / 100;
    QTest::newRow("100 ms packets") << PipeMicrophone::rate / 10;
}

void TstScreenRecorder::pauseDropsItsSoundWhateverThePacketSize()
{
    QFETCH(int, packetSamples);
    // Each part of the recording has a tone and a window colour of its own, changed together:
    // the pause's tone must not be in the file, and each change must reach sound and picture at
    // the same time of the file, after the resume as before the pause.
    enum Tone { First = 1000, Second = 600, Paused = 2500, Last = 1500 };
    const QColor second(40, 190, 60);
    const QColor paused(230, 210, 40);
    const QColor last(40, 70, 200);
    PipeMicrophone microphone(dir.filePath(QStringLiteral("microphone.pcm")));
    QVERIFY(microphone.start(First));
    CaptureSource::setSubstitutes(QString(), microphone.graph(packetSamples));
    const auto mark = [&](Tone tone, const QColor &colour) {
        window->setColour(colour);
        microphone.setTone(tone);
    };

    RecordScreenManager manager;
    QSignalSpy success(&manager, &RecordScreenManager::signalRecordSuccess);
    QSignalSpy finished(&manager, &RecordScreenManager::signalRecordFinished);
    const QString file = dir.filePath(QStringLiteral("paused-marks-%1.ts").arg(packetSamples));
    manager.setRecordFile(file);
    manager.StartRecord();
    QVERIFY(success.wait(15000));
    QTest::qWait(1500);
    mark(Second, second);
    QTest::qWait(1500);
    manager.PauseRecord(true);
    mark(Paused, paused);
    QTest::qWait(7000);
    mark(Second, second);
    manager.PauseRecord(false);
    QTest::qWait(1500);
    mark(Last, last);
    QTest::qWait(1500);
    manager.exitRecord();
    QVERIFY(finished.wait(10000));
    microphone.stop();

    // The sound, 10 ms at a time from the audio stream's first packet.
    const QVector<double> audioTimes = packetTimes(file, QStringLiteral("a:0"));
    QVERIFY(!audioTimes.isEmpty());
    const QVector<int> tones = dominantTones(MediaProbe::decodedAudio(file, 32000), 32000, {First, Second, Paused, Last});
    const auto soundOf = [&](Tone tone) {
        for (int i = 0; i + 2 < tones.size(); ++i)
            if (tones[i] == tone && tones[i + 1] == tone && tones[i + 2] == tone)
                return audioTimes.first() + i * 10.0;
        return -1.0;
    };
    const QVector<TimedColour> pictures = timedFrameColours(file);
    QVERIFY(pictures.size() > 30);
    const auto pictureOf = [&](const QColor &colour) {
        for (const TimedColour &picture : pictures)
            if (near(picture.colour, colour, 30))
                return picture.ms;
        return -1.0;
    };
    const int pauseSoundMs = int(std::count(tones.begin(), tones.end(), int(Paused))) * 10;
    const double secondSound = soundOf(Second);
    const double lastSound = soundOf(Last);
    const double secondPicture = pictureOf(second);
    const double lastPicture = pictureOf(last);
    QVERIFY2(secondSound > 0 && lastSound > 0, "a tone is missing from the file");
    QVERIFY2(secondPicture > 0 && lastPicture > 0, "a colour is missing from the file");
    const double beforePause = secondSound - secondPicture;
    const double afterResume = lastSound - lastPicture;
    qInfo() << "sound of the pause:" << pauseSoundMs << "ms; sound after picture before the pause:" << beforePause
            << "ms, after the resume:" << afterResume << "ms";
    // At most the one packet that holds the moment of the resume (the stand-in takes the pipe
    // 1024 samples at a time, so never less than that), and a window at each change of tone.
    const int allowedMs = std::max(packetSamples, 1024) * 1000 / PipeMicrophone::rate + 20;
    QVERIFY2(pauseSoundMs <= allowedMs,
             qPrintable(QStringLiteral("%1 ms of the pause's sound, %2 ms allowed").arg(pauseSoundMs).arg(allowedMs)));
    QVERIFY2(pictureOf(paused) < 0, "a picture of the pause is in the file");
    // A picture is taken every 100 ms: the two marks may each fall up to that late, and a grab
    // on a loaded machine a little later still (seen: 120 ms apart with no fault). The fault
    // this guards against moved the sound by the better part of a second. Not judged
    // sanitized: there the window grab itself takes longer than a picture's interval on a loaded
    // machine, and the pictures fall late by that, whatever the sound does.
#if !defined(__SANITIZE_ADDRESS__)
    QVERIFY2(qAbs(afterResume - beforePause) < 200,
             qPrintable(QStringLiteral("sound after picture by %1 ms before the pause, %2 ms after the resume")
                            .arg(beforePause)
                            .arg(afterResume)));
#endif
}

void TstScreenRecorder::fileEmptyAtTheStopIsKept()
{
    // Early in a recording the muxer still holds everything: the file is empty on disk when
    // the stop comes, and its content arrives with the end. A stop before the first picture
    // and sound were taken (a loaded machine) finds nothing to keep: that stop is tried again
    // a little later, until one falls between the first packets and the first write to disk.
    const QRegularExpression holds(QStringLiteral("the recording holds (\\d+) pictures and (\\d+) sound frames"));
    for (int waitMs = 100; waitMs <= 3200; waitMs *= 2) {
        LogCapture log;
        RecordScreenManager manager;
        QSignalSpy success(&manager, &RecordScreenManager::signalRecordSuccess);
        QSignalSpy finished(&manager, &RecordScreenManager::signalRecordFinished);
        const QString file = dir.filePath(QStringLiteral("short%1.ts").arg(waitMs));
        manager.setRecordFile(file);
        manager.StartRecord();
        QVERIFY(success.wait(15000));
        QTest::qWait(waitMs);
        const bool emptyAtTheStop = QFileInfo(file).size() == 0;
        manager.exitRecord();
        QVERIFY(finished.wait(10000));
        QTRY_COMPARE_WITH_TIMEOUT(manager.leavingRecorders(), 0, 10000);
        if (!emptyAtTheStop)
            QSKIP("the file already had content at the stop");
        QRegularExpressionMatch counts;
        for (const QString &line : log.messages())
            if ((counts = holds.match(line)).hasMatch())
                break;
        QVERIFY2(counts.hasMatch(), "the recording's end was not logged");
        if (counts.captured(1).toInt() == 0 || counts.captured(2).toInt() == 0)
            continue;
        QVERIFY(QFileInfo(file).size() > 0);
        QCOMPARE(MediaProbe::streams(file).size(), 2);
        return;
    }
    QSKIP("no stop fell between the first packets and the first write to disk");
}

void TstScreenRecorder::startFailures_data()
{
    QTest::addColumn<QString>("missing");
    QTest::addColumn<int>("code");
    QTest::newRow("only a speaker's monitor") << "microphone" << 1;
    // Without a sound server only a sound card's own capture devices are microphones: a machine
    // with none has no microphone at all (ALSA's plug-in names are not offered to open).
    QTest::newRow("no sound server, no sound card") << "server" << 1;
    QTest::newRow("no window") << "window" << 10;
    QTest::newRow("no folder for the file") << "folder" << 28;
}

void TstScreenRecorder::startFailures()
{
    QFETCH(QString, missing);
    QFETCH(int, code);
    if (missing == QLatin1String("server") && !CaptureDeviceList::alsaCaptureDevices().isEmpty())
        QSKIP("this machine has a sound card to capture from");
    const QByteArray serverBefore = qgetenv("PULSE_SERVER");
    PulseServer speakersOnly;
    if (missing == QLatin1String("microphone") || missing == QLatin1String("server"))
        useSineMicrophone(false);
    if (missing == QLatin1String("microphone"))
        QVERIFY(speakersOnly.start());
    if (missing == QLatin1String("window"))
        window->hide();
    const QString file = missing == QLatin1String("folder") ? dir.filePath(QStringLiteral("none/x.ts"))
                                                            : dir.filePath(QStringLiteral("failed.ts"));
    const int threadsBefore = threadCount();
    {
        RecordScreenManager manager;
        QStringList order;
        connect(&manager, &RecordScreenManager::signalRecordFinished, this, [&] { order << "finished"; });
        connect(&manager, &RecordScreenManager::signalRecordError, this,
                [&](int c) { order << QStringLiteral("error %1").arg(c); });
        QSignalSpy error(&manager, &RecordScreenManager::signalRecordError);
        QSignalSpy success(&manager, &RecordScreenManager::signalRecordSuccess);
        manager.setRecordFile(file);
        manager.StartRecord();
        QVERIFY(error.wait(15000));
        QCOMPARE(order, QStringList({"finished", QStringLiteral("error %1").arg(code)}));
        QVERIFY(g_recordError);
        QCOMPARE(manager.getStatus(), int(RecordScreenManager::Idle));
        // The recorder is freed once its start has ended.
        QTRY_COMPARE_WITH_TIMEOUT(manager.leavingRecorders(), 0, 10000);
        QVERIFY(success.isEmpty());
    }
    QVERIFY(!QFileInfo::exists(file));
    QTRY_VERIFY_WITH_TIMEOUT(threadCount() <= threadsBefore, 10000);
    speakersOnly.stop();
    qputenv("PULSE_SERVER", serverBefore);
}

void TstScreenRecorder::stopDuringStartLeavesNothingRunning()
{
    RecordScreenManager manager;
    QSignalSpy finished(&manager, &RecordScreenManager::signalRecordFinished);
    QSignalSpy success(&manager, &RecordScreenManager::signalRecordSuccess);
    const QString file = dir.filePath(QStringLiteral("stopped.ts"));
    const int threadsBefore = threadCount();
    manager.setRecordFile(file);
    manager.StartRecord();
    QCOMPARE(manager.getStatus(), int(RecordScreenManager::Starting));
    manager.exitRecord();
    // Let go at once, without the 2000 ms wait.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(manager.getStatus(), int(RecordScreenManager::Idle));
    // The start ends by itself and the recorder is freed: nothing keeps running.
    QTRY_COMPARE_WITH_TIMEOUT(manager.leavingRecorders(), 0, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(threadCount() <= threadsBefore, 10000);
    QVERIFY(success.isEmpty());
    QVERIFY(!QFileInfo::exists(file));

    // The same manager records again.
    const QString next = record(manager, QStringLiteral("after-stop.ts"), 1200);
    QVERIFY(!next.isEmpty());
    QVERIFY(duration(next) > 0.6);
}

void TstScreenRecorder::shareStartsFromTheClassServer()
{
    NginxRunner nginx;
    QVERIFY2(nginx.start(), qPrintable(nginx.errorString()));
    ManagerFixture::resetGlobals();
    ManagerFixture::Session session;
    QVERIFY(session.start());
    RecordScreenManager manager;
    // The board passes the class server's share notice on to the recording.
    connect(&session.manager, &SocketClientManager::signalAliyunShare, &manager, &RecordScreenManager::onSloStartShare);
    QSignalSpy success(&manager, &RecordScreenManager::signalRecordSuccess);
    QSignalSpy finished(&manager, &RecordScreenManager::signalRecordFinished);
    const QString file = dir.filePath(QStringLiteral("shared.ts"));
    manager.setRecordFile(file);
    manager.StartRecord();
    QVERIFY(success.wait(15000));

    // Not an rtmp address: refused, the recording goes on alone.
    {
        LogCapture log;
        QVERIFY(session.peer.sendLine({"28", "u1", "http://127.0.0.1:1/live/x", "1"}));
        QTRY_VERIFY_WITH_TIMEOUT(log.anyContains(QStringLiteral("not an rtmp address")), 10000);
        QVERIFY(!g_shareActive);
    }

    QVERIFY(session.peer.sendLine({"28", "u1", nginx.rtmpUrl(QStringLiteral("share1")), "1"}));
    QTRY_VERIFY_WITH_TIMEOUT(g_shareActive, 10000);
    // An independent reader pulls the share from nginx while the recording runs.
    QCOMPARE(sharedCodecs(nginx.rtmpUrl(QStringLiteral("share1"))), QStringList({"aac", "h264"}));

    // A second address replaces the first share, which is closed, not left open.
    LogCapture closing;
    QVERIFY(session.peer.sendLine({"28", "u1", nginx.rtmpUrl(QStringLiteral("share2")), "1"}));
    QTRY_VERIFY_WITH_TIMEOUT(closing.anyContains(QStringLiteral("ShareRtmpContext::close")), 10000);
    QVERIFY(g_shareActive);
    QCOMPARE(sharedCodecs(nginx.rtmpUrl(QStringLiteral("share2"))), QStringList({"aac", "h264"}));
    QCOMPARE(sharedCodecs(nginx.rtmpUrl(QStringLiteral("share1")), 3), QStringList());

    // Sharing cleared (a class started): the share is closed, the recording goes on.
    g_shareActive = false;
    // Probed once a try: each probe of a stream that is gone waits out its 3 s.
    QVERIFY(QTest::qWaitFor([&] { return sharedCodecs(nginx.rtmpUrl(QStringLiteral("share2")), 3).isEmpty(); }, 20000));
    QSignalSpy recorded(&manager, &RecordScreenManager::signalRecordTimer);
    QVERIFY(recorded.wait(5000));
    const qlonglong atClear = recorded.last().at(0).toLongLong();
    QTRY_VERIFY_WITH_TIMEOUT(recorded.last().at(0).toLongLong() >= atClear + 2, 10000);

    manager.exitRecord();
    QVERIFY(finished.wait(10000));
    QVERIFY(!g_shareActive);
    QCOMPARE(MediaProbe::streams(file).size(), 2);
    QVERIFY(duration(file) > 1.0);
    // The recording does not write the address whole to the log: it may carry a key. (The
    // class-server link logs the line it received.)
    for (const QString &message : closing.messages())
        QVERIFY2(!message.contains(QStringLiteral("/live/share")) || message.contains(QStringLiteral("recvAliyunAddress")),
                 qPrintable(message));
}

void TstScreenRecorder::stalledShareNeverStallsTheRecording()
{
    NginxRunner nginx;
    QVERIFY2(nginx.start(), qPrintable(nginx.errorString()));
    RecordScreenManager manager;
    QSignalSpy success(&manager, &RecordScreenManager::signalRecordSuccess);
    QSignalSpy finished(&manager, &RecordScreenManager::signalRecordFinished);
    QSignalSpy timer(&manager, &RecordScreenManager::signalRecordTimer);
    const QString file = dir.filePath(QStringLiteral("stalled-share.ts"));
    manager.setRecordFile(file);
    manager.StartRecord();
    QVERIFY(success.wait(15000));

    // The share server stops answering: the open waits off the GUI thread and gives up.
    nginx.pause();
    LogCapture log;
    g_shareRtmpUrl = nginx.rtmpUrl(QStringLiteral("stalled"));
    QElapsedTimer gui;
    gui.start();
    manager.onSloStartShare();
    QVERIFY2(gui.elapsed() < 1000, qPrintable(QString::number(gui.elapsed())));
    timer.clear();
    QTRY_VERIFY_WITH_TIMEOUT(log.anyContains(QStringLiteral("open share rtmp failed!")), 20000);
    QVERIFY(!g_shareActive);
    // Meanwhile the GUI thread kept its 500 ms ticks and the recorded time went on.
    QVERIFY2(timer.size() >= 6, qPrintable(QString::number(timer.size())));
    QVERIFY(timer.last().at(0).toLongLong() > timer.first().at(0).toLongLong() + 2);
    nginx.resume();

    QElapsedTimer stop;
    stop.start();
    manager.exitRecord();
    QVERIFY(finished.wait(10000));
    QVERIFY2(stop.elapsed() < RecordScreenManager::forceExitMs, qPrintable(QString::number(stop.elapsed())));
    QVERIFY(duration(file) > 4.0);
}

void TstScreenRecorder::fullDiskIsNoticed()
{
    // The file lands on a device that is always full.
    const QString file = dir.filePath(QStringLiteral("full.ts"));
    QVERIFY(QFile::link(QStringLiteral("/dev/full"), file));
    LogCapture log;
    RecordScreenManager manager;
    QSignalSpy success(&manager, &RecordScreenManager::signalRecordSuccess);
    QSignalSpy finished(&manager, &RecordScreenManager::signalRecordFinished);
    manager.setRecordFile(file);
    manager.StartRecord();
    QVERIFY(success.wait(15000));
    QTRY_VERIFY_WITH_TIMEOUT(log.anyContains(QStringLiteral("fail file")) || log.anyContains(QStringLiteral(" write video fail")),
                             20000);
    QVERIFY(log.anyContains(QStringLiteral("No space left on device")));
    manager.exitRecord();
    QVERIFY(finished.wait(10000));
    QTRY_COMPARE_WITH_TIMEOUT(manager.leavingRecorders(), 0, 10000);
}

void TstScreenRecorder::frozenSoundServerNeverHoldsTheStop()
{
    // A real sound server's microphone, whose reads block while the server is stopped.
    useSineMicrophone(false);
    pulse = std::make_unique<PulseRunner>();
    QVERIFY2(pulse->start(1000), qPrintable(pulse->errorString()));
    RecordScreenManager manager;
    QSignalSpy success(&manager, &RecordScreenManager::signalRecordSuccess);
    QSignalSpy finished(&manager, &RecordScreenManager::signalRecordFinished);
    const QString frozen = dir.filePath(QStringLiteral("stalled.ts"));
    manager.setRecordFile(frozen);
    manager.StartRecord();
    QVERIFY(success.wait(15000));
    QTest::qWait(800);

    // The sound server freezes: the microphone's read hangs, on the reader's thread only, so the
    // recorder ends at the stop by itself and the manager has nothing to let go.
    const qint64 pid = pulse->processId();
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);
    QElapsedTimer sinceStop;
    sinceStop.start();
    manager.exitRecord();
    QVERIFY(finished.wait(10000));
    const qint64 stopMs = sinceStop.elapsed();
    qInfo() << "the stop ended the recording in" << stopMs << "ms";
    QVERIFY2(stopMs < RecordScreenManager::forceExitMs, qPrintable(QString::number(stopMs)));
    QCOMPARE(manager.leavingRecorders(), 0);
    QCOMPARE(decodeErrors(frozen), QString());

    // Once the server answers again, the next recording takes the microphone as before.
    QCOMPARE(::kill(pid_t(pid), SIGCONT), 0);
    manager.setRecordFile(dir.filePath(QStringLiteral("after-stall.ts")));
    success.clear();
    manager.StartRecord();
    QVERIFY(success.wait(20000));
    QTest::qWait(1200);
    finished.clear();
    manager.exitRecord();
    QVERIFY(finished.wait(10000));
    QTRY_COMPARE_WITH_TIMEOUT(manager.leavingRecorders(), 0, 10000);
    QVERIFY(duration(dir.filePath(QStringLiteral("after-stall.ts"))) > 0.5);
}

void TstScreenRecorder::wedgedGrabIsLetGoAndTheNextStartWaits()
{
    // The recording grabs its window from the spare display: once that server is frozen the
    // grab's read never returns, so the recorder cannot end at the stop.
    const QColor spareColour(40, 160, 60);
    SpareDisplay spare(QString::fromLatin1(ScreenRecorder::windowTitle), spareColour.rgb());
    QVERIFY2(spare.isValid(), qPrintable(spare.errorString()));
    RecordScreenManager manager;
    QSignalSpy success(&manager, &RecordScreenManager::signalRecordSuccess);
    QSignalSpy finished(&manager, &RecordScreenManager::signalRecordFinished);
    QSignalSpy failed(&manager, &RecordScreenManager::signalRecordError);
    const QString wedged = dir.filePath(QStringLiteral("wedged-grab.ts"));
    qputenv("DISPLAY", spare.name().toLatin1());
    manager.setRecordFile(wedged);
    manager.StartRecord();
    QVERIFY(success.wait(15000));
    qputenv("DISPLAY", ownDisplay);
    QTest::qWait(1000);
    spare.freeze();
    QTRY_VERIFY_WITH_TIMEOUT(spare.requestWaiting(), 10000);

    // The stop is let go by the manager within its bound; the recorder's routines stay stuck.
    QElapsedTimer sinceStop;
    sinceStop.start();
    manager.exitRecord();
    QVERIFY(finished.wait(RecordScreenManager::forceExitMs + 10000));
    const qint64 letGoMs = sinceStop.elapsed();
    qInfo() << "the stop was let go after" << letGoMs << "ms";
    QCOMPARE(manager.leavingRecorders(), 1);
    QVERIFY2(letGoMs < RecordScreenManager::forceExitMs + 2000, qPrintable(QString::number(letGoMs)));
    QCOMPARE(manager.getStatus(), int(RecordScreenManager::Idle));

    // A new start waits for them: nothing records on top of the stuck routines.
    const QString next = dir.filePath(QStringLiteral("after-wedged-grab.ts"));
    QFile::remove(next);
    manager.setRecordFile(next);
    success.clear();
    manager.StartRecord();
    QVERIFY(manager.isStartWaiting());
    QTest::qWait(1500);
    QVERIFY(success.isEmpty());
    QVERIFY(manager.isStartWaiting());
    QVERIFY(!QFileInfo::exists(next));

    // Once the read returns the stuck recorder ends, closing its file whole, and the waiting
    // start records the test's own window.
    spare.thaw();
    QVERIFY(success.wait(20000));
    QCOMPARE(manager.leavingRecorders(), 0);
    QTest::qWait(1500);
    finished.clear();
    manager.exitRecord();
    QVERIFY(finished.wait(10000));
    QTRY_COMPARE_WITH_TIMEOUT(manager.leavingRecorders(), 0, 10000);
    QVERIFY(failed.isEmpty());
    QCOMPARE(decodeErrors(wedged), QString());
    // Its last picture, the one taken before the freeze, is the spare display's window.
    QVERIFY2(near(frameColours(wedged).last(), spareColour), qPrintable(frameColours(wedged).last().name()));
    QCOMPARE(decodeErrors(next), QString());
    QVERIFY2(duration(next) > 1.0, qPrintable(QString::number(duration(next))));
    QVERIFY2(near(frameColours(next).last(), colour), qPrintable(frameColours(next).last().name()));
}

// The last packet time (ms) of a file's sound and of its pictures.
static QPair<double, double> lastPacketTimes(const QString &file)
{
    const QVector<double> audio = packetTimes(file, QStringLiteral("a:0"));
    const QVector<double> video = packetTimes(file, QStringLiteral("v:0"));
    return qMakePair(audio.isEmpty() ? -1.0 : audio.last(), video.isEmpty() ? -1.0 : video.last());
}

// Starts a recording from the wedgeable microphone and lets two seconds of sound in.
static bool recordFrom(RecordScreenManager &manager, const WedgedSource &microphone, const QString &file)
{
    if (!microphone.isValid())
        return false;
    CaptureSource::setSubstitutes(QString(), microphone.graph());
    QSignalSpy success(&manager, &RecordScreenManager::signalRecordSuccess);
    manager.setRecordFile(file);
    manager.StartRecord();
    if (!success.wait(15000))
        return false;
    QTest::qWait(2000);
    return true;
}

void TstScreenRecorder::stopEndsTheRecordingWhileTheMicrophoneIsWedged()
{
    WedgedSource microphone(WedgedSource::Microphone);
    const int readersBefore = CaptureReader::runningCount();
    const QString file = dir.filePath(QStringLiteral("wedged-stop.ts"));
    RecordScreenManager manager;
    QSignalSpy finished(&manager, &RecordScreenManager::signalRecordFinished);
    QSignalSpy failed(&manager, &RecordScreenManager::signalRecordError);
    QVERIFY(recordFrom(manager, microphone, file));

    // The microphone's read now blocks for good; the pictures go on.
    microphone.wedge();
    QTest::qWait(1500);
    QElapsedTimer sinceStop;
    sinceStop.start();
    manager.exitRecord();
    QVERIFY(finished.wait(10000));
    const qint64 stopMs = sinceStop.elapsed();
    qInfo() << "the stop ended the recording in" << stopMs << "ms";
    // Ended by its own routines, not let go by the manager's force timer.
    QCOMPARE(manager.leavingRecorders(), 0);
    QVERIFY2(stopMs < RecordScreenManager::forceExitMs, qPrintable(QString::number(stopMs)));
    QVERIFY(failed.isEmpty());
    // The blocked read is still held by the reader's thread, never by the recorder's.
    QVERIFY(CaptureReader::runningCount() > readersBefore);

    // Whole: it decodes, its sound reaches the wedge and its pictures the stop.
    QCOMPARE(decodeErrors(file), QString());
    const QPair<double, double> last = lastPacketTimes(file);
    qInfo() << "last sound at" << last.first << "ms, last picture at" << last.second << "ms";
    QVERIFY2(last.first > 1500, qPrintable(QString::number(last.first)));
    QVERIFY2(last.second > last.first + 800, qPrintable(QStringLiteral("%1 %2").arg(last.first).arg(last.second)));

    // The writer's end returns the read: the reader closes the input and ends.
    microphone.end();
    QTRY_COMPARE_WITH_TIMEOUT(CaptureReader::runningCount(), readersBefore, 10000);
}

void TstScreenRecorder::silentMicrophoneEndsTheRecordingWithItsFailure()
{
    WedgedSource microphone(WedgedSource::Microphone);
    const QString file = dir.filePath(QStringLiteral("wedged-silent.ts"));
    RecordScreenManager manager;
    QSignalSpy finished(&manager, &RecordScreenManager::signalRecordFinished);
    QSignalSpy failed(&manager, &RecordScreenManager::signalRecordError);
    QVERIFY(recordFrom(manager, microphone, file));

    microphone.wedge();
    QElapsedTimer sinceWedge;
    sinceWedge.start();
    // Nothing for the bound ends the recording with the microphone's failure, shown on the bar.
    QVERIFY(failed.wait(PushCaptureGuard::silenceLimitMs + 15000));
    const qint64 endedMs = sinceWedge.elapsed();
    qInfo() << "the silent microphone ended the recording" << endedMs << "ms after the wedge";
    QCOMPARE(failed.first().at(0).toInt(), ScreenRecorder::microphoneGoneCode);
    QVERIFY2(endedMs >= PushCaptureGuard::silenceLimitMs - 1000, qPrintable(QString::number(endedMs)));
    QVERIFY(finished.size() == 1 || finished.wait(10000));
    QCOMPARE(manager.getStatus(), int(RecordScreenManager::Idle));
    // The recorder ends on its own and is freed.
    QTRY_COMPARE_WITH_TIMEOUT(manager.leavingRecorders(), 0, 10000);

    QCOMPARE(decodeErrors(file), QString());
    const QPair<double, double> last = lastPacketTimes(file);
    qInfo() << "last sound at" << last.first << "ms, last picture at" << last.second << "ms";
    QVERIFY2(last.first > 1500, qPrintable(QString::number(last.first)));
    QVERIFY2(last.second > last.first + 3000, qPrintable(QStringLiteral("%1 %2").arg(last.first).arg(last.second)));
}

void TstScreenRecorder::restartRightAfterAStopKeepsItsOwner()
{
    // The stop arms the first recording's force-exit timer; the second recording, started at
    // once, must outlive that timer's time with its owner.
    RecordScreenManager manager;
    QSignalSpy success(&manager, &RecordScreenManager::signalRecordSuccess);
    QSignalSpy finished(&manager, &RecordScreenManager::signalRecordFinished);
    manager.setRecordFile(dir.filePath(QStringLiteral("before-restart.ts")));
    manager.StartRecord();
    QVERIFY(success.wait(15000));
    QTest::qWait(1000);
    manager.exitRecord();
    const QString second = dir.filePath(QStringLiteral("restarted.ts"));
    manager.setRecordFile(second);
    success.clear();
    finished.clear();
    manager.StartRecord();
    QVERIFY(success.wait(15000));
    QElapsedTimer sinceStart;
    sinceStart.start();
    // Past the moment the first recording's timer would have fired.
    QTest::qWait(RecordScreenManager::forceExitMs + 500);
    QCOMPARE(finished.size(), 0);
    QCOMPARE(manager.getStatus(), int(RecordScreenManager::Recording));
    manager.exitRecord();
    const qint64 recordedMs = sinceStart.elapsed();
    QVERIFY(finished.wait(10000));
    QTRY_COMPARE_WITH_TIMEOUT(manager.leavingRecorders(), 0, 10000);
    // Stopped by its own stop, not detached: its file ends with a trailer at the stop.
    QVERIFY2(duration(second) > recordedMs / 1000.0 - 1.0, qPrintable(QString::number(duration(second))));
    QCOMPARE(decodeErrors(second), QString());
}

void TstScreenRecorder::prefixOnDiskPlaysWhileRecording()
{
    // A crash keeps what is on the disk: while recording, the file on the disk is a playable
    // recording up to about a second ago.
    RecordScreenManager manager;
    QSignalSpy success(&manager, &RecordScreenManager::signalRecordSuccess);
    QSignalSpy finished(&manager, &RecordScreenManager::signalRecordFinished);
    const QString file = dir.filePath(QStringLiteral("growing.ts"));
    manager.setRecordFile(file);
    manager.StartRecord();
    QVERIFY(success.wait(15000));
    // Judged against what the recorder says it has recorded (its ticks), not the wall clock: a
    // recorder on a loaded machine may record less than the time gone by, and what is on the
    // disk can only follow what was recorded.
    QSignalSpy ticks(&manager, &RecordScreenManager::signalRecordTimer);
    const auto recorded = [&ticks] { return ticks.isEmpty() ? 0 : ticks.last().at(0).toLongLong(); };
    for (const qlonglong atSeconds : {2, 4}) {
        QTRY_VERIFY_WITH_TIMEOUT(recorded() >= atSeconds, 60000);
        const qlonglong taken = recorded();
        const QString prefix = dir.filePath(QStringLiteral("prefix-%1.ts").arg(atSeconds));
        QVERIFY(QFile::copy(file, prefix));
        QVERIFY2(QFileInfo(prefix).size() > 0, qPrintable(QString::number(atSeconds)));
        QCOMPARE(decodeErrors(prefix), QString());
        QCOMPARE(MediaProbe::streams(prefix).size(), 2);
        const double seconds = duration(prefix);
        QVERIFY2(seconds > taken - 1.2,
                 qPrintable(QStringLiteral("%1 s on the disk, %2 s recorded").arg(seconds).arg(taken)));
        QVERIFY2(largestGap(packetTimes(prefix, QStringLiteral("v:0"))) < 250, qPrintable(prefix));
    }
    manager.exitRecord();
    QVERIFY(finished.wait(10000));
    QTRY_COMPARE_WITH_TIMEOUT(manager.leavingRecorders(), 0, 10000);
    QCOMPARE(decodeErrors(file), QString());
}

// The Xvfb this test draws on: the other child of the xvfbrun script that started the test.
static pid_t displayServer()
{
    const QString parent = QString::number(::getppid());
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ..."
        const QString text = QString::fromLatin1(stat.readAll());
        const int close = text.lastIndexOf(QLatin1Char(')'));
        const QString comm = text.mid(text.indexOf(QLatin1Char('(')) + 1, close - text.indexOf(QLatin1Char('(')) - 1);
        const QStringList rest = text.mid(close + 2).split(QLatin1Char(' '));
        if (comm == QLatin1String("Xvfb") && rest.value(1) == parent)
            return pid_t(entry.toInt());
    }
    return 0;
}

void TstScreenRecorder::lateFramesLeaveNoHoleInTheTimeline()
{
    // The window's pictures come late when the display server is held (as on a machine too
    // busy to serve them): the recording keeps its rate, the last picture standing in until
    // the next comes, and no hole opens in the timeline.
    const pid_t server = displayServer();
    if (server <= 0)
        QSKIP("not started by xvfbrun: no display server of the test's own to hold");
    RecordScreenManager manager;
    QSignalSpy success(&manager, &RecordScreenManager::signalRecordSuccess);
    QSignalSpy finished(&manager, &RecordScreenManager::signalRecordFinished);
    const QString file = dir.filePath(QStringLiteral("late.ts"));
    manager.setRecordFile(file);
    manager.StartRecord();
    QVERIFY(success.wait(15000));
    QTest::qWait(1200);
    QCOMPARE(::kill(server, SIGSTOP), 0);
    QElapsedTimer held;
    held.start();
    while (held.elapsed() < 1000)
        QThread::msleep(20);
    QCOMPARE(::kill(server, SIGCONT), 0);
    QTest::qWait(1500);
    manager.exitRecord();
    QVERIFY(finished.wait(10000));

    const QVector<double> times = packetTimes(file, QStringLiteral("v:0"));
    QVERIFY(times.size() > 20);
    QVERIFY2(largestGap(times) < 250, qPrintable(QString::number(largestGap(times))));
    const FrameRates rates = frameRates(file);
    QVERIFY2(qAbs(rates.held - rates.declared) < rates.declared * 0.05,
             qPrintable(QStringLiteral("declared %1, held %2").arg(rates.declared).arg(rates.held)));
    // The picture after the hold is the window's again.
    QVERIFY2(near(frameColours(file).last(), colour), qPrintable(frameColours(file).last().name()));
}

// Marks whose sound is certainly out of step with its picture beyond what a viewer can detect
// (ITU-R BT.1359): sound more than 45 ms ahead of its picture or more than 125 ms behind it. The
// picture may come later by as much as the file's pictures are apart there (a flash between two
// pictures shows in the second). A mark's beep began up to startedLateMs (the fixture's own
// share) after its white reached the screen: only a lateness beyond that is the recording's.
static QString lipSyncFaults(const QVector<SyncMarks::Mark> &marks, const QVector<double> &startedLateMs)
{
    const double aheadMs = 45;
    const double behindMs = 125;
    QStringList out;
    for (int i = 0; i < marks.size(); ++i) {
        const SyncMarks::Mark &mark = marks[i];
        const double interval = std::isnan(mark.previousPictureMs) ? 0 : mark.pictureMs - mark.previousPictureMs;
        const double late = mark.offsetMs() - startedLateMs.value(i);
        if (late > behindMs || mark.offsetMs() < -aheadMs - interval)
            out << QStringLiteral("at %1 ms the sound comes %2 ms after its picture (%3 ms of it the fixture's; "
                                  "pictures %4 ms apart)")
                       .arg(mark.pictureMs, 0, 'f', 0)
                       .arg(mark.offsetMs(), 0, 'f', 1)
                       .arg(startedLateMs.value(i), 0, 'f', 1)
                       .arg(interval, 0, 'f', 0);
    }
    return out.join(QStringLiteral("; "));
}

void TstScreenRecorder::soundKeepsToItsPicture_data()
{
    QTest::addColumn<int>("packetSamples");
    QTest::newRow("10 ms packets") << MarkWriter::rate / 100;
    QTest::newRow("100 ms packets") << MarkWriter::rate / 10;
}

void TstScreenRecorder::soundKeepsToItsPicture()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("sanitized, the window grab takes longer than a mark's 200 ms on a loaded machine: "
          "the picture marks fall late or are missed whatever the sound does");
#endif
    QFETCH(int, packetSamples);
    // The window turns white and the microphone beeps at the same instants: the beep starts at
    // the sample of the moment the white was seen on the screen, on the writer's clock.
    const QColor dark(MarkWriter::dark, MarkWriter::dark, MarkWriter::dark);
    MarkWriter marks(dir.path());
    QVERIFY(marks.start(false, false));
    CaptureSource::setSubstitutes(QString(), marks.microphoneGraph(packetSamples));
    window->setColour(dark);

    RecordScreenManager manager;
    QSignalSpy success(&manager, &RecordScreenManager::signalRecordSuccess);
    QSignalSpy finished(&manager, &RecordScreenManager::signalRecordFinished);
    const QString file = dir.filePath(QStringLiteral("marks-%1.ts").arg(packetSamples));
    manager.setRecordFile(file);
    manager.StartRecord();
    QVERIFY(success.wait(15000));
    QElapsedTimer recording;
    recording.start();
    const int count = 6;
    // The marks come a second and a sixth of a picture's interval apart, so they fall at six
    // points spread over the interval between two of the file's pictures: each run sees the
    // mark just after a picture (shown a whole interval late) and just before one (shown early),
    // whatever the phase of the recording's timeline.
    const int spacingMs = 1000 + 1000 / ScreenRecorder::frameRate / count;
    // How long each white took from the repaint's start until it was read back from the screen:
    // it reached the screen somewhere within that time, and the beep starts at its end.
    QVector<double> repaintMs;
    for (int i = 0; i < count; ++i) {
        QTest::qWait(int(std::max<qint64>(0, 500 + i * spacingMs - recording.elapsed())));
        repaintMs << marks.markNow([&] { window->setColour(Qt::white); }) / 1000.0;
        QTest::qWait(MarkWriter::markMs);
        window->setColour(dark);
    }
    QTest::qWait(800);
    manager.exitRecord();
    QVERIFY(finished.wait(10000));
    marks.stop();

    const SyncMarks::Found found = SyncMarks::read(file);
    QVERIFY2(found.error.isEmpty(), qPrintable(found.error));
    const QVector<SyncMarks::Mark> pairs = SyncMarks::pair(found);
    qInfo() << "repaints took" << repaintMs << "ms; sound after picture:" << qPrintable(SyncMarks::describe(pairs));
    // Every mark is in the file, from the first second on.
    QVERIFY2(pairs.size() == count, qPrintable(QStringLiteral("%1 pictures, %2 beeps, %3 marks")
                                                   .arg(found.pictures.size())
                                                   .arg(found.sounds.size())
                                                   .arg(pairs.size())));
    // The lip-sync bounds, each mark judged by what it certainly is: its beep may have started
    // up to its repaint's time after the white reached the screen, never before.
    const QString outOfStep = lipSyncFaults(pairs, repaintMs);
    QVERIFY2(outOfStep.isEmpty(), qPrintable(outOfStep));
}

void TstScreenRecorder::keepsTheWindowsProportions_data()
{
    QTest::addColumn<QSize>("size");
    // The board filling a 16:10 screen (the test's screen is 1280x800, as a 1600x1000 one is 16:10).
    QTest::newRow("16:10 screen") << QSize(1280, 800);
    QTest::newRow("16:9 window") << QSize(640, 360);
}

void TstScreenRecorder::keepsTheWindowsProportions()
{
    QFETCH(QSize, size);
    // A square in the middle of the window: it stays a square in the file, and the window fills
    // the picture's height or width with its own proportions, black bars beside it.
    window.reset();
    window = std::make_unique<BoardWindow>(colour, size);
    window->move(0, 0);
    QWidget square(window.get());
    const int side = size.height() / 2;
    square.setGeometry((size.width() - side) / 2, (size.height() - side) / 2, side, side);
    square.setAutoFillBackground(true);
    QPalette squareColour = square.palette();
    squareColour.setColor(QPalette::Window, Qt::white);
    square.setPalette(squareColour);
    QVERIFY(showAndWait(*window));
    QCOMPARE(window->size(), size);
    // Drawn whole before the recording, over what the row before left on the screen.
    window->repaint();
    QTest::qWait(300);

    RecordScreenManager manager;
    const QString file = record(manager, QStringLiteral("proportions-%1x%2.ts").arg(size.width()).arg(size.height()), 1500);
    QVERIFY(!file.isEmpty());
    const int width = ScreenRecorder::videoWidth;
    const int height = ScreenRecorder::videoHeight;
    const QByteArray grey = MediaProbe::run(QStringLiteral("ffmpeg"), {"-v", "error", "-ss", "1", "-i", file, "-frames:v", "1",
                                                                        "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    QCOMPARE(grey.size(), width * height);
    // The bounding boxes of the white square and of all that is not black.
    QRect white;
    QRect shown;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int level = uchar(grey[y * width + x]);
            if (level > 200)
                white |= QRect(x, y, 1, 1);
            if (level > 40)
                shown |= QRect(x, y, 1, 1);
        }
    }
    qInfo() << "the window is shown at" << shown << "and its square at" << white;
    QVERIFY(white.isValid() && shown.isValid());
    const double squareRatio = double(white.width()) / white.height();
    QVERIFY2(qAbs(squareRatio - 1.0) < 0.03, qPrintable(QStringLiteral("the square is drawn %1 times as wide as high").arg(squareRatio)));
    const double windowRatio = double(size.width()) / size.height();
    const double shownRatio = double(shown.width()) / shown.height();
    QVERIFY2(qAbs(shownRatio / windowRatio - 1.0) < 0.02,
             qPrintable(QStringLiteral("the window is shown %1 wide for 1 high, it is %2").arg(shownRatio).arg(windowRatio)));
    // As large as fits, in the middle.
    QVERIFY(shown.width() >= width - 4 || shown.height() >= height - 4);
    QVERIFY2(qAbs(shown.center().x() - width / 2) <= 4 && qAbs(shown.center().y() - height / 2) <= 4,
             qPrintable(QStringLiteral("%1,%2").arg(shown.center().x()).arg(shown.center().y())));
}

QTEST_MAIN(TstScreenRecorder)
#include "tst_screenrecorder.moc"
