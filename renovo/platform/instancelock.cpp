#include "platform/instancelock.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ZQ {

namespace {

std::string lockFolder()
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/')
        return runtime;
    return "/tmp";
}

} // namespace

InstanceLock::InstanceLock(std::string name)
{
    // Per user, like the session-wide name it stands for; /tmp is shared, so the uid goes in.
    const std::string folder = lockFolder();
    m_path = folder + "/" + name + (folder == "/tmp" ? "-" + std::to_string(getuid()) : "")
             + ".lock";
}

InstanceLock::~InstanceLock()
{
    release();
}

InstanceLock::State InstanceLock::acquire()
{
    if (m_fd >= 0)
        return Acquired;
    const int fd = open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Unavailable;
    struct stat info;
    // Someone else's file under our name is not our lock.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
        close(fd);
        return Unavailable;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        close(fd);
        return error == EWOULDBLOCK ? HeldElsewhere : Unavailable;
    }
    m_fd = fd;
    return Acquired;
}

void InstanceLock::release()
{
    if (m_fd < 0)
        return;
    flock(m_fd, LOCK_UN);
    close(m_fd);
    m_fd = -1;
}

} // namespace ZQ
