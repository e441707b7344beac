/*
 * Tests the Wnd message machinery: message-map dispatch, posted messages, timers, buttons, the GUI
 * queue under nested loops, and window lookup, sizing and closing. RecordingWnd, TestButton and
 * SizingWnd record what reaches their overrides. For RecordingWnd's commands and messages, the
 * override records first and then calls the base class, so map entries are still served. Posted
 * work and timers arrive only while bench::Pump or PumpUntil runs the event loop, so each test
 * posts or sets up, pumps, and then checks the records.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include <vector>

#include "platform/gui/button_wnd.h"
#include "platform/gui/gui_system.h"
#include "platform/gui/gui_thread.h"
#include "platform/gui/testbench/gui_bench.h"
#include "platform/gui/wnd.h"

namespace {

using namespace platform::gui;
namespace bench = platform::gui::bench;

class RecordingWnd : public Wnd {
public:
    std::vector<int> timerIds;
    std::vector<std::pair<int, int>> commands;
    std::vector<LParam> messages;

protected:
    void OnTimer(int id) override { timerIds.push_back(id); }
    bool OnCommand(int id, int code) override {
        commands.emplace_back(id, code);
        // Returns the base result, which is what SendCommand reports as handled or not.
        return Wnd::OnCommand(id, code);
    }
    LResult OnMessage(unsigned msg, WParam wp, LParam lp) override {
        if (msg == kWmUser + 5) messages.push_back(lp);
        return Wnd::OnMessage(msg, wp, lp);
    }
};

class TestButton : public ButtonWnd {
public:
    std::vector<std::string> focus;

protected:
    void OnSetFocus() override { focus.push_back("set"); }
    void OnKillFocus() override { focus.push_back("kill"); }
    void DrawItem(MemDC& dc, bool pressed) override { dc.FillRect(ClientRect(), pressed ? 0x0000FF : 0x00FF00); }
};

TEST(MessageMap, FirstEntryServesAnIdRangeListedTwice) {
    RecordingWnd w;
    ASSERT_TRUE(w.Create(nullptr, {0, 0, 100, 100}, 0, "map", WndStyle::kTopLevel));
    std::vector<std::string> served;
    // Map calls chain, each adding an entry. For an id that several entries match, the first one
    // listed serves it.
    w.Map()
        .CommandRange(200, 204, [&](int id) { served.push_back("first " + std::to_string(id)); })
        .Command(202, [&] { served.push_back("single"); })
        .CommandRange(200, 204, [&](int id) { served.push_back("second " + std::to_string(id)); })
        .Notify(202, kEnChange, [&] { served.push_back("change"); })
        .Message(kWmUser + 9, [&](WParam wp, LParam lp) { return static_cast<LResult>(wp + lp); });

    EXPECT_TRUE(w.SendCommand(202, kBnClicked));
    EXPECT_TRUE(w.SendCommand(204, kBnClicked));
    // The command entries serve only kBnClicked, so (202, kEnChange) reaches the Notify entry and
    // (203, kLbnDblClk) reaches nothing.
    EXPECT_TRUE(w.SendCommand(202, kEnChange));
    EXPECT_FALSE(w.SendCommand(205, kBnClicked));
    EXPECT_FALSE(w.SendCommand(203, kLbnDblClk));
    EXPECT_EQ(served, (std::vector<std::string>{"first 202", "first 204", "change"}));
    EXPECT_EQ(w.SendMessage(kWmUser + 9, 40, 2), 42);
    // A message with no entry returns 0.
    EXPECT_EQ(w.SendMessage(kWmUser + 10, 40, 2), 0);
}

TEST(MessageMap, PostsArriveInOrderAndAfterTheCallThatPosted) {
    RecordingWnd w;
    ASSERT_TRUE(w.Create(nullptr, {0, 0, 50, 50}, 0, "post", WndStyle::kTopLevel));
    for (int i = 0; i < 100; ++i) w.PostMessage(kWmUser + 5, 0, i);
    // PostMessage only queues, so nothing arrives until the loop is pumped.
    EXPECT_TRUE(w.messages.empty());
    ASSERT_TRUE(bench::PumpUntil([&] { return w.messages.size() == 100; }));
    for (int i = 0; i < 100; ++i) EXPECT_EQ(w.messages[i], i);
}

TEST(MessageMap, PostToADestroyedWindowIsDropped) {
    int delivered = 0;
    {
        Wnd w;
        ASSERT_TRUE(w.Create(nullptr, {0, 0, 50, 50}, 0, "gone", WndStyle::kTopLevel));
        w.Map().Message(kWmUser + 1, [&](WParam, LParam) { return ++delivered; });
        w.PostMessage(kWmUser + 1);
        w.Handle().PostCommand(3);
    }
    bench::Pump();
    EXPECT_EQ(delivered, 0);
}

TEST(Timers, SettingAnIdAgainReplacesItsPeriod) {
    RecordingWnd w;
    ASSERT_TRUE(w.Create(nullptr, {0, 0, 50, 50}, 0, "timers", WndStyle::kTopLevel));
    w.SetTimer(7, 600000);
    // The period is replaced, not added, so one id never has two timers.
    w.SetTimer(7, 5);  // were the first period still in force, this would not fire for ten minutes
    EXPECT_EQ(w.TimerPeriodMs(7), 5);
    ASSERT_TRUE(bench::PumpUntil([&] { return w.timerIds.size() >= 2; }));
    EXPECT_EQ(w.timerIds[0], 7);

    EXPECT_TRUE(w.KillTimer(7));
    EXPECT_FALSE(w.KillTimer(7));
    EXPECT_FALSE(w.TimerPeriodMs(7).has_value());
    EXPECT_FALSE(bench::FireTimer(w, 7));
    w.timerIds.clear();
    // Timer 8 must tick at least three times, about 60 ms, giving a leftover timer 7 the chance to
    // show up.
    w.SetTimer(8, 20);  // runs a while; timer 7 must stay silent meanwhile
    ASSERT_TRUE(bench::PumpUntil([&] { return w.timerIds.size() >= 3; }));
    EXPECT_EQ(std::count(w.timerIds.begin(), w.timerIds.end(), 7), 0);
}

TEST(Timers, BenchFiresATimerById) {
    RecordingWnd w;
    ASSERT_TRUE(w.Create(nullptr, {0, 0, 50, 50}, 0, "fire", WndStyle::kTopLevel));
    // An hour-long period means only FireTimer can produce the tick seen below.
    w.SetTimer(4, 3600000);
    EXPECT_TRUE(bench::FireTimer(w, 4));
    EXPECT_FALSE(bench::FireTimer(w, 5));
    EXPECT_EQ(w.timerIds, std::vector<int>{4});
}

TEST(Buttons, ClickSendsIdAndCodeToTheParentOnlyWhenReleasedInside) {
    RecordingWnd parent;
    ASSERT_TRUE(parent.Create(nullptr, {0, 0, 200, 100}, 0, "parent", WndStyle::kTopLevel));
    TestButton b;
    ASSERT_TRUE(b.CreateButton(&parent, {10, 10, 50, 30}, 150, "Off"));
    parent.Show(ShowCmd::kShow);
    bench::Activate(parent);

    bench::Press(b, bench::Button::kLeft, {5, 5});
    EXPECT_TRUE(b.IsPressed());
    EXPECT_EQ(Wnd::GetCapture(), &b);
    bench::Release(b, bench::Button::kLeft, {5, 5});
    EXPECT_EQ(parent.commands, (std::vector<std::pair<int, int>>{{150, kBnClicked}}));
    EXPECT_EQ(Wnd::GetCapture(), nullptr);

    bench::Press(b, bench::Button::kLeft, {5, 5});
    // The button is 40 wide, so (100, 5) is outside it; leaving while pressed releases the pressed
    // look, and releasing out there sends no command.
    bench::Move(b, {100, 5}, kMkLButton);
    EXPECT_FALSE(b.IsPressed());
    bench::Release(b, bench::Button::kLeft, {100, 5});
    EXPECT_EQ(parent.commands.size(), 1u);

    // A disabled button ignores the click, so no command is sent.
    b.Enable(false);
    bench::Click(b, bench::Button::kLeft, {5, 5});
    EXPECT_EQ(parent.commands.size(), 1u);
}

TEST(Buttons, APressTakesTheFocusFromTheOtherButton) {
    RecordingWnd parent;
    ASSERT_TRUE(parent.Create(nullptr, {0, 0, 200, 100}, 0, "parent", WndStyle::kTopLevel));
    TestButton a, b;
    ASSERT_TRUE(a.CreateButton(&parent, {10, 10, 50, 30}, 150, "A"));
    ASSERT_TRUE(b.CreateButton(&parent, {60, 10, 100, 30}, 151, "B"));
    parent.Show(ShowCmd::kShow);
    // The parent is activated so that the buttons can take the keyboard focus.
    bench::Activate(parent);
    bench::Click(a, bench::Button::kLeft, {5, 5});
    EXPECT_TRUE(a.HasFocus());
    EXPECT_EQ(Wnd::GetFocus(), &a);
    bench::Click(b, bench::Button::kLeft, {5, 5});
    EXPECT_EQ(a.focus, (std::vector<std::string>{"set", "kill"}));
    EXPECT_EQ(b.focus, (std::vector<std::string>{"set"}));
    EXPECT_EQ(parent.commands, (std::vector<std::pair<int, int>>{{150, kBnClicked}, {151, kBnClicked}}));
}

TEST(GuiQueue, ANestedEventLoopRunsWhatIsStillQueuedInOrder) {
    std::vector<int> order;
    PostToGui([&] {
        order.push_back(1);
        // The nested pump runs 2 and 4, still queued, before this function resumes, giving the
        // order 1, 2, 4, 3.
        bench::Pump();  // as a modal dialog's loop would
        order.push_back(3);
    });
    PostToGui([&] { order.push_back(2); });
    PostToGui([&] { order.push_back(4); });
    ASSERT_TRUE(bench::PumpUntil([&] { return order.size() == 4; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 4, 3}));
}

TEST(Windows, ChildrenAreFoundByIdAndByPoint) {
    Wnd top;
    ASSERT_TRUE(top.Create(nullptr, {100, 100, 400, 300}, 0, "Tolvane", WndStyle::kFrameless));
    Wnd a, b, hidden;
    ASSERT_TRUE(a.Create(&top, {10, 10, 60, 40}, 102, "a", WndStyle::kChild));
    // b overlaps a over 50..60 by 20..40; (55, 25) lies in that overlap and returns b, the window
    // on top.
    ASSERT_TRUE(b.Create(&top, {50, 20, 90, 60}, 1013, "b", WndStyle::kChild));  // overlaps a, on top
    ASSERT_TRUE(hidden.Create(&top, {200, 100, 250, 150}, 7, "h", WndStyle::kChild));
    hidden.Show(ShowCmd::kHide);
    top.Show(ShowCmd::kShow);
    bench::Pump();

    EXPECT_EQ(top.ChildById(102), &a);
    EXPECT_EQ(top.ChildById(1013), &b);
    EXPECT_EQ(top.ChildById(5), nullptr);
    EXPECT_EQ(top.ChildFromPoint({15, 15}), &a);
    EXPECT_EQ(top.ChildFromPoint({55, 25}), &b);
    EXPECT_EQ(top.ChildFromPoint({210, 110}), nullptr);
    // (5, 5) is inside top but in no child, so the lookup returns nullptr rather than top.
    EXPECT_EQ(top.ChildFromPoint({5, 5}), nullptr);

    EXPECT_EQ(top.Title(), "Tolvane");
    top.SetTitle("Tolvane #2");
    EXPECT_EQ(top.Title(), "Tolvane #2");
    const Point s = b.ClientToScreen({1, 2});
    EXPECT_EQ(top.ScreenToClient(s), (Point{51, 22}));
    EXPECT_EQ(Wnd::FromPoint(s), &b);
    // b's client origin (50, 20) plus top's screen origin (100, 100) gives (150, 120).
    EXPECT_EQ(b.WindowRect(), (Rect{150, 120, 190, 160}));
}

class SizingWnd : public Wnd {
public:
    std::vector<int> sizeTypes;
    bool allowClose = false;
    int closeAsks = 0;

protected:
    void OnSize(int type, int, int) override { sizeTypes.push_back(type); }
    // Returning false refuses the close; closeAsks counts every request.
    bool OnClose() override {
        ++closeAsks;
        return allowClose;
    }
};

TEST(Windows, MaximiseFillsTheWorkAreaAndCloseAsksFirst) {
    SizingWnd w;
    ASSERT_TRUE(w.Create(nullptr, {10, 10, 410, 310}, 0, "Tolvane", WndStyle::kFrameless));
    w.Show(ShowCmd::kShow);
    bench::Pump();
    const Rect work = WorkArea();
    ASSERT_GT(work.Width(), 0);
    w.Show(ShowCmd::kMaximize);
    ASSERT_TRUE(bench::PumpUntil([&] { return w.IsZoomed(); }));
    ASSERT_TRUE(bench::PumpUntil([&] { return w.ClientRect().Width() == work.Width(); }));
    EXPECT_EQ(w.sizeTypes.back(), kSizeMaximized);
    w.Show(ShowCmd::kRestore);
    // 400 is the created width, 410 - 10.
    ASSERT_TRUE(bench::PumpUntil([&] { return !w.IsZoomed() && w.ClientRect().Width() == 400; }));

    w.Widget()->close();
    EXPECT_EQ(w.closeAsks, 1);
    // The first close is refused, so the window stays visible.
    EXPECT_TRUE(w.IsVisible());
    w.allowClose = true;
    w.Widget()->close();
    EXPECT_FALSE(w.IsVisible());
}

}  // namespace
