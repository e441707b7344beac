#include "platform/thread_priority.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <thread>

#include "platform/auto_reset_event.h"

namespace {

TEST(ThreadPriority, LowersOnlyTheCallingThread) {
    const int before = platform::CurrentThreadNice();
    bool lowered = false;
    int niceInThread = 0;
    std::thread worker([&] {
        lowered = platform::LowerCurrentThreadPriority();
        niceInThread = platform::CurrentThreadNice();
    });
    worker.join();
    EXPECT_TRUE(lowered);
    EXPECT_EQ(niceInThread, platform::kLowThreadNice);
    EXPECT_EQ(platform::CurrentThreadNice(), before);
}

TEST(ThreadPriority, RaisesToRealTimeExactlyWhenTheLimitAllowsIt) {
    // Whatever this machine's RLIMIT_RTPRIO: with a limit the thread runs SCHED_FIFO, without
    // one it stays normal and the call says so; the calling thread is never changed.
    const bool allowed = platform::AllowedRealTimePriority() > 0;
    bool raised = !allowed;
    bool realTime = !allowed;
    std::thread worker([&] {
        raised = platform::RaiseCurrentThreadToRealTime();
        realTime = platform::CurrentThreadIsRealTime();
    });
    worker.join();
    if (allowed) {
        // A container may still refuse what the limit grants; then the call must say so.
        EXPECT_EQ(raised, realTime);
    } else {
        EXPECT_FALSE(raised);
        EXPECT_FALSE(realTime);
    }
    EXPECT_FALSE(platform::CurrentThreadIsRealTime());
}

TEST(ThreadPriority, StaysNormalWhenTheLimitIsLoweredToZero) {
    // The soft limit can always be lowered, so this runs the refusal path on every machine.
    std::thread worker([] {
        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_RTPRIO, &saved), 0);
        rlimit none = saved;
        none.rlim_cur = 0;
        ASSERT_EQ(setrlimit(RLIMIT_RTPRIO, &none), 0);
        EXPECT_EQ(platform::AllowedRealTimePriority(), 0);
        EXPECT_FALSE(platform::RaiseCurrentThreadToRealTime());
        EXPECT_FALSE(platform::CurrentThreadIsRealTime());
        setrlimit(RLIMIT_RTPRIO, &saved);
    });
    worker.join();
}

TEST(AutoResetEvent, KeepsASignalGivenBeforeTheWaitAndWakesAWaiter) {
    platform::AutoResetEvent event;
    event.Set();
    event.Wait();  // returns at once: the signal was kept

    platform::AutoResetEvent done;
    std::thread waiter([&] {
        event.Wait();  // the earlier Wait reset the event, so this one blocks until Set
        done.Set();
    });
    event.Set();
    done.Wait();
    waiter.join();
}

}  // namespace
