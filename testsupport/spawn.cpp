/*
 * Starts a child process with a merged environment, standard input from /dev/null, standard output
 * and error on one file or descriptor, and the stop signals and SIGPIPE at their default action.
 * Spawn builds the environment and argument arrays, then takes one of two paths. With no user it
 * calls posix_spawn; with a user it calls ForkAs, which forks and changes groups and user before
 * the exec. Both SpawnWithOutput overloads only wrap their target in an Output and call Spawn. A
 * failure gives -1, with strerror text in *error when error is not null.
 */
#include "testsupport/spawn.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace testsupport {

namespace {

// The name is everything before the first '='. An entry with no '=' is its own name, since substr
// takes the whole string when find gives npos.
std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// Either a file to create or a descriptor to take.
struct Output {
    // When file is set it is used and fd is ignored; each overload sets just one of them.
    const std::filesystem::path* file = nullptr;
    int fd = -1;
};

// posix_spawn cannot change the user: a fork whose child makes only system calls up to the
// exec, as a child of a process with threads must. An exec that fails sends its errno back
// through a pipe that a successful exec closes.
pid_t ForkAs(const SpawnUser& user, char* const* argv, char* const* envp,
             Output output, std::string* error) {
    int report[2];
    // Both ends are close-on-exec. A successful execve closes the child's write end, so the
    // parent's read sees end of file, while a failure sends an errno first.
    if (pipe2(report, O_CLOEXEC) != 0) {
        if (error) *error = std::strerror(errno);
        return -1;
    }
    // The C string is taken before the fork, so the child does not touch the path object.
    const char* outputName = output.file != nullptr ? output.file->c_str() : nullptr;
    const pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        // A failed open leaves -1 here, and its errno is what gets reported.
        const int out = outputName != nullptr
                            ? open(outputName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)
                            : output.fd;
        const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        // Each step runs only if every step before it succeeded, so the errno reported is that of
        // the first failure.
        bool ready = out >= 0 && in >= 0 && dup2(out, 1) == 1 && dup2(out, 2) == 2 &&
                     dup2(in, 0) == 0;
        for (const int s : {SIGTERM, SIGINT, SIGHUP, SIGPIPE})
            ready = ready && sigaction(s, &byDefault, nullptr) == 0;
        // Groups go first and the user last, because once setuid has given up the superuser's
        // rights, setgroups and setgid would be refused.
        ready = ready && setgroups(0, nullptr) == 0 && setgid(user.gid) == 0 &&
                setuid(user.uid) == 0;
        if (ready) execve(argv[0], argv, envp);
        // Reached only when a step or the execve failed; the errno is sent back and the child ends
        // with status 127.
        const int failed = errno;
        [[maybe_unused]] const ssize_t n = write(report[1], &failed, sizeof failed);
        _exit(127);
    }
    // errno is saved at once, before close can change it.
    const int forkError = errno;
    close(report[1]);
    if (pid < 0) {
        close(report[0]);
        if (error) *error = std::strerror(forkError);
        return -1;
    }
    int failed = 0;
    ssize_t n = 0;
    do {
        n = read(report[0], &failed, sizeof failed);
    } while (n < 0 && errno == EINTR);
    close(report[0]);
    // End of file (n of 0) means the exec succeeded; a read that fails for a reason other than
    // EINTR also returns the pid.
    if (n <= 0) return pid;
    // Reaps the child that could not exec, so it does not stay a zombie.
    waitpid(pid, nullptr, 0);
    if (error) *error = std::strerror(failed);
    return -1;
}

}  // namespace

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            Output output, std::string* error, const SpawnUser* user) {
    std::vector<std::string> entries;
    // Entries of this process whose name appears anywhere in environment are dropped, and the rest
    // keep their order.
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        bool replaced = false;
        for (const std::string& o : environment) replaced = replaced || NameOf(o) == NameOf(entry);
        if (!replaced) entries.push_back(entry);
    }
    // Only the last entry for each name is added, and a bare NAME adds nothing. For {"A=1", "A"},
    // A is left out; for {"A", "A=2"}, A=2 is set.
    for (std::size_t i = 0; i < environment.size(); ++i) {
        bool later = false;
        for (std::size_t j = i + 1; j < environment.size(); ++j)
            later = later || NameOf(environment[j]) == NameOf(environment[i]);
        const bool unset = environment[i].find('=') == std::string::npos;
        if (!later && !unset) entries.push_back(environment[i]);
    }
    std::vector<char*> envp;
    // The pointers point into entries and args, which live until the spawn returns; args is a
    // writable copy because argv is const.
    for (std::string& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (std::string& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);
    if (user != nullptr) return ForkAs(*user, argp.data(), envp.data(), output, error);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output.file != nullptr) {
        posix_spawn_file_actions_addopen(&actions, 1, output.file->c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    } else {
        posix_spawn_file_actions_adddup2(&actions, output.fd, 1);
    }
    // Standard error is duplicated from the new standard output after it is opened, since the
    // actions run in order, so both share one open file and offset.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t atDefault;
    sigemptyset(&atDefault);
    for (const int s : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) sigaddset(&atDefault, s);
    // With POSIX_SPAWN_SETSIGDEF, these signals start at their default action in the child even if
    // this process ignores them.
    posix_spawnattr_setsigdefault(&attributes, &atDefault);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int rc =
        posix_spawn(&pid, args[0].c_str(), &actions, &attributes, argp.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number rather than setting errno.
    if (rc != 0) {
        if (error) *error = std::strerror(rc);
        return -1;
    }
    return pid;
}

pid_t SpawnWithOutput(const std::vector<std::string>& argv,
                      const std::vector<std::string>& environment,
                      const std::filesystem::path& output, std::string* error,
                      const SpawnUser* user) {
    return Spawn(argv, environment, {.file = &output}, error, user);
}

pid_t SpawnWithOutput(const std::vector<std::string>& argv,
                      const std::vector<std::string>& environment, int output, std::string* error,
                      const SpawnUser* user) {
    return Spawn(argv, environment, {.fd = output}, error, user);
}

}  // namespace testsupport
