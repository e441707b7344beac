// The engine tells the window of failures from its own threads (a sound device that stalls, a
// recording disk that fills): each message reaches a box on the GUI thread, in each thread's
// order; one told on the GUI thread shows at once.
#include "ui/main/tests/main_wnd_fixture.h"

#include <string>
#include <thread>
#include <vector>

#include "platform/gui/gui_thread.h"
#include "platform/gui/testbench/fake_gui.h"
#include "platform/gui/testbench/gui_bench.h"

namespace ui::mainwnd::testing {
namespace {

// The window is not shown: showing starts the toolkit's own pooled threads, which are not
// what this checks.
TEST(MainWndNotifier, EngineMessagesFromAnyThreadBecomeBoxesOnTheGuiThread) {
    platform::gui::bench::FakeGui gui;
    CMainWnd w(EmptyDataFolder());
    CNotifier& notifier = w.GetNotifier();
    notifier.Notify("Recorder", "now");
    ASSERT_EQ(gui.boxes.size(), 1u);
    EXPECT_EQ(gui.boxes[0].text, "now");
    EXPECT_EQ(gui.boxes[0].icon, platform::gui::BoxIcon::kError);

    constexpr int kThreads = 3;
    constexpr int kMessages = 4;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&notifier, t] {
            for (int i = 0; i < kMessages; ++i)
                notifier.Notify("Sound output", std::to_string(t) + ":" + std::to_string(i));
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(gui.boxes.size(), 1u);  // nothing shown off the GUI thread
    ASSERT_TRUE(platform::gui::bench::PumpUntil([&] { return gui.boxes.size() == 1u + kThreads * kMessages; }));
    std::vector<int> last(kThreads, -1);
    for (std::size_t k = 1; k < gui.boxes.size(); ++k) {
        const std::string& text = gui.boxes[k].text;
        EXPECT_EQ(gui.boxes[k].caption, "Sound output");
        const auto t = static_cast<std::size_t>(std::stoi(text.substr(0, text.find(':'))));
        const int i = std::stoi(text.substr(text.find(':') + 1));
        EXPECT_EQ(i, last[t] + 1) << text;
        last[t] = i;
    }
}

}  // namespace
}  // namespace ui::mainwnd::testing
