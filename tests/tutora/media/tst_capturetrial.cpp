#include "wedgedsource.h"

#include "media/capturereader.h"
#include "media/capturetrial.h"
#include "media/pushcaptureguard.h"
#include "platform/capturesource.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// The device check's camera preview and microphone test with a device whose reads block for
// ever: the trial lets go of it without waiting for the read, and the next trial of the kind
// opens its own device.
class TestCaptureTrial : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void wedgedDeviceEndsTheTrial_data();
    void wedgedDeviceEndsTheTrial();
    void stopWhileTheDeviceIsWedged_data();
    void stopWhileTheDeviceIsWedged();
};

namespace {

// A trial and what it says.
struct Trial
{
    Trial(CaptureTrial::Kind kind)
        : trial(new CaptureTrial(kind, QStringLiteral("device"), QSize(160, 120))),
          opened(trial.data(), &CaptureTrial::openedOut),
          failed(trial.data(), &CaptureTrial::failedOut),
          ended(trial.data(), &CaptureTrial::endedOut),
          sound(trial.data(), &CaptureTrial::soundOut),
          pictures(trial.data(), &CaptureTrial::pictureOut)
    {
        trial->start();
    }
    ~Trial()
    {
        if (trial)
            trial->stop();
    }
    int delivered() const { return sound.count() + pictures.count(); }

    QPointer<CaptureTrial> trial;
    QSignalSpy opened;
    QSignalSpy failed;
    QSignalSpy ended;
    QSignalSpy sound;
    QSignalSpy pictures;
};

void rows()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("camera") << int(CaptureTrial::Camera);
    QTest::newRow("microphone") << int(CaptureTrial::Microphone);
}

// The kind's stand-in is the wedged source's graph, or a paced one.
void useSource(CaptureTrial::Kind kind, const QString &graph)
{
    if (kind == CaptureTrial::Camera)
        CaptureSource::setSubstitutes(graph, QString());
    else
        CaptureSource::setSubstitutes(QString(), graph);
}

QString pacedGraph(CaptureTrial::Kind kind)
{
    return kind == CaptureTrial::Camera ? QStringLiteral("testsrc2=size=320x240:rate=15,realtime")
                                        : QStringLiteral("sine=frequency=440:sample_rate=44100:samples_per_frame=4410,arealtime");
}

// The next trial of the kind, on a device that delivers, opens and delivers.
bool nextTrialOpens(CaptureTrial::Kind kind, int withinMs)
{
    useSource(kind, pacedGraph(kind));
    Trial next(kind);
    QElapsedTimer opening;
    opening.start();
    if (!QTest::qWaitFor([&] { return next.opened.count() == 1; }, withinMs)) {
        qWarning("the next trial did not open within %d ms", withinMs);
        return false;
    }
    qInfo("the next trial opened %lld ms after its start", opening.elapsed());
    return QTest::qWaitFor([&] { return next.delivered() >= 3; }, 10000) && next.failed.isEmpty()
           && next.ended.isEmpty();
}

// A trial of a source that is wedged once the trial has opened and delivered.
struct WedgedTrial
{
    explicit WedgedTrial(CaptureTrial::Kind kind)
        : kind(kind), source(kind == CaptureTrial::Camera ? WedgedSource::Camera : WedgedSource::Microphone)
    {
    }
    bool deliverThenWedge()
    {
        if (!source.isValid())
            return false;
        useSource(kind, source.graph());
        trial = std::make_unique<Trial>(kind);
        if (!QTest::qWaitFor([&] { return trial->opened.count() == 1 && trial->delivered() >= 5; }, 20000))
            return false;
        source.wedge();
        return true;
    }

    const CaptureTrial::Kind kind;
    WedgedSource source;
    std::unique_ptr<Trial> trial;
};

// While the wedged read still blocks, the next trial of the kind opens within the bound; once
// the read returns (the source ended), its reader closes the device and ends.
bool nextOpensThenWedgedEnds(CaptureTrial::Kind kind, WedgedSource &source, int withinMs)
{
    if (CaptureReader::runningCount() < 1) {
        qWarning("no reader is left in the wedged read");
        return false;
    }
    if (!nextTrialOpens(kind, withinMs))
        return false;
    source.end();
    return QTest::qWaitFor([] { return CaptureReader::runningCount() == 0; }, 10000);
}

} // namespace

void TestCaptureTrial::cleanup()
{
    CaptureSource::setSubstitutes(QString(), QString());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestCaptureTrial::wedgedDeviceEndsTheTrial_data()
{
    rows();
}

void TestCaptureTrial::wedgedDeviceEndsTheTrial()
{
    // The device delivers, then its reads block: after the silence bound the trial says the
    // device has ended, and the device check's answer (a stop) lets the trial go at once.
    QFETCH(int, kind);
    WedgedTrial run{CaptureTrial::Kind(kind)};
    QVERIFY(run.deliverThenWedge());
    {
        Trial &wedged = *run.trial;
        QElapsedTimer since;
        since.start();
        QTRY_COMPARE_WITH_TIMEOUT(wedged.ended.count(), 1, PushCaptureGuard::silenceLimitMs + 15000);
        qInfo("the trial ended %lld ms after the device wedged", since.elapsed());
        QVERIFY(wedged.failed.isEmpty());
        // As the device check answers the end (the trial may already have let go of itself).
        if (wedged.trial)
            wedged.trial->stop();
        QTRY_VERIFY_WITH_TIMEOUT(wedged.trial.isNull(), 2000);
    }
    // A device stuck that long does not hold its kind.
    QVERIFY(nextOpensThenWedgedEnds(run.kind, run.source, 10000));
}

void TestCaptureTrial::stopWhileTheDeviceIsWedged_data()
{
    rows();
}

void TestCaptureTrial::stopWhileTheDeviceIsWedged()
{
    // Closed by the device check while its read blocks: the trial is gone at once, and the next
    // trial of the kind opens once the wedged read has blocked past the silence bound.
    QFETCH(int, kind);
    WedgedTrial run{CaptureTrial::Kind(kind)};
    QVERIFY(run.deliverThenWedge());
    {
        Trial &wedged = *run.trial;
        // Past the pipe's buffer, inside the silence bound: the read blocks.
        QTest::qWait(2000);
        QVERIFY(wedged.ended.isEmpty());
        QElapsedTimer stopping;
        stopping.start();
        wedged.trial->stop();
        QTRY_VERIFY_WITH_TIMEOUT(wedged.trial.isNull(), 2000);
        qInfo("the trial was gone %lld ms after its stop", stopping.elapsed());
        QVERIFY(wedged.ended.isEmpty());
    }
    QVERIFY(nextOpensThenWedgedEnds(run.kind, run.source, PushCaptureGuard::silenceLimitMs + 10000));
}

QTEST_GUILESS_MAIN(TestCaptureTrial)
#include "tst_capturetrial.moc"
