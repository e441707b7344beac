#pragma once

// The server's control loop: one thread that runs posted tasks in order and timers by id.
// Everything that drives the DSP controller for a session (its start, the client's commands,
// the keep-alive and expiry checks, the window's timers) runs here, so no two controller
// calls ever overlap, and the accept and receive threads only post and return.
//
// The clock is either the system's steady clock or a manual one that only moves when a test
// calls AdvanceMs: then timers fire at their due times in order, each seeing NowMs() at its
// own due time, and nothing in a test has to sleep.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace server {

class CControlLoop {
public:
    using Task = std::function<void()>;
    using TimerId = std::int64_t;

    enum class Clock { kSteady, kManual };

    // Starts the loop's thread. A manual clock starts at 0 ms.
    explicit CControlLoop(Clock clock = Clock::kSteady);
    // Stops and joins; tasks and timers still pending are dropped.
    ~CControlLoop();

    CControlLoop(const CControlLoop&) = delete;
    CControlLoop& operator=(const CControlLoop&) = delete;

    // Runs the task on the loop's thread after every task posted before it. Any thread.
    void Post(Task task);

    // Runs the task every periodMs (at least 1) from now on, until killed. A timer of the
    // same id is replaced. Any thread, also a timer's own task.
    void SetTimer(TimerId id, std::int64_t periodMs, Task task);
    // Runs the task once, delayMs (0 or more) from now, unless killed before.
    void SetOneShot(TimerId id, std::int64_t delayMs, Task task);
    void KillTimer(TimerId id);
    bool IsArmed(TimerId id) const;
    // True when a timer of this id is armed within the time given (for callers that must
    // know another thread has armed it).
    bool WaitArmed(TimerId id, std::chrono::milliseconds timeout) const;

    // Milliseconds of the loop's clock.
    std::int64_t NowMs() const;

    // Waits until every task posted before this call has run. Not on the loop's thread.
    void Flush();

    // Manual clock only, not on the loop's thread: moves the clock ms forward, running every
    // timer that falls due on the way at its due time, and returns once they and the tasks
    // they posted have run.
    void AdvanceMs(std::int64_t ms);

    // Ends the thread (after the task that runs now); later posts are dropped.
    void Stop();

    bool OnLoopThread() const { return std::this_thread::get_id() == threadId_; }

private:
    struct Timer {
        std::int64_t dueMs;
        std::int64_t periodMs;  // 0: once
        Task task;
    };

    void Run();
    std::int64_t NowLocked() const;
    std::map<TimerId, Timer>::iterator Earliest();

    const Clock clock_;
    const std::chrono::steady_clock::time_point origin_;
    mutable std::mutex lock_;
    std::condition_variable wake_;          // the loop's thread waits here
    mutable std::condition_variable done_;  // callers of Flush, AdvanceMs, WaitArmed
    std::deque<Task> tasks_;
    std::map<TimerId, Timer> timers_;
    std::int64_t manualNowMs_ = 0;
    std::int64_t advanceTargetMs_ = 0;
    bool advancing_ = false;
    bool stop_ = false;
    std::thread thread_;
    std::thread::id threadId_;
};

}  // namespace server
