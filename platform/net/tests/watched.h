#pragma once

// Waiting in tests for what callbacks on other threads do: state changed under a lock, with
// a condition to wait on and a generous time-out that only matters when a test fails.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform::testing {

// Generous: it only matters when a test fails.
constexpr auto kWait = std::chrono::seconds(10);

// State changed by callbacks on other threads; tests wait for a condition on it.
template <class State>
class Watched {
public:
    template <class Change>
    void Update(Change&& change) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            change(state_);
        }
        changed_.notify_all();
    }
    // True when pred(state) held within kWait.
    template <class Pred>
    bool WaitFor(Pred&& pred) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, kWait, [&] { return pred(state_); });
    }
    State Get() {
        std::lock_guard<std::mutex> guard(lock_);
        return state_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    State state_{};
};

}  // namespace platform::testing
