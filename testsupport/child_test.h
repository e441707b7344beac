#pragma once

// One test of this test executable run in a process of its own, for the tests of two copies
// of a program that share files: the calling test drives one copy, the child's test the
// other. The child's test is named DISABLED_... so that an ordinary run leaves it out; the
// child runs it alone, with this process's environment and the given variables added. Its
// output goes to a file that Output() reads.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class ChildTest {
public:
    using Environment = std::vector<std::pair<std::string, std::string>>;

    // fullName: "Suite.DISABLED_Name".
    ChildTest(std::string fullName, Environment environment);
    // Kills the child when it still runs, and removes its output.
    ~ChildTest();
    ChildTest(const ChildTest&) = delete;
    ChildTest& operator=(const ChildTest&) = delete;

    bool Start();
    // The child's process id once started.
    pid_t Pid() const { return pid_; }
    // True once the child has ended (or could not start); never waits, so that the caller
    // can keep its own program's events running meanwhile.
    bool Ended();
    // Ended, and its test ran and passed (a name that matches no test runs nothing).
    bool Passed() const;
    // Once Ended: the child's exit status; -1 when a signal ended it (or it never ran). For a
    // child's test that ends its process itself with a status of its own.
    int ExitStatus() const { return status_; }
    // What the child wrote to standard output and standard error.
    std::string Output() const;

private:
    std::string name_;
    Environment environment_;
    std::filesystem::path output_;
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = -1;
};

}  // namespace testsupport
