// Network threads add messages while the GUI thread runs: every line arrives on the GUI
// thread in each thread's order.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/gui/gui_thread.h"
#include "ui/lists/netmsg_dlg.h"
#include "ui/lists/tests/lists_fixture.h"

namespace ui::lists::testing {
namespace {

TEST(NetworkMessagesThreads, LinesFromNetworkThreadsArriveInOrderOnTheGuiThread) {
    Host host;
    CDlgNetmsg netmsg;
    ASSERT_TRUE(netmsg.Create(&host));
    netmsg.Show(gui::ShowCmd::kShowNoActivate);
    FakeMainWnd owner;
    CStatus settings;
    MainWndLists lists(owner, netmsg.Panel(), netmsg, FreqLists{}, settings);

    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&lists, t] {
            for (int i = 0; i < kLines; ++i) {
                lists.AddNetMessage(std::to_string(t) + ":" + std::to_string(i));
            }
        });
    }
    // The GUI thread paints while the lines come in.
    for (int i = 0; i < 50; ++i) {
        platform::gui::DrainGuiQueue();
        netmsg.Panel().PaintNow();
    }
    for (auto& th : threads) th.join();
    lists.AddNetMessage("end");
    ASSERT_TRUE(bench::PumpUntil([&] {
        platform::gui::DrainGuiQueue();
        const auto lines = netmsg.Panel().DrawnLines();
        return !lines.empty() && lines.back().text == "end";
    }));
    // The five lines before "end" are from the last lines sent, each thread's in order.
    std::vector<int> last(kThreads, -1);
    const auto lines = netmsg.Panel().DrawnLines();
    ASSERT_EQ(lines.size(), 6u);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::string& text = lines[i].text;
        const int t = std::stoi(text.substr(0, text.find(':')));
        const int n = std::stoi(text.substr(text.find(':') + 1));
        EXPECT_GT(n, last[static_cast<std::size_t>(t)]) << text;
        last[static_cast<std::size_t>(t)] = n;
    }
}

}  // namespace
}  // namespace ui::lists::testing
