// The thread that takes raw receiver blocks off a ring and into the chain: the consumer of
// recording playback (behind the pacer) and of acquisition through a ring (behind the
// library's stream thread, which then only copies). One body serves both: wait for the
// producer's signal (an auto-reset event, at most 200 ms so that a stop is seen), then let
// the owner drain what the ring holds.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class CBlockConsumer {
public:
    // Runs on the consumer thread after each signal (and each 200 ms without one): takes
    // the blocks the ring holds. It returns soon once Stopping() is true.
    using Drain = std::function<void()>;

    static constexpr std::chrono::milliseconds kWait{200};

    CBlockConsumer() = default;
    ~CBlockConsumer() { Stop(); }
    CBlockConsumer(const CBlockConsumer&) = delete;
    CBlockConsumer& operator=(const CBlockConsumer&) = delete;

    // Starts the thread, named `threadName` (a literal; the caller makes sure none runs).
    void Start(const char* threadName, Drain drain);
    // Producer: a block is ready. Signals that come while the consumer drains are kept as one.
    void Signal();
    // Ends the thread: it has returned from its last drain when Stop returns. Nothing when
    // none runs.
    void Stop();
    bool Stopping() const { return stop_.load(std::memory_order_acquire); }

private:
    void Main();

    const char* threadName_ = "";
    Drain drain_;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::condition_variable event_;
    bool signalled_ = false;
    std::thread thread_;
};
