#include "testsupport/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>

#include <cstring>

extern char** environ;

namespace testsupport {

namespace {

std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

}  // namespace

// Either a file to create or a descriptor to take.
struct Output {
    const std::filesystem::path* file = nullptr;
    int fd = -1;
};

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            Output output, std::string* error) {
    std::vector<std::string> entries;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        bool replaced = false;
        for (const std::string& o : environment) replaced = replaced || NameOf(o) == NameOf(entry);
        if (!replaced) entries.push_back(entry);
    }
    for (std::size_t i = 0; i < environment.size(); ++i) {
        bool later = false;
        for (std::size_t j = i + 1; j < environment.size(); ++j)
            later = later || NameOf(environment[j]) == NameOf(environment[i]);
        if (!later) entries.push_back(environment[i]);
    }
    std::vector<char*> envp;
    for (std::string& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (std::string& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output.file != nullptr) {
        posix_spawn_file_actions_addopen(&actions, 1, output.file->c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    } else {
        posix_spawn_file_actions_adddup2(&actions, output.fd, 1);
    }
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t atDefault;
    sigemptyset(&atDefault);
    for (const int s : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) sigaddset(&atDefault, s);
    posix_spawnattr_setsigdefault(&attributes, &atDefault);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int rc =
        posix_spawn(&pid, args[0].c_str(), &actions, &attributes, argp.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        if (error) *error = std::strerror(rc);
        return -1;
    }
    return pid;
}

pid_t SpawnWithOutput(const std::vector<std::string>& argv,
                      const std::vector<std::string>& environment,
                      const std::filesystem::path& output, std::string* error) {
    return Spawn(argv, environment, {.file = &output}, error);
}

pid_t SpawnWithOutput(const std::vector<std::string>& argv,
                      const std::vector<std::string>& environment, int output, std::string* error) {
    return Spawn(argv, environment, {.fd = output}, error);
}

}  // namespace testsupport
