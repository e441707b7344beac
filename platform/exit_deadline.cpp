#include "platform/exit_deadline.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/stop_signals.h"
#include "platform/thread_name.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// What the window thread is given, at least, to run the save it was asked for before this
// thread takes the saves over.
constexpr std::chrono::milliseconds kLeastAnswerTime{500};

// Empties a non-blocking pipe; the number of bytes it held.
int Drain(int fd) {
    int count = 0;
    char bytes[16];
    for (;;) {
        const ssize_t n = read(fd, bytes, sizeof bytes);
        if (n > 0) {
            count += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return count;
    }
}

int MsUntil(Clock::time_point when) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

}  // namespace

ExitDeadline::ExitDeadline(Steps steps)
    : ExitDeadline(std::move(steps), Times{kHurryAfter, kTakeOverAfter}) {}

ExitDeadline::ExitDeadline(Steps steps, Times times) : steps_(std::move(steps)), times_(times) {
    const int signalFd = HurryExitOnLaterStopSignals();
    if (signalFd < 0) return;
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        wake_[0] = wake_[1] = -1;
        EndProcessOnLaterStopSignals();
        return;
    }
    thread_ = std::thread(&ExitDeadline::Watch, this, signalFd);
}

ExitDeadline::~ExitDeadline() { Stop(); }

void ExitDeadline::Stop() {
    if (thread_.joinable()) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = write(wake_[1], &byte, 1);
        thread_.join();
        EndProcessOnLaterStopSignals();
    }
    for (int& fd : wake_) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

void ExitDeadline::Watch(int signalFd) {
    NameCurrentThread("exit-deadline");
    bool noticed = false;
    bool hurried = false;
    Clock::time_point hurryAt;
    Clock::time_point takeOverAt;
    for (;;) {
        int timeoutMs = -1;
        if (noticed) timeoutMs = MsUntil(hurried ? takeOverAt : hurryAt);
        pollfd fds[2] = {{signalFd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (poll(fds, 2, timeoutMs) < 0 && errno != EINTR) return;
        if (fds[1].revents != 0) return;
        int bytes = (fds[0].revents & POLLIN) != 0 ? Drain(signalFd) : 0;
        const Clock::time_point now = Clock::now();
        // The first signal's byte; it may have waited in the pipe since before the watch began.
        if (!noticed && StopSignalNumber() != 0) {
            noticed = true;
            hurryAt = now + times_.hurryAfter;
            takeOverAt = now + times_.takeOverAfter;
            bytes = std::max(bytes - 1, 0);
            if (steps_.abandon) steps_.abandon();
        }
        if (!noticed) continue;
        // Each later signal brings the next step forward.
        if (bytes > 0) {
            if (!hurried) {
                hurryAt = now;
            } else {
                takeOverAt = now;
            }
        }
        if (!hurried && Clock::now() >= hurryAt) {
            hurried = true;
            takeOverAt = std::max(takeOverAt, Clock::now() + kLeastAnswerTime);
            if (steps_.hurry) steps_.hurry();
        }
        if (hurried && Clock::now() >= takeOverAt) {
            // Ends the process, or leaves that to a window thread that answered the hurry: either
            // way nothing is left to do here.
            if (steps_.takeOver) steps_.takeOver();
            return;
        }
    }
}

}  // namespace platform
