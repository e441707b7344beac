#pragma once

// The bound of last resort on a program's exit after a stop signal (stop_signals.h). The exit
// itself runs on the window thread once the windows open there have closed as their Cancel
// would; this is for the case in which it does not come, or does not end: a window, a nested
// event loop or a wait that holds the window thread. A thread of its own ("exit-deadline")
// watches the time from the first stop signal, in three steps:
//
//   at once        `abandon`: whatever waits on the network for the window thread gives up,
//                  so that the window thread comes back to its event loop and the exit runs.
//   kHurryAfter    `hurry`: the exit has not ended; the window thread is asked (from its event
//                  loop, which a nested loop turns too) to save what is not yet saved and end
//                  the process.
//   kTakeOverAfter `takeOver`, later still: the window thread has not answered, so it turns no
//                  event loop at all; the saves run on this thread and the process ends. (The
//                  step itself tells whether the window thread answered: one that is saving,
//                  however slowly, is left to end the process.)
//
// A stop signal after the grace period brings the next step forward to that moment: it hurries
// the exit and never ends the process with a save not yet made. None of the steps runs in the
// signal handler, which only writes to a pipe.

#include <chrono>
#include <functional>
#include <thread>

namespace platform {

class ExitDeadline {
public:
    static constexpr std::chrono::milliseconds kHurryAfter{2000};
    static constexpr std::chrono::milliseconds kTakeOverAfter{3500};

    struct Steps {
        std::function<void()> abandon;
        std::function<void()> hurry;
        std::function<void()> takeOver;
    };
    // When the steps come, from the first stop signal.
    struct Times {
        std::chrono::milliseconds hurryAfter;
        std::chrono::milliseconds takeOverAfter;
    };

    // Starts the watch (the stop signals are caught from here on if they were not) and makes
    // later stop signals hurry the exit. A signal that came before this call counts from now.
    // Nothing is watched when the signals could not be caught.
    explicit ExitDeadline(Steps steps);
    // The same with other times than kHurryAfter and kTakeOverAfter.
    ExitDeadline(Steps steps, Times times);
    // Stop().
    ~ExitDeadline();
    ExitDeadline(const ExitDeadline&) = delete;
    ExitDeadline& operator=(const ExitDeadline&) = delete;

    // The exit has ended by itself: the watch ends (a step under way runs to its end first) and
    // a later stop signal ends the process at once again. The thread is joined.
    void Stop();

private:
    void Watch(int signalFd);

    Steps steps_;
    Times times_;
    int wake_[2] = {-1, -1};
    std::thread thread_;
};

}  // namespace platform
