#include "logcapture.h"
#include "pulltestbed.h"
#include "tcprelay.h"

#include "utils/threadfactory.h"

#include <QDir>
#include <QPointer>
#include <QTcpServer>
#include <QThread>

#include <atomic>

// A pull's life: started, stopped, retried and torn down at any moment, its engine reused, and
// nothing of it (threads, sockets, sound sources) left behind.
class TestPullLifecycle : public PullTestBed
{
    Q_OBJECT

private slots:
    void stopThenExitAndReuse();
    void unreachableSourceRetries();
    void serverKilledThenRestarted();
    void stopRightAfterEachSuccess();
    void pullAndStopTwentyTimes();
    void poolDestroyedWhilePlaying();
    void poolDestroyedAtEveryStage();
    void engineFreedOnlyWhenItsThreadsEnd();
    void successAfterStopDropped();
};

namespace {

// Threads and sockets of this process.
int threadCount()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

int socketCount()
{
    int n = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot))
        n += QFile::symLinkTarget(fds.filePath(fd)).contains(QLatin1String("socket:")) ? 1 : 0;
    return n;
}

int countMessages(const LogCapture &log, const QString &text)
{
    int n = 0;
    for (const QString &m : log.messages())
        n += m.contains(text) ? 1 : 0;
    return n;
}

// Opens the sound device, which every pull's sound plays on and which stays open for the
// process (its thread and its connection to the sound server with it): what a test counts
// before its pulls then leaves the device out.
void openSoundDevice()
{
    const int marker = 0;
    AudioPlayer::instance().regiser(&marker);
    AudioPlayer::instance().unregister(&marker);
}

QString closedPortUrl()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("rtmp://127.0.0.1:%1/live/nobody live=1 timeout=7").arg(port);
}

} // namespace

void TestPullLifecycle::stopThenExitAndReuse()
{
    Publisher one(nginx->rtmpUrl(QStringLiteral("one")), QStringLiteral("green"), QSize(160, 120), 500, 44100, 2);
    QVERIFY(published(*nginx, {QStringLiteral("one")}));
    PullEngineFactory pool;
    PoolSpy spy(&pool);
    pool.startPullStreamIn(QStringLiteral("u1"), PullStreamEngine::PullAudioVideoNeedAudio,
                           pullUrlOf(*nginx, QStringLiteral("one")), true);
    QVERIFY(spy.waitSuccess(QStringLiteral("u1")));
    QTest::qWait(500);
    pool.stopPullStreamIn(QStringLiteral("u1"));
    // The stop is reported at once, as the end of that user's pull.
    QCOMPARE(spy.results.last().at(0).toBool(), false);
    QCOMPARE(spy.results.last().at(1).toString(), QStringLiteral("u1"));
    QVERIFY(!pool.isPulling(QStringLiteral("u1")));
    const int imagesAtStop = spy.images.count();
    QTest::qWait(1500);
    // No picture of a stopped pull reaches the pool.
    QCOMPARE(spy.images.count(), imagesAtStop);

    // The exited engine serves the next user.
    pool.startPullStreamIn(QStringLiteral("u2"), PullStreamEngine::PullAudioVideoNeedAudio,
                           pullUrlOf(*nginx, QStringLiteral("one")), true);
    QCOMPARE(pool.engineCount(), 1);
    QVERIFY(spy.waitSuccess(QStringLiteral("u2")));
    QTRY_VERIFY_WITH_TIMEOUT(!spy.imagesOf(QStringLiteral("u2")).isEmpty(), 5000);
}

void TestPullLifecycle::unreachableSourceRetries()
{
    LogCapture log;
    PullEngineFactory pool;
    PoolSpy spy(&pool);
    pool.startPullStreamIn(QStringLiteral("far"), PullStreamEngine::PullAudioVideoNeedAudio, closedPortUrl(), true);
    // Eleven attempts at once, then one a second; nothing reported while the pull is wanted.
    QTest::qWait(800);
    const int quick = countMessages(log, QStringLiteral("at count:"));
    QVERIFY2(quick == 11 || quick == 12, qPrintable(QString::number(quick)));
    QTest::qWait(3000);
    const int later = countMessages(log, QStringLiteral("at count:"));
    QVERIFY2(later >= quick + 2 && later <= quick + 4, qPrintable(QStringLiteral("%1 %2").arg(quick).arg(later)));
    QCOMPARE(spy.results.count(), 0);
    pool.stopPullStreamIn(QStringLiteral("far"));
    QCOMPARE(spy.results.count(), 1);
    QCOMPARE(spy.results.first().at(0).toBool(), false);
    // The engine winds down alone, reporting nothing more: it is idle again and the next pull
    // reuses it.
    QTRY_COMPARE_WITH_TIMEOUT(countMessages(log, QStringLiteral("PullEngineFactory::pullStreamExitIn")), 1, 10000);
    QCOMPARE(spy.results.count(), 1);
    pool.startPullStreamIn(QStringLiteral("far2"), PullStreamEngine::PullAudioVideoNeedAudio, closedPortUrl(), true);
    QCOMPARE(pool.engineCount(), 1);
}

void TestPullLifecycle::serverKilledThenRestarted()
{
    TcpRelay relay;
    relay.target = nginx->rtmpPort();
    auto publisher = std::make_unique<Publisher>(nginx->rtmpUrl(QStringLiteral("k")), QStringLiteral("white"),
                                                 QSize(160, 120), 600, 44100, 2);
    QVERIFY(published(*nginx, {QStringLiteral("k")}));
    LogCapture log;
    PullEngineFactory pool;
    PoolSpy spy(&pool);
    pool.startPullStreamIn(QStringLiteral("uk"), PullStreamEngine::PullAudioVideoNeedAudio,
                           relay.rtmpUrl(QStringLiteral("k")) + QStringLiteral(" live=1 timeout=7"), true);
    QVERIFY(spy.waitSuccess(QStringLiteral("uk")));
    QTest::qWait(1000);

    log.clear();
    QElapsedTimer down;
    down.start();
    nginx->killHard();
    publisher.reset();
    // The reader ends within its read bound (1000 ms, plus scheduling on a loaded machine), well
    // before the 7 s socket time-out of its address would end it.
    QTRY_VERIFY_WITH_TIMEOUT(log.warned(QStringLiteral("the readResult != 0 error!")), 5000);
    QVERIFY2(down.elapsed() < 5000, qPrintable(QString::number(down.elapsed())));
    QTest::qWait(3000);
    QCOMPARE(spy.successes(QStringLiteral("uk")), 1);
    QCOMPARE(spy.results.count(), 1);

    QVERIFY2(nginx->start(), qPrintable(nginx->errorString()));
    relay.target = nginx->rtmpPort();
    publisher = std::make_unique<Publisher>(nginx->rtmpUrl(QStringLiteral("k")), QStringLiteral("white"),
                                            QSize(160, 120), 600, 44100, 2);
    QVERIFY(spy.waitSuccess(QStringLiteral("uk"), 2, 30000));
    QVERIFY(pool.isPulling(QStringLiteral("uk")));
}

void TestPullLifecycle::stopRightAfterEachSuccess()
{
    Publisher p(nginx->rtmpUrl(QStringLiteral("quick")), QStringLiteral("yellow"), QSize(160, 120), 300, 44100, 2);
    QVERIFY(published(*nginx, {QStringLiteral("quick")}));
    QThread thread;
    thread.start();
    auto *engine = new PullStreamEngine(QStringLiteral("QuickStopEngine0000000000000000000000000"), nullptr);
    engine->moveThread(&thread);
    QSignalSpy results(engine, &PullStreamEngine::pullStreamResultOut);
    QSignalSpy exits(engine, &PullStreamEngine::pullStreamExitOut);
    // The stop runs on the engine's thread right after the success, before anything else.
    connect(engine, &PullStreamEngine::pullStreamResultOut, engine, [engine](const QString &, bool ok, const QString &) {
        if (ok)
            engine->stopPullStreamIn();
    }, Qt::DirectConnection);
    for (int i = 1; i <= 20; ++i) {
        QMetaObject::invokeMethod(engine, [engine, this] {
            engine->startPullStreamIn(QStringLiteral("q"), PullStreamEngine::PullAudioVideoNeedAudio,
                                      pullUrlOf(*nginx, QStringLiteral("quick")), true);
        }, Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(exits.count() == i, 10000);
        QCOMPARE(results.count(), i);
        QCOMPARE(results.last().at(1).toBool(), true);
    }
    engine->abortAll();
    thread.quit();
    QVERIFY(thread.wait(5000));
    delete engine;
}

void TestPullLifecycle::pullAndStopTwentyTimes()
{
    Publisher p(nginx->rtmpUrl(QStringLiteral("again")), QStringLiteral("cyan"), QSize(160, 120), 350, 16000, 1);
    QVERIFY(published(*nginx, {QStringLiteral("again")}));
    openSoundDevice();
    QVERIFY(AudioPlayer::instance().isDeviceOpen());
    const int socketsBefore = socketCount();
    LogCapture log;
    PullEngineFactory pool;
    PoolSpy spy(&pool);
    // Every stopped pull ends with its engine's exit.
    auto exits = [&log] { return countMessages(log, QStringLiteral("PullEngineFactory::pullStreamExitIn")); };
    int threadsAfterTwo = 0;
    for (int i = 1; i <= 20; ++i) {
        // Every other start waits until the pulls stopped before have ended; the others come at
        // once, while the last engine still winds down, and take the second engine.
        if (i % 2 == 1)
            QTRY_VERIFY2_WITH_TIMEOUT(exits() == i - 1, qPrintable(QString::number(exits())), 20000);
        pool.startPullStreamIn(QStringLiteral("same"), PullStreamEngine::PullAudioVideoNeedAudio,
                               pullUrlOf(*nginx, QStringLiteral("again")), true);
        QVERIFY(spy.waitSuccess(QStringLiteral("same"), i));
        pool.stopPullStreamIn(QStringLiteral("same"));
        QVERIFY2(pool.engineCount() <= 2, qPrintable(QString::number(pool.engineCount())));
        if (i == 2)
            threadsAfterTwo = threadCount();
    }
    QTRY_VERIFY2_WITH_TIMEOUT(exits() == 20, qPrintable(QString::number(exits())), 20000);
    QTRY_VERIFY2_WITH_TIMEOUT(threadCount() <= threadsAfterTwo,
                              qPrintable(QStringLiteral("%1 %2").arg(threadCount()).arg(threadsAfterTwo)), 10000);
    QTRY_VERIFY2_WITH_TIMEOUT(socketCount() <= socketsBefore,
                              qPrintable(QStringLiteral("%1 %2").arg(socketCount()).arg(socketsBefore)), 10000);
}

void TestPullLifecycle::poolDestroyedWhilePlaying()
{
    Publisher p1(nginx->rtmpUrl(QStringLiteral("d1")), QStringLiteral("red"), QSize(160, 120), 400, 44100, 2);
    Publisher p2(nginx->rtmpUrl(QStringLiteral("d2")), QStringLiteral("blue"), QSize(160, 120), 900, 16000, 1);
    QVERIFY(published(*nginx, {QStringLiteral("d1"), QStringLiteral("d2")}));
    const int threadsBefore = threadCount();
    auto pool = std::make_unique<PullEngineFactory>();
    PoolSpy spy(pool.get());
    pool->startPullStreamIn(QStringLiteral("d1"), PullStreamEngine::PullAudioVideoNeedAudio, pullUrlOf(*nginx, QStringLiteral("d1")), true);
    pool->startPullStreamIn(QStringLiteral("d2"), PullStreamEngine::PullAudioVideoNeedAudio, pullUrlOf(*nginx, QStringLiteral("d2")), true);
    QVERIFY(spy.waitSuccess(QStringLiteral("d1")));
    QVERIFY(spy.waitSuccess(QStringLiteral("d2")));
    QTest::qWait(1000);
    // Each engine runs on four threads of its own.
    const int threadsPlaying = threadCount();
    QVERIFY2(threadsPlaying >= threadsBefore + 8, qPrintable(QString::number(threadsPlaying - threadsBefore)));
    QElapsedTimer t;
    t.start();
    pool.reset();
    QVERIFY2(t.elapsed() < PullEngineFactory::teardownWaitMs, qPrintable(QString::number(t.elapsed())));
    // All eight pull threads have ended (another part of the process may have started one of
    // its own meanwhile).
    QTRY_VERIFY2_WITH_TIMEOUT(threadCount() <= threadsPlaying - 8,
                              qPrintable(QStringLiteral("%1 %2").arg(threadCount()).arg(threadsPlaying)), 2000);
    QCOMPARE(AudioPlayer::instance().sourceCount(), 0);
}

void TestPullLifecycle::poolDestroyedAtEveryStage()
{
    // Pools torn down at every moment of a pull's life: opening, decoders starting, playing,
    // retrying an unreachable source, winding down after a stop. Every pull thread ends within
    // the bound each time, nothing is freed under a running loop (the sanitizer build would
    // stop at it), and no sound source stays registered.
    Publisher p(nginx->rtmpUrl(QStringLiteral("stages")), QStringLiteral("magenta"), QSize(160, 120), 450, 44100, 2);
    QVERIFY(published(*nginx, {QStringLiteral("stages")}));
    openSoundDevice();
    const int threadsBefore = threadCount();
    const QList<int> delaysMs{0, 1, 5, 15, 40, 80, 150, 250, 400, 600, 900, 1300};
    for (int round = 0; round < delaysMs.size() * 2; ++round) {
        const int delay = delaysMs.at(round % delaysMs.size());
        auto pool = std::make_unique<PullEngineFactory>();
        pool->startPullStreamIn(QStringLiteral("live"), PullStreamEngine::PullAudioVideoNeedAudio,
                                pullUrlOf(*nginx, QStringLiteral("stages")), true);
        pool->startPullStreamIn(QStringLiteral("gone"), PullStreamEngine::PullAudioVideoNeedAudio, closedPortUrl(),
                                true);
        QTest::qWait(delay);
        // The second half stops both users first: the engines are winding down at teardown.
        if (round >= delaysMs.size()) {
            pool->stopPullStreamIn(QStringLiteral("live"));
            pool->stopPullStreamIn(QStringLiteral("gone"));
            QTest::qWait(delay % 7);
        }
        QElapsedTimer t;
        t.start();
        pool.reset();
        QVERIFY2(t.elapsed() < PullEngineFactory::teardownWaitMs,
                 qPrintable(QStringLiteral("round %1: %2 ms").arg(round).arg(t.elapsed())));
        QCOMPARE(AudioPlayer::instance().sourceCount(), 0);
    }
    // Every pull thread of every round has ended.
    QTRY_VERIFY2_WITH_TIMEOUT(threadCount() <= threadsBefore,
                              qPrintable(QStringLiteral("%1 %2").arg(threadCount()).arg(threadsBefore)), 5000);
}

void TestPullLifecycle::engineFreedOnlyWhenItsThreadsEnd()
{
    // One of an engine's threads is still busy when the teardown's bound has passed: the engine,
    // its workers and their shared context stay until that thread has ended, then go.
    ThreadFactory &factory = ThreadFactory::getInstance();
    QThread *own = factory.getThread(factory.bindThread());
    auto *engine = new PullStreamEngine(QStringLiteral("SlowEndEngine000000000000000000000000000"), nullptr);
    engine->moveThread(own);
    QPointer<PullStreamEngine> guard(engine);
    const QList<QThread *> threads = engine->threads();
    QCOMPARE(threads.size(), 4);
    // Something keeps the reader's thread busy.
    std::atomic<bool> busy{false};
    std::atomic<bool> release{false};
    QObject blocker;
    blocker.moveToThread(threads.at(1));
    QMetaObject::invokeMethod(&blocker, [&busy, &release] {
        busy.store(true);
        while (!release.load())
            QThread::msleep(5);
    }, Qt::QueuedConnection);
    QTRY_VERIFY_WITH_TIMEOUT(busy.load(), 5000);
    engine->abortAll();
    for (QThread *thread : threads)
        thread->quit();
    for (QThread *thread : threads) {
        if (thread != threads.at(1))
            QVERIFY(thread->wait(5000));
    }
    PullEngineFactory::freeWhenThreadsEnd(engine, QStringLiteral("SlowEndEngine000000000000000000000000000"));
    QTest::qWait(300);
    QVERIFY(!guard.isNull());
    QVERIFY(!threads.at(1)->isFinished());
    release.store(true);
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 5000);
}

void TestPullLifecycle::successAfterStopDropped()
{
    // Stops asked while the pull opens, and one asked after the engine reported its success but
    // before that report reached the pool: the success belongs to no one and is not reported,
    // the user is not pulled any more, and the next start is accepted and played.
    Publisher p(nginx->rtmpUrl(QStringLiteral("late")), QStringLiteral("gray"), QSize(160, 120), 520, 44100, 2);
    QVERIFY(published(*nginx, {QStringLiteral("late")}));
    LogCapture log;
    PullEngineFactory pool;
    PoolSpy spy(&pool);
    for (int i = 1; i <= 3; ++i) {
        pool.startPullStreamIn(QStringLiteral("late"), PullStreamEngine::PullAudioVideoNeedAudio,
                               pullUrlOf(*nginx, QStringLiteral("late")), true);
        pool.stopPullStreamIn(QStringLiteral("late"));
        QVERIFY(!pool.isPulling(QStringLiteral("late")));
        QCOMPARE(spy.results.count(), i);
        QCOMPARE(spy.results.last().at(0).toBool(), false);
    }
    {
        pool.startPullStreamIn(QStringLiteral("late"), PullStreamEngine::PullAudioVideoNeedAudio,
                               pullUrlOf(*nginx, QStringLiteral("late")), true);
        // The pool's thread is held (no events) until the engine has sent its success.
        QElapsedTimer held;
        held.start();
        while (!log.anyContains(QStringLiteral("PullStreamEngine::pullDecodeSuccess")) && held.elapsed() < 20000)
            QThread::msleep(20);
        QThread::msleep(200);
        pool.stopPullStreamIn(QStringLiteral("late"));
        QCOMPARE(spy.results.count(), 4);
    }
    // The queued success arrives now and is dropped; every engine winds down.
    QTRY_VERIFY_WITH_TIMEOUT(countMessages(log, QStringLiteral("PullEngineFactory::pullStreamExitIn")) == 4, 20000);
    QCOMPARE(spy.successes(QStringLiteral("late")), 0);
    QCOMPARE(spy.results.count(), 4);
    QVERIFY(!pool.isPulling(QStringLiteral("late")));
    pool.startPullStreamIn(QStringLiteral("late"), PullStreamEngine::PullAudioVideoNeedAudio,
                           pullUrlOf(*nginx, QStringLiteral("late")), true);
    QVERIFY(spy.waitSuccess(QStringLiteral("late")));
    QVERIFY2(pool.engineCount() <= 4, qPrintable(QString::number(pool.engineCount())));
}

QTEST_MAIN(TestPullLifecycle)
#include "tst_pulllifecycle.moc"
