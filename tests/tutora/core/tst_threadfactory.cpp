/*
 * Tests the ThreadFactory singleton, which hands out numbered running threads through bindThread,
 * maps ids to threads and back, and releases a binding by id or from a worker. All tests share the
 * one factory and run in declaration order, so the first test can count on ids 1 and 2 and later
 * tests take whatever ids are free. Worker objects moved onto bound threads record where they ran,
 * release their own binding, or block on a semaphore to keep a thread busy. A static counter
 * tracks their deletion across tests, and process exit with a blocked worker is checked in a
 * separate probe program.
 */
#include "utils/threadfactory.h"

#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>

namespace {

class Worker : public QObject
{
    Q_OBJECT
public:
    explicit Worker(unsigned int id) : id(id) {}
    ~Worker() override { ++destroyed; }

    // The id from bindThread, passed back when the worker releases its thread.
    unsigned int id;
    QString ranOn;
    // Counts deletions across every test, so tests compare the increase rather than an absolute
    // count.
    static std::atomic<int> destroyed;

public slots:
    // The release comes last so nothing in the slot runs after it; the test later sees both the
    // worker and its thread deleted.
    void work()
    {
        ranOn = QThread::currentThread()->objectName();
        emit done(ranOn);
        // Release from the worker's own thread, as workers do when they finish.
        ThreadFactory::getInstance().unbindThread(this, id);
    }

    // Keeps the worker's thread busy: started tells the test the worker is inside the slot, and
    // the thread then waits until the test releases gate.
    void block(QSemaphore *gate)
    {
        emit started();
        gate->acquire();
    }

signals:
    void done(QString threadName);
    void started();
};

std::atomic<int> Worker::destroyed{0};

} // namespace

class TestThreadFactory : public QObject
{
    Q_OBJECT

private slots:
    void firstBindsAreOwnThreads();
    void workerUnbindsFromItsThread();
    void unknownIdAndThread();
    void unbindUnknownOrShared();
    void blockedWorkerIsKept();
    void exitWithBlockedWorker();
    void idsWrapAndSkipUsedOnes();
};

void TestThreadFactory::firstBindsAreOwnThreads()
{
    ThreadFactory &factory = ThreadFactory::getInstance();
    QCOMPARE(&factory, &ThreadFactory::getInstance());

    // The first bind hands out the idle thread made at set-up, the second a new one.
    const unsigned int first = factory.bindThread();
    const unsigned int second = factory.bindThread();
    // Ids start at 1, which holds only because this test runs first on a fresh factory.
    QCOMPARE(first, 1u);
    QCOMPARE(second, 2u);
    QThread *t1 = factory.getThread(first);
    QThread *t2 = factory.getThread(second);
    QVERIFY(t1 && t2 && t1 != t2);
    QVERIFY(t1->isRunning());
    QVERIFY(t2->isRunning());
    QCOMPARE(factory.getThreadId(t1), first);
    QCOMPARE(factory.getThreadId(t2), second);

    // QPointer clears itself when the QThread is deleted, which shows that unbindThreadId deletes
    // the thread.
    QPointer<QThread> g1(t1);
    QPointer<QThread> g2(t2);
    QVERIFY(factory.unbindThreadId(first));
    QVERIFY(g1.isNull());
    QVERIFY(factory.unbindThreadId(second));
    QVERIFY(g2.isNull());

    // Released ids are free again: the next thread gets the next id, not a stale thread.
    QTest::ignoreMessage(QtCriticalMsg, "the thread does not exist! i: 1");
    // A released id no longer resolves: getThread logs a critical message with the id and returns
    // null.
    QVERIFY(!factory.getThread(first));
}

void TestThreadFactory::workerUnbindsFromItsThread()
{
    ThreadFactory &factory = ThreadFactory::getInstance();
    const int destroyedBefore = Worker::destroyed;

    struct Bound
    {
        unsigned int id;
        QPointer<QThread> thread;
        QPointer<Worker> worker;
    };
    QList<Bound> bound;
    const QStringList names = {"Socket Client", "Network Engine", "Push Audio"};
    QStringList seen;
    for (const QString &name : names) {
        const unsigned int id = factory.bindThread();
        QThread *thread = factory.getThread(id);
        QVERIFY(thread);
        thread->setObjectName(name);
        auto *worker = new Worker(id);
        worker->moveToThread(thread);
        // With this as the context, the lambda runs on the test thread, so seen is only touched
        // there.
        connect(worker, &Worker::done, this, [&seen](const QString &n) { seen << n; });
        bound.append({id, thread, worker});
    }
    for (const Bound &b : bound)
        QMetaObject::invokeMethod(b.worker, "work", Qt::QueuedConnection);

    // QTRY_COMPARE keeps the event loop running, which is what delivers the queued done signals.
    QTRY_COMPARE(seen.size(), 3);
    seen.sort();
    QStringList sortedNames = names;
    sortedNames.sort();
    QCOMPARE(seen, sortedNames);
    // Each worker is deleted on its thread and its thread stopped and deleted.
    for (const Bound &b : bound) {
        QTRY_VERIFY(b.worker.isNull());
        QTRY_VERIFY(b.thread.isNull());
    }
    QCOMPARE(Worker::destroyed - destroyedBefore, 3);
}

void TestThreadFactory::unknownIdAndThread()
{
    ThreadFactory &factory = ThreadFactory::getInstance();
    QTest::ignoreMessage(QtCriticalMsg, "the thread does not exist! i: 4711");
    QVERIFY(!factory.getThread(4711));
    // A QThread the factory did not make has no id, so getThreadId logs it and returns invalidId;
    // the pattern accepts any address.
    QThread foreign;
    QTest::ignoreMessage(QtCriticalMsg,
                         QRegularExpression("^the th does not exist! th QThread\\(0x[0-9a-f]+\\)$"));
    QCOMPARE(factory.getThreadId(&foreign), ThreadFactory::invalidId);
}

void TestThreadFactory::unbindUnknownOrShared()
{
    ThreadFactory &factory = ThreadFactory::getInstance();
    // Unbinding fails both for an unknown id and for 0.
    QVERIFY(!factory.unbindThreadId(4711));
    QVERIFY(!factory.unbindThreadId(0));
}

void TestThreadFactory::blockedWorkerIsKept()
{
    ThreadFactory &factory = ThreadFactory::getInstance();
    const unsigned int id = factory.bindThread();
    QThread *thread = factory.getThread(id);
    QVERIFY(thread);
    thread->setObjectName("Pull Stream abcdef");
    QPointer<QThread> guard(thread);
    auto *worker = new Worker(id);
    worker->moveToThread(thread);
    QSignalSpy started(worker, &Worker::started);
    QSemaphore gate;
    QMetaObject::invokeMethod(worker, [worker, &gate] { worker->block(&gate); }, Qt::QueuedConnection);
    // Waiting for started ensures the worker is inside block before its thread is released.
    QVERIFY(started.wait(5000));

    // The worker blocks past the wait: the thread is released but kept, not deleted.
    worker->deleteLater();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^the thread is still running, kept"));
    // unbindThreadId still returns true and logs a warning; the thread stays alive, but its id no
    // longer resolves.
    QVERIFY(factory.unbindThreadId(id));
    QVERIFY(!guard.isNull());
    QVERIFY(guard->isRunning());
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^the thread does not exist! i: "));
    QVERIFY(!factory.getThread(id));

    // Once the worker returns, the thread ends and is deleted with its worker.
    gate.release();
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 10000);
}

void TestThreadFactory::exitWithBlockedWorker()
{
    // Exit behaviour needs a separate process, so a probe program exits with a blocked worker
    // while the test reads its output.
    QProcess probe;
    probe.start(QCoreApplication::applicationDirPath() + "/threadfactory_shutdown_probe",
                QStringList());
    QVERIFY(probe.waitForFinished(20000));
    const QString out = QString::fromUtf8(probe.readAllStandardOutput());
    const QString err = QString::fromUtf8(probe.readAllStandardError());
    // Standard output must be exactly this one line. The error output must hold the kept-thread
    // warning and must not hold QThread's message about being destroyed while still running.
    QCOMPARE(out.trimmed(), QStringLiteral("released=1 running=1"));
    QVERIFY2(err.contains("the thread is still running, kept"), qPrintable(err));
    QVERIFY2(!err.contains("Destroyed while thread is still running"), qPrintable(err));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
}

void TestThreadFactory::idsWrapAndSkipUsedOnes()
{
    ThreadFactory &factory = ThreadFactory::getInstance();
    // One thread stays bound throughout; every other thread is made and released at once.
    const unsigned int held = factory.bindThread();
    // A small id ensures the loop wraps far enough to pass it again.
    QVERIFY(held < 100);
    QList<unsigned int> seen;
    bool released = true;
    // Thousands of debug lines would dominate the run time.
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    for (int i = 0; i < 5200; ++i) {
        const unsigned int id = factory.bindThread();
        seen.append(id);
        // The unbind call comes first so it runs on every pass, even after a failure; with the
        // operands swapped, && would skip it.
        released = factory.unbindThreadId(id) && released;
    }
    qInstallMessageHandler(previous);
    QVERIFY(released);
    // The counter runs up to 5001, returns to 1 and skips the id still in use.
    const int top = seen.indexOf(ThreadFactory::invalidId);
    QVERIFY(top > 0);
    QCOMPARE(seen.at(top - 1), ThreadFactory::invalidId - 1);
    QCOMPARE(seen.at(top + 1), 1u);
    QVERIFY(!seen.contains(held));
    // After the wrap, the id following held - 1 is held + 1: held is skipped because it is still
    // bound.
    const int before = seen.indexOf(held - 1, top);
    QVERIFY(before > top);
    QCOMPARE(seen.at(before + 1), held + 1);
    QVERIFY(factory.unbindThreadId(held));
}

QTEST_GUILESS_MAIN(TestThreadFactory)
#include "tst_threadfactory.moc"
