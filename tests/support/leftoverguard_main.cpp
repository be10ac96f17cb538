// leftoverguard COMMAND [ARGS...]
// Runs a test so that nothing it starts outlives it: every process the test leaves behind
// (a client's forked child, a helper not stopped) is reparented here rather than to init, and
// one still running a few seconds after the test has ended is named on the error output, killed
// with its own children, and fails the test. Otherwise the test's own exit status is returned.
// It judges by descent, not by the run's mark (TUTORA_TEST_RUN, which the test inherits whole
// from here): a child that wrote over its environment, as nginx does, is still the test's.
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

pid_t test = 0;

void passOn(int signal)
{
    if (test > 0)
        kill(test, signal);
}

// Our children still running; the ended ones are reaped on the way.
std::vector<pid_t> runningChildren()
{
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    std::vector<pid_t> out;
    DIR *proc = opendir("/proc");
    if (!proc)
        return out;
    const pid_t self = getpid();
    while (dirent *entry = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(atoi(entry->d_name));
        if (pid <= 0)
            continue;
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // "pid (comm) state ppid ...": the name may hold spaces and brackets.
        const size_t end = line.rfind(')');
        if (end == std::string::npos)
            continue;
        std::istringstream rest(line.substr(end + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == self && state != 'Z')
            out.push_back(pid);
    }
    closedir(proc);
    return out;
}

std::string commandLineOf(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    for (char &c : text)
        if (c == '\0')
            c = ' ';
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: leftoverguard COMMAND [ARGS...]\n");
        return 2;
    }
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        perror("leftoverguard: prctl");
        return 2;
    }
    test = fork();
    if (test < 0) {
        perror("leftoverguard: fork");
        return 2;
    }
    if (test == 0) {
        execvp(argv[1], argv + 1);
        fprintf(stderr, "leftoverguard: %s: %s\n", argv[1], strerror(errno));
        _exit(127);
    }
    // A time-out's or a terminal's signal reaches the test, which ends its own helpers.
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        std::signal(signal, passOn);
    int status = 0;
    while (waitpid(test, &status, 0) < 0 && errno == EINTR) {
    }
    const int result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);

    // Helpers told to stop at the test's end may take a moment to go.
    std::vector<pid_t> left = runningChildren();
    for (int wait = 0; wait < 50 && !left.empty(); ++wait) {
        usleep(100 * 1000);
        left = runningChildren();
    }
    if (left.empty())
        return result;
    for (pid_t pid : left)
        fprintf(stderr, "leftoverguard: process %d outlived the test: %s\n", int(pid), commandLineOf(pid).c_str());
    // Killed with whatever they started in turn, which comes here as they go.
    for (int round = 0; round < 50 && !left.empty(); ++round) {
        for (pid_t pid : left)
            kill(pid, SIGKILL);
        usleep(100 * 1000);
        left = runningChildren();
    }
    return result != 0 ? result : 1;
}
