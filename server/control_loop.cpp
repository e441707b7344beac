/*
 * Runs one thread that serves a queue of posted tasks ahead of a map of timers keyed by id, all
 * guarded by one mutex. The thread sleeps on wake_, and callers waiting for progress sleep on
 * done_. Tasks and timer callbacks run with the lock released, so they may post, arm or kill
 * timers themselves. With the manual clock, AdvanceMs sets a target, and the thread steps
 * manualNowMs_ from due time to due time, draining posted tasks before each timer, before it lets
 * the caller return.
 */
#include "server/control_loop.h"

#include <algorithm>
#include <cassert>

#include "platform/thread_name.h"

namespace server {

CControlLoop::CControlLoop(Clock clock) : clock_(clock), origin_(std::chrono::steady_clock::now()) {
    thread_ = std::thread(&CControlLoop::Run, this);
    threadId_ = thread_.get_id();
}

CControlLoop::~CControlLoop() { Stop(); }

// Pending work is cleared under the lock before waking, so the thread exits without running it,
// and waiters in Flush, AdvanceMs and WaitArmed return on stop_. The loop's own thread cannot join
// itself.
void CControlLoop::Stop() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = true;
        tasks_.clear();
        timers_.clear();
    }
    wake_.notify_all();
    done_.notify_all();
    if (thread_.joinable() && !OnLoopThread()) thread_.join();
}

void CControlLoop::Post(Task task) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (stop_) return;
        tasks_.push_back(std::move(task));
    }
    wake_.notify_all();
}

void CControlLoop::SetTimer(TimerId id, std::int64_t periodMs, Task task) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (stop_) return;
        // A period of 0 would make Run treat the timer as a one-shot.
        periodMs = std::max<std::int64_t>(periodMs, 1);
        timers_[id] = Timer{NowLocked() + periodMs, periodMs, std::move(task)};
    }
    wake_.notify_all();
    done_.notify_all();
}

void CControlLoop::SetOneShot(TimerId id, std::int64_t delayMs, Task task) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (stop_) return;
        timers_[id] = Timer{NowLocked() + std::max<std::int64_t>(delayMs, 0), 0, std::move(task)};
    }
    wake_.notify_all();
    done_.notify_all();
}

void CControlLoop::KillTimer(TimerId id) {
    std::lock_guard<std::mutex> guard(lock_);
    timers_.erase(id);
}

bool CControlLoop::IsArmed(TimerId id) const {
    std::lock_guard<std::mutex> guard(lock_);
    return timers_.count(id) != 0;
}

// Returns false on timeout, and also once stopped, even when the timer is armed.
bool CControlLoop::WaitArmed(TimerId id, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> guard(lock_);
    return done_.wait_for(guard, timeout, [&] { return stop_ || timers_.count(id) != 0; }) &&
           !stop_;
}

std::int64_t CControlLoop::NowMs() const {
    std::lock_guard<std::mutex> guard(lock_);
    return NowLocked();
}

std::int64_t CControlLoop::NowLocked() const {
    if (clock_ == Clock::kManual) return manualNowMs_;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 origin_)
        .count();
}

// Tasks run in posting order, so the marker running means every earlier task has run. If Stop
// drops the marker, stop_ ends the wait.
void CControlLoop::Flush() {
    assert(!OnLoopThread());
    bool ran = false;
    Post([&] {
        std::lock_guard<std::mutex> guard(lock_);
        ran = true;
        done_.notify_all();
    });
    std::unique_lock<std::mutex> guard(lock_);
    done_.wait(guard, [&] { return ran || stop_; });
}

void CControlLoop::AdvanceMs(std::int64_t ms) {
    assert(clock_ == Clock::kManual && !OnLoopThread());
    std::unique_lock<std::mutex> guard(lock_);
    if (stop_) return;
    advanceTargetMs_ = manualNowMs_ + std::max<std::int64_t>(ms, 0);
    advancing_ = true;
    wake_.notify_all();
    done_.wait(guard, [&] { return !advancing_ || stop_; });
}

// Linear scan; on equal due times the lowest id wins, since it comes first in the map.
std::map<CControlLoop::TimerId, CControlLoop::Timer>::iterator CControlLoop::Earliest() {
    return std::min_element(timers_.begin(), timers_.end(), [](const auto& a, const auto& b) {
        return a.second.dueMs < b.second.dueMs;
    });
}

void CControlLoop::Run() {
    platform::NameCurrentThread("control");
    std::unique_lock<std::mutex> guard(lock_);
    while (!stop_) {
        if (!tasks_.empty()) {
            Task task = std::move(tasks_.front());
            tasks_.pop_front();
            guard.unlock();
            task();
            guard.lock();
            continue;
        }
        const auto next = Earliest();
        const bool hasTimer = next != timers_.end();
        if (clock_ == Clock::kManual && advancing_ && hasTimer &&
            next->second.dueMs <= advanceTargetMs_) {
            // Steps the manual clock to the next due time within the target, never backwards.
            manualNowMs_ = std::max(manualNowMs_, next->second.dueMs);
        }
        const std::int64_t now = NowLocked();
        if (hasTimer && next->second.dueMs <= now) {
            // The task is copied because it may replace or kill its own timer once the lock is
            // released.
            Task task = next->second.task;
            if (next->second.periodMs > 0) {
                // A steady clock that fell behind skips the missed periods rather than
                // firing them back to back.
                Timer& t = next->second;
                t.dueMs += t.periodMs;
                // With period 30 due at 30 and the thread woken at 100, the due time 60 is still
                // past, so the next run is at 130.
                if (clock_ == Clock::kSteady && t.dueMs <= now) t.dueMs = now + t.periodMs;
            } else {
                timers_.erase(next);
            }
            guard.unlock();
            task();
            guard.lock();
            continue;
        }
        if (clock_ == Clock::kManual) {
            if (advancing_) {
                // Nothing more falls due by the target, so the clock lands on the target and
                // AdvanceMs returns.
                manualNowMs_ = advanceTargetMs_;
                advancing_ = false;
                done_.notify_all();
                continue;
            }
            wake_.wait(guard);
        } else if (hasTimer) {
            wake_.wait_until(guard, origin_ + std::chrono::milliseconds(next->second.dueMs));
        } else {
            wake_.wait(guard);
        }
    }
    done_.notify_all();
}

}  // namespace server
