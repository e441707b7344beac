#pragma once

// A program of this build tree as a child process, for the tests that treat it as an operator
// or a service manager would (start it, send it a signal, wait for its end): settings, data
// and runtime folders of its own under a fresh temporary folder, no display and the simulated
// receiver, its standard output and error in a file. Every wait grows by the tests' time
// factor (testsupport/time_scale.h).

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class ProgramProcess {
public:
    explicit ProgramProcess(std::filesystem::path program);
    // Stop(), then the folders go.
    ~ProgramProcess();

    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    // Empty when the temporary folder could not be made.
    const std::filesystem::path& Root() const { return root_; }
    // $XDG_CONFIG_HOME, $XDG_DATA_HOME and $XDG_RUNTIME_DIR of the program.
    std::filesystem::path ConfigFolder() const { return root_ / "config"; }
    std::filesystem::path DataFolder() const { return root_ / "data"; }
    std::filesystem::path RuntimeFolder() const { return root_ / "runtime"; }

    // Starts the program with the test's environment, HOME at the root, the folders above,
    // QT_QPA_PLATFORM=offscreen and TOLVANE_USB=sim; `environment` ("NAME=value" each) adds to
    // that or replaces it, and a "NAME" alone leaves NAME out. SIGTERM, SIGINT, SIGHUP and SIGPIPE start at their default action.
    // Standard output and error go to the file Output() reads, or onto `output` when it names a
    // descriptor (a pipe, a terminal). False (with the reason in Failure()) when it could not be
    // started.
    bool Launch(const std::vector<std::string>& environment = {}, int output = -1);
    const std::string& Failure() const { return failure_; }

    // From the next Launch on, when this process is the superuser, the program runs as an
    // ordinary user (65534, "nobody"), so that a file a test keeps from it is kept from it:
    // the folders under Root() become that user's, the files stay whose they were. An
    // ordinary user's test runs the program as itself, which is already such a user.
    // Call it before anything is made under Root() or its path is taken: when that user
    // cannot reach the temporary folder (a TMPDIR of mode 0700), Root() moves to a new folder
    // in /tmp or /var/tmp, which it can. False, with the reason in Failure(), when it can reach
    // neither (a test then skips) or something was already made under Root().
    bool RunUnprivileged();

    pid_t Pid() const { return pid_; }
    // True while the child has not ended.
    bool Alive();
    // Sends a signal to the running child; false when none runs.
    bool Signal(int signal);
    // Waits for the child's end: its exit status, or 128 + n when signal n ended it. Nothing
    // when it still runs after the wait (or never ran).
    std::optional<int> WaitForExit(std::chrono::milliseconds wait);
    // Ends the child: SIGTERM, then SIGKILL when it has not ended after a grace period.
    void Stop();

    // What the program wrote on its standard output and error.
    std::string Output() const;

private:
    std::filesystem::path program_;
    std::filesystem::path root_;
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::string failure_;
    bool unprivileged_ = false;
};

// The whole of a file (empty when it cannot be read).
std::string ReadWholeFile(const std::filesystem::path& path);

}  // namespace testsupport
