// Stands in for the client the updater starts: records each start in "standin.log" in its
// working folder, with its window platform variable and whether it holds any descriptor beyond
// the standard three (the updater's lock file in particular). Started under a name beginning
// "Mentora" (the old client) it stays up to be ended.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <limits.h>
#include <unistd.h>

int main(int, char **argv)
{
    const char *slash = std::strrchr(argv[0], '/');
    const std::string name = slash ? slash + 1 : argv[0];

    int extraFds = 0;
    bool lockFd = false;
    if (DIR *dir = opendir("/proc/self/fd")) {
        const int own = dirfd(dir);
        while (const dirent *entry = readdir(dir)) {
            const int fd = std::atoi(entry->d_name);
            if (entry->d_name[0] == '.' || fd <= 2 || fd == own)
                continue;
            ++extraFds;
            char target[PATH_MAX] = {};
            const std::string link = std::string("/proc/self/fd/") + entry->d_name;
            if (readlink(link.c_str(), target, sizeof target - 1) > 0
                && std::strstr(target, ".lock"))
                lockFd = true;
        }
        closedir(dir);
    }

    if (std::FILE *log = std::fopen("standin.log", "a")) {
        // The window platform it was given ("-" for none): the updater's own must not leak.
        const char *platform = std::getenv("QT_QPA_PLATFORM");
        std::fprintf(log, "started %s pid=%d qpa=%s fds=%d lock=%d\n", name.c_str(),
                     int(getpid()), platform ? platform : "-", extraFds, lockFd ? 1 : 0);
        std::fclose(log);
    }
    if (name.compare(0, 7, "Mentora") == 0) {
        for (int i = 0; i < 300; ++i)
            usleep(100000);
    }
    return 0;
}
