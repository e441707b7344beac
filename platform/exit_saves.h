#pragma once

// The saves of a program's exit (its settings, a memory bank, a recording's last sizes, a log's
// last line), each run exactly once by whichever thread comes to it first: the exit on the
// window thread, or the exit's last resort (exit_deadline.h) on that thread or on a thread of
// its own when the window thread does not answer. Two threads never run one save at once: a
// thread that finds a save running on another waits for it to end, so that the process is
// never ended under a save that has begun. Each save writes its file in one step (a new file
// renamed over the old one), so a save cut short leaves the old file whole.
//
// The status of the exit follows the saves: 0 when each saved (or had nothing to save), 1 when
// one failed. A failed save has said why itself (standard error, a log).

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace platform {

class ExitSaves {
public:
    // Saves, or finds nothing to save: true. A save that fails says why and returns false.
    using Save = std::function<bool()>;

    // Appends a save, run after those added before it. Before any save runs.
    void Add(std::string name, Save save);

    // Runs the save called name unless it has run or runs. One running on another thread is
    // waited for; one running further up this thread's own stack (the exit reached again from
    // a nested event loop inside it) is left to finish there. Whether it saved: false when it
    // failed or is still running up the stack, true for a name that names no save.
    bool Run(std::string_view name);
    // Run for every save, in the order added. For the end of the exit: a save found running up
    // this thread's stack counts as failed, since the process ends before it can finish.
    void RunAll();
    // True once RunAll has begun on some thread: the exit has come to its saves.
    bool Begun() const;
    // True while a thread runs RunAll; WaitUntilRunAllEnds waits until none does.
    bool RunAllRunning() const;
    void WaitUntilRunAllEnds();

    // True once a save has failed (or RunAll has found one that could not be waited for).
    bool AnyFailed() const;
    // 0 while every save that ran saved, 1 once one failed.
    int ExitStatus() const { return AnyFailed() ? 1 : 0; }

private:
    enum class State { kPending, kRunning, kDone };
    struct Entry {
        std::string name;
        Save save;
        State state = State::kPending;
        bool saved = false;
        std::thread::id runner;
    };
    // Whether it saved; false with upStack set for one running further up this thread's stack.
    bool RunEntry(std::size_t index, bool& upStack);

    mutable std::mutex lock_;
    std::condition_variable changed_;
    // A deque: an entry stays where it is while another thread adds one.
    std::deque<Entry> entries_;
    bool failed_ = false;
    bool begun_ = false;
    // Threads inside RunAll.
    int runningAll_ = 0;
};

}  // namespace platform
