/*
 * Exercises the calls between threads. RunOnGui and RunOnGuiUnlessStopped run a function on the
 * GUI thread and wait for it, and PostToGui queues one without waiting. Messages are also posted
 * to a window through its handle. The test's own thread is the GUI thread, and queued work runs
 * only while that thread pumps, so joining a worker before pumping shows what a busy GUI thread
 * does. The last test draws text from several workers into their own MemDCs while they share
 * fonts.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/gui_font.h"
#include "platform/gui/gui_thread.h"
#include "platform/gui/mem_dc.h"
#include "platform/gui/testbench/gui_bench.h"
#include "platform/gui/wnd.h"

namespace {

using namespace platform::gui;
namespace bench = platform::gui::bench;

constexpr int kThreads = 4;
constexpr int kCalls = 1000;
// kGenerousMs bounds both each RunOnGui wait and each pump, so a slow machine does not break the
// ordering checks.
constexpr int kGenerousMs = 60000;

TEST(GuiThreads, RunOnGuiFromFourThreadsKeepsEachThreadsOrder) {
    std::vector<std::vector<int>> seen(kThreads);  // written on the GUI thread only
    std::atomic<int> finished{0};
    std::atomic<int> wrongResults{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i) {
                // RunOnGui returns the function's result, or an empty optional when the wait runs
                // out. Each result encodes t and i, so a result handed back to the wrong caller is
                // caught; for example, thread 3 at call 10 expects 23.
                const std::optional<int> r = RunOnGui(
                    [&, t, i] {
                        EXPECT_TRUE(IsGuiThread());
                        seen[t].push_back(i);
                        return i * 2 + t;
                    },
                    kGenerousMs);
                if (r != i * 2 + t) ++wrongResults;
            }
            ++finished;
        });
    }
    // The main thread must pump while the workers wait, or every RunOnGui would time out; the
    // workers are joined only afterwards.
    const bool done = bench::PumpUntil([&] { return finished.load() == kThreads; }, kGenerousMs);
    for (auto& w : workers) w.join();
    ASSERT_TRUE(done);
    EXPECT_EQ(wrongResults.load(), 0);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(kCalls)) << t;
        // Each worker's calls ran in the order it made them, even though calls from different
        // threads may interleave.
        for (int i = 0; i < kCalls; ++i) ASSERT_EQ(seen[t][i], i) << t;
    }
}

TEST(GuiThreads, RunOnGuiTimesOutWhenTheGuiThreadIsBusyAndNeverRunsLate) {
    bool ran = false;
    bool returned = true;
    std::thread worker([&] {
        // The 50 ms wait runs out during the join. When the GUI thread finally pumps, the
        // abandoned function must not run, so ran stays false.
        const std::optional<int> r = RunOnGui([&] { ran = true; return 1; }, 50);
        returned = r.has_value();
    });
    worker.join();  // the GUI thread is busy here: it runs nothing until the join returns
    bench::Pump();
    EXPECT_FALSE(returned);
    EXPECT_FALSE(ran);
}

TEST(GuiThreads, RunOnGuiUnlessStoppedWaitsForABusyGuiThreadAndGivesUpOnlyWhenStopped) {
    std::atomic<bool> stop{false};
    bool ran = false;
    std::atomic<int> result{-1};
    // The result is mapped to 1 or 0, so that -1 means the call has not returned yet.
    std::thread waiting([&] { result = RunOnGuiUnlessStopped([&] { ran = true; }, stop) ? 1 : 0; });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // busy: runs nothing meanwhile
    // Unlike a timed RunOnGui, this call keeps waiting through the 300 ms busy spell and runs its
    // function once pumping starts.
    ASSERT_TRUE(bench::PumpUntil([&] { return result.load() >= 0; }, kGenerousMs));
    waiting.join();
    EXPECT_EQ(result.load(), 1);
    EXPECT_TRUE(ran);

    ran = false;
    std::thread stopped([&] { result = RunOnGuiUnlessStopped([&] { ran = true; }, stop) ? 1 : 0; });
    // Setting stop makes the waiting call give up and return false, and the later pump must not
    // run the dropped function.
    stop = true;
    stopped.join();  // returns without the GUI thread, which runs nothing until the join
    bench::Pump();
    EXPECT_EQ(result.load(), 0);
    EXPECT_FALSE(ran);
}

class CountingWnd : public Wnd {
public:
    // The test owns this counter and must set the pointer before any message arrives, since
    // OnMessage increments through it.
    std::atomic<int>* delivered = nullptr;

protected:
    LResult OnMessage(unsigned msg, WParam, LParam) override {
        // Only the test's own message, kWmUser + 1, is counted.
        if (msg == kWmUser + 1) ++*delivered;
        return 0;
    }
};

TEST(GuiThreads, PostsToADestroyedWindowAreDropped) {
    std::atomic<int> delivered{0};
    auto* w = new CountingWnd;
    w->delivered = &delivered;
    ASSERT_TRUE(w->Create(nullptr, {0, 0, 20, 20}, 0, "target", WndStyle::kTopLevel));
    const WndHandle handle = w->Handle();
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&] {
            // The workers post through a copy of the handle, which outlives the window. After the
            // delete its Get() is null and its posts are dropped.
            for (int i = 0; i < kCalls; ++i) handle.Post(kWmUser + 1, 0, i);
            ++finished;
        });
    }
    // Waiting for some deliveries first means the delete happens while posts are both delivered
    // and still arriving.
    ASSERT_TRUE(bench::PumpUntil([&] { return delivered.load() >= 10; }, kGenerousMs));
    delete w;  // while the workers may still be posting
    const int atDestroy = delivered.load();
    ASSERT_TRUE(bench::PumpUntil([&] { return finished.load() == kThreads; }, kGenerousMs));
    for (auto& t : workers) t.join();
    bench::Pump();
    // No message posted around or after the delete reached the deleted window.
    EXPECT_EQ(delivered.load(), atDestroy);
    EXPECT_EQ(handle.Get(), nullptr);
}

TEST(GuiThreads, PostToGuiRunsEachThreadsFunctionsInOrder) {
    std::vector<std::vector<int>> seen(kThreads);
    std::atomic<int> posted{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            // PostToGui does not wait, so all 4000 functions (4 threads by 1000) are queued before
            // the single pump below runs them.
            for (int i = 0; i < kCalls; ++i) PostToGui([&, t, i] { seen[t].push_back(i); });
            ++posted;
        });
    }
    for (auto& w : workers) w.join();
    ASSERT_EQ(posted.load(), kThreads);
    // One pump must run every queued function; the size check fails if any were left behind.
    bench::Pump();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(kCalls)) << t;
        for (int i = 0; i < kCalls; ++i) ASSERT_EQ(seen[t][i], i) << t;
    }
}

}  // namespace

namespace {

// The displays draw their plots, labels included, on worker threads while the GUI thread
// draws its own windows; each thread owns its bitmap, the fonts are shared.
TEST(GuiThreads, WorkersDrawTextIntoTheirOwnBitmapsBesideTheGuiThread) {
    const platform::gui::GuiFont label = platform::gui::GuiFont::Create(11, 0, 500, "verdana");
    const platform::gui::GuiFont big = platform::gui::GuiFont::Create(36, 15, 400, "Arial Rounded MT Bold");
    // For a given i, draw produces the same picture on any thread. It clears the bitmap, then
    // draws text anchored at right and bottom to end at (190, 45), with the label font on odd
    // frames and the big one on even frames, and then a merged pen line.
    auto draw = [&](platform::gui::MemDC& dc, int i) {
        dc.FillRect({0, 0, dc.Width(), dc.Height()}, 0);
        dc.SelectFont(i % 2 ? &label : &big);
        dc.SetTextColor(0xFFFFFF);
        dc.SetBkMode(platform::gui::kTransparent);
        dc.SetTextAlign(platform::gui::kTaRight | platform::gui::kTaBottom);
        dc.TextOut(190, 45, "-" + std::to_string(i) + " dB");
        dc.SelectPen(0x202020);
        dc.SetRop2(platform::gui::kR2MergePen);
        dc.MoveTo(0, 10);
        dc.LineTo(200, 10);
    };
    // The reference is frame 1, drawn before any worker starts. Each worker's frame 1 must equal
    // it, which shows that drawing with shared fonts gives the same pixels when threads contend.
    platform::gui::MemDC reference(200, 50);
    draw(reference, 1);
    std::vector<std::thread> workers;
    std::vector<int> matches(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            platform::gui::MemDC dc(200, 50);
            for (int i = 0; i < 50; ++i) {
                draw(dc, i);
                // Only thread t writes matches[t], and the main thread reads it after the join.
                if (i == 1 && dc.Image() == reference.Image()) ++matches[t];
            }
        });
    }
    // The GUI thread draws at the same time, so its text drawing overlaps the workers'.
    platform::gui::MemDC mine(200, 50);
    for (int i = 0; i < 50; ++i) draw(mine, i);
    for (auto& w : workers) w.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(matches[t], 1) << t;
}

}  // namespace
