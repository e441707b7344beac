#include "platform/thread_priority.h"

#include <gtest/gtest.h>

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
