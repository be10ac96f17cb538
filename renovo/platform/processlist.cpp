/*
 * Walks the numeric /proc entries in ascending order and kills the first match with SIGKILL. It
 * skips the updater itself and any process whose /proc folder is not owned by the real user id. It
 * compares the executable link's file name, with any trailing ' (deleted)' cut, to the name. The
 * scan stops at that first match whether or not kill succeeds.
 */
#include "platform/processlist.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <string>
#include <vector>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ZQ {

namespace {

std::vector<pid_t> processIds()
{
    std::vector<pid_t> ids;
    DIR *proc = opendir("/proc");
    if (!proc)
        return ids;
    while (const dirent *entry = readdir(proc)) {
        const std::string name = entry->d_name;
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](unsigned char c) {
                return std::isdigit(c) != 0;
            }))
            continue;
        // The all-digit check keeps entries such as 'self' out.
        ids.push_back(static_cast<pid_t>(std::stol(name)));
    }
    closedir(proc);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The file name of the process's executable; empty when it cannot be read.
std::string executableName(pid_t pid)
{
    char target[PATH_MAX];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    // One byte stays free and readlink adds no terminating null, so the string is built from the
    // length n.
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0)
        return std::string();
    std::string path(target, static_cast<std::size_t>(n));
    const std::string deleted = " (deleted)";
    // An executable replaced on disk while it runs reads as its old path plus ' (deleted)', e.g.
    // '/opt/app/prog (deleted)' gives 'prog'.
    if (path.size() > deleted.size()
        && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.erase(path.size() - deleted.size());
    const std::string::size_type slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

bool killProcessByName(const std::string &name)
{
    const uid_t me = getuid();
    const pid_t self = getpid();
    for (pid_t pid : processIds()) {
        if (pid == self)
            continue;
        struct stat info;
        // Only processes of our own user: never another user's program of the same name.
        if (stat(("/proc/" + std::to_string(pid)).c_str(), &info) != 0 || info.st_uid != me)
            continue;
        if (executableName(pid) != name)
            continue;
        return kill(pid, SIGKILL) == 0;
    }
    return false;
}

} // namespace ZQ
