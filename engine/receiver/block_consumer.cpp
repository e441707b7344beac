/*
 * Runs the consumer thread: Start arms a pending signal so blocks queued earlier drain at once;
 * Signal sets the flag under the lock and wakes the thread; Main waits for it or kWait, clears it,
 * then drains unless stopping.
 */
#include "engine/receiver/block_consumer.h"

#include "platform/fp_mode.h"
#include "platform/thread_name.h"

void CBlockConsumer::Start(const char* threadName, Drain drain) {
    threadName_ = threadName;
    drain_ = std::move(drain);
    stop_.store(false, std::memory_order_release);
    {
        // Blocks queued before the start are taken at once.
        std::lock_guard hold(lock_);
        signalled_ = true;
    }
    thread_ = std::thread([this] { Main(); });
}

void CBlockConsumer::Signal() {
    {
        std::lock_guard hold(lock_);
        signalled_ = true;
    }
    event_.notify_one();
}

void CBlockConsumer::Stop() {
    if (!thread_.joinable()) return;
    stop_.store(true, std::memory_order_release);
    Signal();
    thread_.join();
}

void CBlockConsumer::Main() {
    platform::NameCurrentThread(threadName_);
    platform::SetRealTimeFloatingPointMode();
    for (;;) {
        {
            std::unique_lock wait(lock_);
            event_.wait_for(wait, kWait, [this] { return signalled_; });
            signalled_ = false;
        }
        // Checked after the wait, so Stop's store before its Signal ends the thread without
        // another drain.
        if (Stopping()) return;
        drain_();
    }
}
