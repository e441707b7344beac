#pragma once

// Changing what a piece of work works on between two of its steps, with no hook in the code
// under test: the work runs in a child process that this one traces, and while the child
// waits at the entry of one system call (a save's flush of its new file, say), this process
// changes the file system (points a link elsewhere); then the call goes on. The child is a
// copy of this process, so the work sees everything the test has set up.

#include <filesystem>
#include <functional>
#include <span>
#include <string>

namespace testsupport {

struct StoppedRun {
    // Why the run could not be made (no child, tracing refused); empty when it was made.
    std::string failure;
    // The machine lets no process trace its child (a security module, a container's rules):
    // the run cannot be made here at all, which a test says by skipping.
    bool tracingRefused = false;
    bool stopped = false;  // the child entered the call, and atCall ran
    std::string result;    // what the work returned in the child
};

// Runs `work` in a child process; when the child first enters system call `number` (SYS_fsync
// of <sys/syscall.h>, ...), runs `atCall` here, then lets the call and the rest of the work
// go on. A child that has not ended within a minute (grown by the time factor) is ended.
StoppedRun RunStoppedAtCall(long number, const std::function<std::string()>& work,
                            const std::function<void()>& atCall);

// The ways a symbolic link can change under a save that has followed it: each makes `link`,
// a link to a file, lead elsewhere. `other` is a regular file it may be pointed at.
struct LinkChange {
    const char* name;
    void (*change)(const std::filesystem::path& link, const std::filesystem::path& other);
};

std::span<const LinkChange> LinkChanges();

}  // namespace testsupport
