#include "platform/stop_signals.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <mutex>

namespace platform {

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Written by the handler, read by any thread: lock-free atomics are safe in a handler.
// g_firstAtNs (the monotonic clock's nanoseconds, never 0 once set) decides which signal is
// the first, even when two arrive at once on two threads.
std::atomic<std::int64_t> g_firstAtNs{0};
std::atomic<int> g_firstSignal{0};
std::atomic<int> g_writeEnd{-1};
// The exit's last resort (exit_deadline.h) reads this pipe: a byte at the first signal, and at
// each later one while g_hurry is set.
std::atomic<int> g_deadlineWriteEnd{-1};
std::atomic<bool> g_hurry{false};
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<std::int64_t>::is_always_lock_free);

constexpr std::int64_t kGraceNs =
    std::chrono::duration_cast<std::chrono::nanoseconds>(kStopSignalGrace).count();

// clock_gettime is safe in a signal handler; std::chrono's clocks are not promised to be.
std::int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::once_flag g_installed;
int g_readEnd = -1;
int g_deadlineReadEnd = -1;

// A full pipe already holds a wake-up; nothing is lost by dropping this one.
void WakeUp(const std::atomic<int>& end) {
    const int fd = end.load();
    const char byte = 1;
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
    }
}

void OnStopSignal(int signal) {
    const int savedErrno = errno;
    const std::int64_t now = MonotonicNs() | 1;
    std::int64_t first = 0;
    if (g_firstAtNs.compare_exchange_strong(first, now)) {
        g_firstSignal.store(signal);
        WakeUp(g_writeEnd);
        WakeUp(g_deadlineWriteEnd);
        errno = savedErrno;
        return;
    }
    // One that comes with the first (a closing terminal's second SIGHUP, a service manager's
    // SIGHUP after its SIGTERM, a second Ctrl+C) leaves the exit to finish.
    if (now - first < kGraceNs) {
        errno = savedErrno;
        return;
    }
    // A later one, while the exit still runs. With a last resort watching, it hurries the exit,
    // which saves what it has not yet saved and ends the process.
    if (g_hurry.load()) {
        WakeUp(g_deadlineWriteEnd);
        errno = savedErrno;
        return;
    }
    // Without one: the default action, at once. The signal is blocked inside its own handler,
    // so it lands as soon as the handler returns.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
    errno = savedErrno;
}

void Install() {
    int ends[2];
    int deadlineEnds[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
    if (pipe2(deadlineEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        close(ends[0]);
        close(ends[1]);
        return;
    }
    g_readEnd = ends[0];
    g_writeEnd.store(ends[1]);
    g_deadlineReadEnd = deadlineEnds[0];
    g_deadlineWriteEnd.store(deadlineEnds[1]);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // While one stop signal's handler runs the others wait, so that exactly one of them is
    // the first.
    for (const int s : kStopSignals) sigaddset(&action.sa_mask, s);
    action.sa_flags = SA_RESTART;
    for (const int s : kStopSignals) {
        // One the program was started to ignore stays ignored: "nohup" ignores SIGHUP, and a
        // shell without job control ignores SIGINT for what it starts in the background.
        struct sigaction inherited {};
        if (sigaction(s, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
        sigaction(s, &action, nullptr);
    }
}

}  // namespace

int CatchStopSignals() {
    std::call_once(g_installed, Install);
    return g_readEnd;
}

int StopSignalNumber() { return g_firstSignal.load(); }

int HurryExitOnLaterStopSignals() {
    if (CatchStopSignals() < 0) return -1;
    g_hurry.store(true);
    return g_deadlineReadEnd;
}

void EndProcessOnLaterStopSignals() { g_hurry.store(false); }

const char* StopSignalName(int signal) {
    switch (signal) {
        case SIGTERM: return "SIGTERM";
        case SIGINT: return "SIGINT";
        case SIGHUP: return "SIGHUP";
        default: return "a stop signal";
    }
}

void DrainStopSignalPipe(int fd) {
    char bytes[16];
    while (read(fd, bytes, sizeof bytes) > 0) {
    }
}

}  // namespace platform
