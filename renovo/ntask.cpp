#include "ntask.h"

namespace ZQ {

NTask::NTask(int slotCount)
    : m_workers(static_cast<std::size_t>(slotCount > 0 ? slotCount : 1))
    , m_freeFlags(m_workers.size(), true)
    , m_slotCount(static_cast<int>(m_workers.size()))
{
}

NTask::~NTask()
{
    {
        std::lock_guard<std::mutex> lock(m_jobMutex);
        m_stopping = true;
        m_jobs.clear();
    }
    // Let a start() already under way finish; later ones see m_stopping and leave the slots alone.
    { std::lock_guard<std::mutex> startLock(m_startMutex); }
    for (std::thread &worker : m_workers) {
        if (worker.joinable())
            worker.join();
    }
}

void NTask::post(std::function<void()> job)
{
    std::lock_guard<std::mutex> lock(m_jobMutex);
    if (!m_stopping)
        m_jobs.push_back(std::move(job));
}

void NTask::start()
{
    std::lock_guard<std::mutex> startLock(m_startMutex);
    int slot = -1;
    {
        std::lock_guard<std::mutex> lock(m_jobMutex);
        if (m_stopping)
            return;
        for (int i = 0; i < m_slotCount; ++i) {
            if (m_freeFlags[static_cast<std::size_t>(i)]) {
                slot = i;
                m_freeFlags[static_cast<std::size_t>(i)] = false;
                break;
            }
        }
    }
    if (slot < 0)
        return; // the job waits for a running worker
    std::thread &worker = m_workers[static_cast<std::size_t>(slot)];
    // An earlier worker of this slot has freed it and is ending: wait for it first.
    if (worker.joinable())
        worker.join();
    worker = std::thread(&NTask::run, this, slot);
}

void NTask::run(int slot)
{
    if (slot < 0 || slot >= m_slotCount)
        return;
    for (;;) {
        std::function<void()> job;
        {
            // Testing for an empty queue and freeing the slot in one step: a job posted
            // meanwhile is either taken here or finds the slot free for start().
            std::lock_guard<std::mutex> lock(m_jobMutex);
            if (m_jobs.empty() || m_stopping) {
                m_freeFlags[static_cast<std::size_t>(slot)] = true;
                return;
            }
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
    }
}

} // namespace ZQ
