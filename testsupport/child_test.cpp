#include "testsupport/child_test.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

extern char** environ;

namespace testsupport {

namespace fs = std::filesystem;

ChildTest::ChildTest(std::string fullName, Environment environment)
    : name_(std::move(fullName)), environment_(std::move(environment)) {}

ChildTest::~ChildTest() {
    if (pid_ > 0 && !ended_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    if (!output_.empty()) fs::remove(output_, ignored);
}

bool ChildTest::Start() {
    std::string pattern = (fs::temp_directory_path() / "tolvane-child-XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        ended_ = true;
        return false;
    }
    ::close(fd);
    output_ = pattern;

    std::vector<std::string> entries;
    for (char** e = environ; *e != nullptr; ++e) {
        bool replaced = false;
        for (const auto& [name, value] : environment_) {
            replaced = replaced || (std::strncmp(*e, name.c_str(), name.size()) == 0 &&
                                    (*e)[name.size()] == '=');
        }
        if (!replaced) entries.emplace_back(*e);
    }
    for (const auto& [name, value] : environment_) entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=" + name_;
    std::string disabled = "--gtest_also_run_disabled_tests";
    std::vector<char*> argv = {program.data(), filter.data(), disabled.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output_.c_str(), O_WRONLY | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        pid_ = -1;
        ended_ = true;
        return false;
    }
    return true;
}

bool ChildTest::Ended() {
    if (ended_) return true;
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
        ended_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    } else if (done < 0) {
        ended_ = true;
    }
    return ended_;
}

bool ChildTest::Passed() const {
    return ended_ && status_ == 0 && Output().find("[       OK ] " + name_) != std::string::npos;
}

std::string ChildTest::Output() const {
    std::ifstream in(output_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace testsupport
