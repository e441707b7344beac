/*
 * Tests CControlLoop: posted tasks run in order, and periodic and one-shot timers fire at their
 * due times under a manual clock that only AdvanceMs moves. Timers are named by integer ids, which
 * KillTimer and IsArmed use. A timer callback may kill or re-arm its own id, a steady-clock loop
 * fires timers by itself, and anything posted or set after Stop is dropped.
 */
#include "server/control_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using server::CControlLoop;

TEST(CControlLoop, RunsTasksInOrderAndTimersAtTheirDueTimes) {
    CControlLoop loop(CControlLoop::Clock::kManual);
    std::vector<std::string> seen;  // written only on the loop's thread
    auto note = [&](std::string what) {
        // `what` is captured by value because the note lambda's parameter is gone before the task
        // runs; the task stamps the text with the loop's time when it runs.
        return [&seen, &loop, what] { seen.push_back(what + "@" + std::to_string(loop.NowMs())); };
    };
    loop.Post(note("a"));
    loop.Post(note("b"));
    loop.SetTimer(1, 300, note("t1"));
    loop.SetOneShot(2, 500, note("once"));
    loop.SetOneShot(3, 100, note("killed"));
    // Timer 3 is killed before it is due, so "killed" must never show up in `seen`.
    loop.KillTimer(3);
    loop.Flush();
    EXPECT_EQ(seen, (std::vector<std::string>{"a@0", "b@0"}));
    loop.AdvanceMs(1000);
    // Over 1000 ms the 300 ms timer fires at 300, 600 and 900, and the one-shot fires at 500,
    // between them in due order.
    EXPECT_EQ(seen,
              (std::vector<std::string>{"a@0", "b@0", "t1@300", "once@500", "t1@600", "t1@900"}));
    EXPECT_EQ(loop.NowMs(), 1000);
    EXPECT_TRUE(loop.IsArmed(1));
    EXPECT_FALSE(loop.IsArmed(2));
}

TEST(CControlLoop, LetsATimerReplaceOrKillItself) {
    CControlLoop loop(CControlLoop::Clock::kManual);
    int periodic = 0;
    int again = 0;
    loop.SetTimer(7, 100, [&] {
        if (++periodic == 2) loop.KillTimer(7);
    });
    loop.SetOneShot(
        8, 50, [&] { loop.SetOneShot(8, 50, [&] { again = static_cast<int>(loop.NowMs()); }); });
    loop.AdvanceMs(1000);
    EXPECT_EQ(periodic, 2);
    EXPECT_EQ(again, 100);
    EXPECT_FALSE(loop.IsArmed(7));
    EXPECT_FALSE(loop.IsArmed(8));
}

TEST(CControlLoop, RunsTimersOnTheSteadyClock) {
    CControlLoop loop;
    std::mutex lock;
    std::condition_variable done;
    int fired = 0;
    // On the steady clock the callback runs on the loop's thread, so `fired` is read and changed
    // only under `lock`; the test thread waits for up to ten seconds.
    loop.SetTimer(1, 1, [&] {
        std::lock_guard<std::mutex> guard(lock);
        if (++fired == 3) loop.KillTimer(1);
        done.notify_all();
    });
    std::unique_lock<std::mutex> guard(lock);
    EXPECT_TRUE(done.wait_for(guard, std::chrono::seconds(10), [&] { return fired == 3; }));
}

TEST(CControlLoop, DropsWhatIsPostedAfterStop) {
    CControlLoop loop(CControlLoop::Clock::kManual);
    loop.Stop();
    bool ran = false;
    loop.Post([&] { ran = true; });
    loop.SetTimer(1, 10, [&] { ran = true; });
    loop.Flush();
    EXPECT_FALSE(ran);
    EXPECT_FALSE(loop.IsArmed(1));
}

}  // namespace
