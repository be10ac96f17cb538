#include "platform/clientstarter.h"

#include <vector>

#include <spawn.h>
#include <unistd.h>

#include "platform/ownenvironment.h"

namespace ZQ {

bool startProgram(const std::string &absolutePath)
{
    if (absolutePath.empty() || absolutePath.front() != '/')
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return false;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // Its own session: the client outlives the updater and its terminal or process group.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    char *argv[] = {const_cast<char *>(absolutePath.c_str()), nullptr};
    // The client gets the environment the updater was given, not what it set for itself.
    std::vector<std::string> environment = clientEnvironment();
    std::vector<char *> envp;
    for (std::string &entry : environment)
        envp.push_back(&entry[0]);
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int result = posix_spawn(&pid, absolutePath.c_str(), &actions, &attributes, argv,
                                   envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return result == 0;
}

} // namespace ZQ
