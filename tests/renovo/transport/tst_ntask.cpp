#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "ntask.h"

namespace {

// A gate a job can wait at until the test opens it.
class Gate
{
public:
    void open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_cv.notify_all();
    }
    void wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
};

bool waitFor(const std::function<bool()> &done, int ms = 5000)
{
    for (int waited = 0; waited < ms; waited += 5) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

} // namespace

class TestNTask : public QObject
{
    Q_OBJECT

private slots:
    void jobsRunInOrderOnTheSecondSlot();
    void jobWaitsForTheWorkerThatFinishesFirst();
    void endedSlotIsReused();
    void destroyingThePoolJoinsWorkers();
    void startFromSeveralThreadsAtOnce();
};

void TestNTask::jobsRunInOrderOnTheSecondSlot()
{
    Gate loop;
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::thread::id loopThread;
    std::atomic<bool> looping{false};
    {
        ZQ::NTask task;
        QCOMPARE(task.slotCount(), 2);
        // The first job holds its slot, as a window's message loop does.
        task.post([&] {
            loopThread = std::this_thread::get_id();
            looping = true;
            loop.wait();
        });
        task.start();
        QVERIFY(waitFor([&] { return looping.load(); }));
        for (int i = 0; i < 10; ++i) {
            task.post([&, i] {
                std::this_thread::sleep_for(std::chrono::milliseconds(i % 3));
                std::lock_guard<std::mutex> lock(mutex);
                order.push_back(i);
                threads.push_back(std::this_thread::get_id());
            });
            task.start();
        }
        QVERIFY(waitFor([&] {
            std::lock_guard<std::mutex> lock(mutex);
            return order.size() == 10;
        }));
        loop.open();
    }
    QCOMPARE(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    for (const std::thread::id &id : threads)
        QVERIFY(id != loopThread);
}

void TestNTask::jobWaitsForTheWorkerThatFinishesFirst()
{
    Gate first;
    Gate second;
    std::atomic<int> started{0};
    std::thread::id secondThread;
    std::thread::id waitingJobThread;
    std::atomic<bool> waitingJobDone{false};
    {
        ZQ::NTask task;
        task.post([&] {
            ++started;
            first.wait();
        });
        task.start();
        task.post([&] {
            secondThread = std::this_thread::get_id();
            ++started;
            second.wait();
        });
        task.start();
        QVERIFY(waitFor([&] { return started == 2; }));
        // Both slots busy: the job waits in the queue.
        task.post([&] {
            waitingJobThread = std::this_thread::get_id();
            waitingJobDone = true;
        });
        task.start();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        QVERIFY(!waitingJobDone);
        second.open();
        QVERIFY(waitFor([&] { return waitingJobDone.load(); }));
        QVERIFY(waitingJobThread == secondThread);
        first.open();
    }
}

void TestNTask::endedSlotIsReused()
{
    Gate loop;
    std::atomic<bool> looping{false};
    std::atomic<int> done{0};
    std::vector<std::thread::id> threads(3);
    {
        ZQ::NTask task;
        task.post([&] {
            looping = true;
            loop.wait();
        });
        task.start();
        QVERIFY(waitFor([&] { return looping.load(); }));
        // With the first slot held, every later job needs the second one to be freed and
        // taken again by a new worker (the ended one joined first).
        for (int i = 0; i < 3; ++i) {
            task.post([&, i] {
                threads[static_cast<std::size_t>(i)] = std::this_thread::get_id();
                ++done;
            });
            task.start();
            QVERIFY(waitFor([&] { return done == i + 1; }));
            std::this_thread::sleep_for(std::chrono::milliseconds(20)); // let the worker end
        }
        loop.open();
    }
    QCOMPARE(done.load(), 3);
}

void TestNTask::destroyingThePoolJoinsWorkers()
{
    Gate hold;
    std::atomic<bool> running{false};
    std::atomic<bool> finished{false};
    std::atomic<int> dropped{0};
    std::thread opener;
    {
        ZQ::NTask task;
        task.post([&] {
            running = true;
            hold.wait();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            finished = true;
        });
        task.start();
        QVERIFY(waitFor([&] { return running.load(); }));
        // Two more jobs: one runs on the free slot, one waits in the queue.
        task.post([&] { hold.wait(); });
        task.start();
        task.post([&] { ++dropped; });
        task.start();
        opener = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            hold.open();
        });
    } // the destructor waits for the running jobs
    QVERIFY(finished);
    opener.join();
    QCOMPARE(dropped.load(), 0);
}

void TestNTask::startFromSeveralThreadsAtOnce()
{
    // Short jobs free their slot at once, so concurrent start() calls keep replacing the
    // slots' threads; a race there ends the whole process instead of failing a check.
    constexpr int posters = 8;
    constexpr int jobsEach = 5000;
    std::atomic<int> done{0};
    {
        ZQ::NTask task;
        std::vector<std::thread> threads;
        for (int p = 0; p < posters; ++p) {
            threads.emplace_back([&] {
                for (int j = 0; j < jobsEach; ++j) {
                    task.post([&] { ++done; });
                    task.start();
                }
            });
        }
        for (std::thread &t : threads)
            t.join();
        QVERIFY(waitFor([&] { return done.load() == posters * jobsEach; }));
    }
    QCOMPARE(done.load(), posters * jobsEach);
}

QTEST_GUILESS_MAIN(TestNTask)
#include "tst_ntask.moc"
