#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/gui/gui_thread.h"
#include "platform/gui/testbench/gui_bench.h"
#include "platform/gui/wnd.h"

namespace {

using namespace platform::gui;
namespace bench = platform::gui::bench;

constexpr int kThreads = 4;
constexpr int kCalls = 1000;
constexpr int kGenerousMs = 60000;

TEST(GuiThreads, RunOnGuiFromFourThreadsKeepsEachThreadsOrder) {
    std::vector<std::vector<int>> seen(kThreads);  // written on the GUI thread only
    std::atomic<int> finished{0};
    std::atomic<int> wrongResults{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i) {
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
    const bool done = bench::PumpUntil([&] { return finished.load() == kThreads; }, kGenerousMs);
    for (auto& w : workers) w.join();
    ASSERT_TRUE(done);
    EXPECT_EQ(wrongResults.load(), 0);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(kCalls)) << t;
        for (int i = 0; i < kCalls; ++i) ASSERT_EQ(seen[t][i], i) << t;
    }
}

TEST(GuiThreads, RunOnGuiTimesOutWhenTheGuiThreadIsBusyAndNeverRunsLate) {
    bool ran = false;
    bool returned = true;
    std::thread worker([&] {
        const std::optional<int> r = RunOnGui([&] { ran = true; return 1; }, 50);
        returned = r.has_value();
    });
    worker.join();  // the GUI thread is busy here: it runs nothing until the join returns
    bench::Pump();
    EXPECT_FALSE(returned);
    EXPECT_FALSE(ran);
}

class CountingWnd : public Wnd {
public:
    std::atomic<int>* delivered = nullptr;

protected:
    LResult OnMessage(unsigned msg, WParam, LParam) override {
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
            for (int i = 0; i < kCalls; ++i) handle.Post(kWmUser + 1, 0, i);
            ++finished;
        });
    }
    ASSERT_TRUE(bench::PumpUntil([&] { return delivered.load() >= 10; }, kGenerousMs));
    delete w;  // while the workers may still be posting
    const int atDestroy = delivered.load();
    ASSERT_TRUE(bench::PumpUntil([&] { return finished.load() == kThreads; }, kGenerousMs));
    for (auto& t : workers) t.join();
    bench::Pump();
    EXPECT_EQ(delivered.load(), atDestroy);
    EXPECT_EQ(handle.Get(), nullptr);
}

TEST(GuiThreads, PostToGuiRunsEachThreadsFunctionsInOrder) {
    std::vector<std::vector<int>> seen(kThreads);
    std::atomic<int> posted{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i) PostToGui([&, t, i] { seen[t].push_back(i); });
            ++posted;
        });
    }
    for (auto& w : workers) w.join();
    ASSERT_EQ(posted.load(), kThreads);
    bench::Pump();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(kCalls)) << t;
        for (int i = 0; i < kCalls; ++i) ASSERT_EQ(seen[t][i], i) << t;
    }
}

}  // namespace
