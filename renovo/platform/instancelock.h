#pragma once

#include <string>

namespace ZQ {

// One updater at a time: an exclusive flock on a lock file in the user's runtime folder.
// The descriptor is close-on-exec, so a started client never holds the lock.
class InstanceLock final
{
public:
    enum State {
        Acquired,
        HeldElsewhere, // another updater holds it
        Unavailable    // the lock file cannot be opened; the caller goes on without it
    };

    explicit InstanceLock(std::string name);
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    State acquire();
    void release();
    const std::string &path() const { return m_path; }

private:
    std::string m_path;
    int m_fd = -1;
};

} // namespace ZQ
