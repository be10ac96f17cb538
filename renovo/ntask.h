#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ZQ {

// A small pool of worker threads running queued jobs in the order they were posted. A worker
// runs jobs until the queue is empty, then frees its slot; start() puts a worker on a free slot.
class NTask final
{
public:
    explicit NTask(int slotCount = 2);
    // Jobs not yet begun are dropped; running jobs are awaited and every worker is joined.
    // A job that never returns (a window's message loop) must be ended before.
    ~NTask();
    NTask(const NTask &) = delete;
    NTask &operator=(const NTask &) = delete;

    void post(std::function<void()> job);
    // Makes sure a worker runs if a slot is free; call after every post. Safe to call from
    // several threads at once (the download slots and the window both post jobs).
    void start();

    int slotCount() const { return m_slotCount; }

private:
    void run(int slot);

    std::vector<std::thread> m_workers;
    std::vector<bool> m_freeFlags;
    int m_slotCount;
    std::deque<std::function<void()>> m_jobs;
    std::mutex m_jobMutex;
    // Serialises joining and replacing a slot's thread object, which two callers of start()
    // could otherwise do at once (a thread assigned over a joinable one ends the process).
    std::mutex m_startMutex;
    bool m_stopping = false;
};

} // namespace ZQ
