/*
 * Runs one named test of this executable in a child process: Start creates a temporary output file
 * and spawns this executable filtered to that test with the extra variables, Ended polls without
 * blocking and records the exit status, Passed checks that status and the output, and the
 * destructor reaps any child still running and removes the file.
 */
#include "testsupport/child_test.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "testsupport/spawn.h"

namespace testsupport {

namespace fs = std::filesystem;

ChildTest::ChildTest(std::string fullName, Environment environment)
    : name_(std::move(fullName)), environment_(std::move(environment)) {}

ChildTest::~ChildTest() {
    // A child never seen ending is killed and waited for, so it is not left running or unreaped.
    if (pid_ > 0 && !ended_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    if (!output_.empty()) fs::remove(output_, ignored);
}

bool ChildTest::Start() {
    std::string pattern = (fs::temp_directory_path() / "tolvane-child-XXXXXX").string();
    // mkstemp replaces the X's in place and creates the file; only its name is kept for the child
    // to write to.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        // Marking it ended with status -1 makes Ended() true and Passed() false, and nothing ever
        // waits on pid -1.
        ended_ = true;
        return false;
    }
    ::close(fd);
    output_ = pattern;

    std::vector<std::string> environment;
    for (const auto& [name, value] : environment_) environment.push_back(name + "=" + value);
    pid_ = SpawnWithOutput(
        {"/proc/self/exe", "--gtest_filter=" + name_, "--gtest_also_run_disabled_tests"},
        environment, output_, nullptr);
    if (pid_ < 0) {
        ended_ = true;
        return false;
    }
    return true;
}

bool ChildTest::Ended() {
    if (ended_) return true;
    int status = 0;
    // WNOHANG returns 0 while the child still runs, leaving ended_ false.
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
    // Status 0 alone is not enough: a filter matching no test runs nothing and exits 0, so gtest's
    // OK line must appear too.
    return ended_ && status_ == 0 && Output().find("[       OK ] " + name_) != std::string::npos;
}

std::string ChildTest::Output() const {
    std::ifstream in(output_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace testsupport
