/*
 * Runs a function in a traced child and holds the child at the first entry of one system call, so
 * this process can change the file system before the call goes on. The child asks to be traced,
 * stops itself, runs the work and writes its result into a pipe. The parent follows it from stop
 * to stop with PTRACE_SYSCALL, runs atCall at the chosen entry and detaches, then reads the result
 * and reaps the child. LinkChanges lists three ways to make a symbolic link lead elsewhere, for
 * use as the atCall step.
 */
#include "testsupport/stopped_call.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>

#include "testsupport/time_scale.h"

namespace testsupport {

namespace fs = std::filesystem;

namespace {

// The child's exit status when it may not be traced.
constexpr int kNotTraced = 97;

// Retries on EINTR and stops quietly on any other error or a zero-length write, so the text
// written can be short.
void WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// Reads until end of file, which comes once every copy of the write end is closed, that is, when
// the child ends.
std::string ReadToEnd(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return text;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

const LinkChange kLinkChanges[] = {
    {"pointed at another file",
     [](const fs::path& link, const fs::path& other) {
         // fs::remove deletes the link itself, not the file it points at.
         fs::remove(link);
         fs::create_symlink(other, link);
     }},
    {"replaced by a file",
     [](const fs::path& link, const fs::path&) {
         fs::remove(link);
         std::ofstream(link, std::ios::binary) << "a file put in the link's place\n";
     }},
    {"pointed at nothing",
     [](const fs::path& link, const fs::path&) {
         fs::remove(link);
         // The new target lies in a "gone" directory beside the link, which this code does not
         // create.
         fs::create_symlink(link.parent_path() / "gone" / link.filename(), link);
     }},
};

}  // namespace

StoppedRun RunStoppedAtCall(long number, const std::function<std::string()>& work,
                            const std::function<void()>& atCall) {
    StoppedRun run;
    int result[2];
    if (pipe2(result, O_CLOEXEC) != 0) {
        run.failure = std::string("pipe: ") + std::strerror(errno);
        return run;
    }
    // The scaled count is divided by 1000 into whole seconds for alarm; a time factor of 1 gives
    // 60.
    const auto seconds = static_cast<unsigned>(Scaled(std::chrono::seconds(60)).count() / 1000);
    const pid_t pid = fork();
    if (pid == 0) {
        close(result[0]);
        alarm(seconds);
        // The child stops itself so that the parent can set its options before any of the work
        // runs.
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(kNotTraced);
        raise(SIGSTOP);
        WriteAll(result[1], work());
        _exit(0);
    }
    close(result[1]);
    if (pid < 0) {
        run.failure = std::string("fork: ") + std::strerror(errno);
        close(result[0]);
        return run;
    }
    int status = 0;
    // Stopped by its own SIGSTOP, or ended at once when it may not be traced.
    if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) {
        // If waitpid failed, status is still 0, which reads as exit status 0, not kNotTraced.
        run.tracingRefused = WIFEXITED(status) && WEXITSTATUS(status) == kNotTraced;
        run.failure = run.tracingRefused ? "this process may not trace its child"
                                         : "the child ended before its work";
        close(result[0]);
        return run;
    }
    // TRACESYSGOOD marks system-call stops as SIGTRAP | 0x80, setting them apart from a real
    // SIGTRAP; EXITKILL kills the child if this process ends while tracing it.
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    bool ended = false;
    bool followed = true;
    int signal = 0;  // its SIGSTOP is not passed on
    for (;;) {
        // On to its next system-call entry or exit, a signal, or its end.
        if (ptrace(PTRACE_SYSCALL, pid, nullptr, signal) != 0 || waitpid(pid, &status, 0) != pid) {
            followed = false;
            break;
        }
        if (!WIFSTOPPED(status)) {
            ended = true;
            break;
        }
        signal = 0;
        // Any other stop is a signal meant for the child, delivered by the next PTRACE_SYSCALL.
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            signal = WSTOPSIG(status);  // one of its own, such as the alarm's: passed on
            continue;
        }
        __ptrace_syscall_info info {};
        // The call returns the number of bytes it could fill; 0 or an error skips this stop.
        if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) <= 0) continue;
        // Only an entry with the asked number counts; its exit stop and every other call are
        // passed over.
        if (info.op != PTRACE_SYSCALL_INFO_ENTRY || info.entry.nr != static_cast<std::uint64_t>(number)) {
            continue;
        }
        run.stopped = true;
        atCall();
        // The call goes on, and the child runs on untraced.
        followed = ptrace(PTRACE_DETACH, pid, nullptr, 0) == 0;
        break;
    }
    // A child that could not be followed is killed, so that the read below reaches end of file.
    if (!followed) kill(pid, SIGKILL);
    run.result = ReadToEnd(result[0]);
    close(result[0]);
    // A child that ended in the loop already has its status. Otherwise it is reaped here, after
    // the pipe is drained, so a child with much to write is not left blocked.
    if (!ended && waitpid(pid, &status, 0) != pid) status = -1;
    if (!followed || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        run.failure = "the child did not end well (status " + std::to_string(status) + ")";
    }
    return run;
}

// The span covers the static table and stays valid for the life of the program.
std::span<const LinkChange> LinkChanges() { return kLinkChanges; }

}  // namespace testsupport
