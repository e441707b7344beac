#pragma once

// An event that wakes one waiter and resets itself as it does so: signals given while no
// one waits are kept (as one) until the next Wait.

#include <condition_variable>
#include <mutex>

namespace platform {

class AutoResetEvent {
public:
    AutoResetEvent() = default;
    AutoResetEvent(const AutoResetEvent&) = delete;
    AutoResetEvent& operator=(const AutoResetEvent&) = delete;

    void Set() {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            signalled_ = true;
        }
        wake_.notify_one();
    }

    // Returns once the event is signalled, leaving it unsignalled.
    void Wait() {
        std::unique_lock<std::mutex> hold(mutex_);
        wake_.wait(hold, [this] { return signalled_; });
        signalled_ = false;
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool signalled_ = false;
};

}  // namespace platform
