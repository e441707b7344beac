#include "platform/exit_saves.h"

#include <utility>

namespace platform {

void ExitSaves::Add(std::string name, Save save) {
    std::lock_guard<std::mutex> hold(lock_);
    Entry e;
    e.name = std::move(name);
    e.save = std::move(save);
    entries_.push_back(std::move(e));
}

bool ExitSaves::Run(std::string_view name) {
    std::size_t index = 0;
    {
        std::lock_guard<std::mutex> hold(lock_);
        while (index < entries_.size() && entries_[index].name != name) ++index;
        if (index == entries_.size()) return true;
    }
    bool upStack = false;
    return RunEntry(index, upStack);
}

void ExitSaves::RunAll() {
    std::size_t count = 0;
    {
        std::lock_guard<std::mutex> hold(lock_);
        count = entries_.size();
        begun_ = true;
        ++runningAll_;
    }
    for (std::size_t i = 0; i < count; ++i) {
        bool upStack = false;
        RunEntry(i, upStack);
        // The caller ends the process next (the exit's last resort): that save never ends.
        if (upStack) {
            std::lock_guard<std::mutex> hold(lock_);
            failed_ = true;
        }
    }
    std::lock_guard<std::mutex> hold(lock_);
    --runningAll_;
    changed_.notify_all();
}

bool ExitSaves::Begun() const {
    std::lock_guard<std::mutex> hold(lock_);
    return begun_;
}

bool ExitSaves::RunAllRunning() const {
    std::lock_guard<std::mutex> hold(lock_);
    return runningAll_ > 0;
}

void ExitSaves::WaitUntilRunAllEnds() {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [&] { return runningAll_ == 0; });
}

bool ExitSaves::RunEntry(std::size_t index, bool& upStack) {
    std::unique_lock<std::mutex> hold(lock_);
    Entry& e = entries_[index];
    if (e.state == State::kRunning && e.runner == std::this_thread::get_id()) {
        // Up this thread's own stack: it cannot be waited for here, and it is not done.
        upStack = true;
        return false;
    }
    changed_.wait(hold, [&] { return e.state != State::kRunning; });
    if (e.state == State::kDone) return e.saved;
    e.state = State::kRunning;
    e.runner = std::this_thread::get_id();
    Save save = e.save;
    hold.unlock();
    // Outside the lock: a save may take long (a slow disk), and the other thread must still be
    // able to see that it runs.
    const bool saved = !save || save();
    hold.lock();
    e.state = State::kDone;
    e.saved = saved;
    if (!saved) failed_ = true;
    changed_.notify_all();
    return saved;
}

bool ExitSaves::AnyFailed() const {
    std::lock_guard<std::mutex> hold(lock_);
    return failed_;
}

}  // namespace platform
