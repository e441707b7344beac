/*
 * Feeds scripted mouse events from the test bench to the plot windows and compares the callbacks
 * FakeDisplay records with the expected strings. One table of cases runs on the compact plot and
 * on the main plot once it has data; separate tests cover the main plot without data and the
 * double-click timer interval.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/gui_system.h"
#include "platform/gui/testbench/gui_bench.h"
#include "ui/plot/plot_wnd.h"
#include "ui/plot/plot_wnd2.h"
#include "ui/plot/tests/fake_display.h"

namespace {

using namespace platform::gui;
namespace bench = platform::gui::bench;
using bench::Button;

// Each value maps to one bench call in RunSteps; kMoveHeld moves with the left-button flag set and
// kTimer fires timer 0.
enum class Op { kPress, kRelease, kDouble, kMove, kMoveHeld, kTimer, kRPress, kRRelease };
struct Step {
    Op op;
    Point p;
};
struct MouseCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> calls;
};

// In the expected strings the middle number is the flags the plot passes: 1 while the left button
// is down and on a double-click, 2 on the right press, 0 on releases and plain moves.
const Point a{10, 20}, b{15, 20}, c{30, 40};

// kTimer fires the double-click timer as its interval would, when it is still running.
const MouseCase kCases[] = {
    {"held still past the interval starts a drag from the timer",
     {{Op::kPress, a}, {Op::kTimer, a}, {Op::kRelease, a}},
     {"drag 1 10,20", "lup 0 10,20"}},
    {"press then move starts the drag at once, then moves",
     {{Op::kPress, a}, {Op::kMoveHeld, b}, {Op::kTimer, b}, {Op::kMoveHeld, c}, {Op::kRelease, c}},
     {"drag 1 10,20", "move 1 15,20", "move 1 30,40", "lup 0 30,40"}},
    {"a quick click reports nothing",
     {{Op::kPress, a}, {Op::kRelease, a}, {Op::kTimer, a}},
     {}},
    {"a quick click then a move before the timer reports only the move",
     {{Op::kPress, a}, {Op::kRelease, a}, {Op::kMove, b}, {Op::kTimer, b}},
     {"move 0 15,20"}},
    {"a double-click reports only itself, not the release after it",
     {{Op::kPress, a}, {Op::kRelease, a}, {Op::kDouble, a}, {Op::kRelease, a}, {Op::kTimer, a}},
     {"dbl 1 10,20"}},
    {"right button down and up",
     {{Op::kRPress, c}, {Op::kRRelease, c}},
     {"rdown 2 30,40", "rup 0 30,40"}},
};

void RunSteps(Wnd& plot, const std::vector<Step>& steps) {
    for (const Step& s : steps) {
        switch (s.op) {
            case Op::kPress: bench::Press(plot, Button::kLeft, s.p); break;
            case Op::kRelease: bench::Release(plot, Button::kLeft, s.p); break;
            case Op::kDouble: bench::DoubleClick(plot, Button::kLeft, s.p); break;
            case Op::kMove: bench::Move(plot, s.p); break;
            case Op::kMoveHeld: bench::Move(plot, s.p, kMkLButton); break;
            case Op::kTimer: bench::FireTimer(plot, 0); break;
            case Op::kRPress: bench::Press(plot, Button::kRight, s.p); break;
            case Op::kRRelease: bench::Release(plot, Button::kRight, s.p); break;
        }
    }
}

struct Host {
    Wnd top;
    FakeDisplay display;
    Host() {
        EXPECT_TRUE(top.Create(nullptr, {0, 0, 900, 300}, 0, "host", WndStyle::kTopLevel));
        bench::Activate(top);
    }
};

TEST(PlotMouse, CompactPlotFollowsTheProtocol) {
    // A new host and plot for each case, so the recorded calls start empty and no capture or timer
    // state carries from one case into the next.
    for (const MouseCase& mc : kCases) {
        Host h;
        CPlotWnd plot;
        ASSERT_TRUE(plot.Create({0, 0}, {204, 147}, &h.top, &h.display, 7));
        RunSteps(plot, mc.steps);
        EXPECT_EQ(h.display.calls, mc.calls) << mc.name;
        // Every sequence ends with the button up, so the plot must have given back the mouse
        // capture by then.
        EXPECT_EQ(Wnd::GetCapture(), nullptr) << mc.name;
    }
}

TEST(PlotMouse, MainPlotFollowsTheProtocolOnceItHasData) {
    for (const MouseCase& mc : kCases) {
        Host h;
        CPlotWnd2 plot;
        ASSERT_TRUE(plot.Create({0, 0}, {820, 249}, &h.top, &h.display, 7));
        // Without this the main plot drops double-clicks and right presses, as the next test
        // shows.
        plot.SetNoData(false);
        RunSteps(plot, mc.steps);
        EXPECT_EQ(h.display.calls, mc.calls) << mc.name;
    }
}

TEST(PlotMouse, MainPlotWithoutDataIgnoresDoubleClicksAndRightPresses) {
    Host h;
    CPlotWnd2 plot;
    ASSERT_TRUE(plot.Create({0, 0}, {820, 249}, &h.top, &h.display, 7));
    ASSERT_TRUE(plot.NoData());
    RunSteps(plot, {{Op::kPress, a}, {Op::kRelease, a}, {Op::kDouble, a}, {Op::kRelease, a}, {Op::kRPress, c},
               {Op::kRRelease, c}});
    // The left click reports nothing, as in the quick-click case; the double-click and the right
    // press are dropped while there is no data, so only the right release arrives.
    EXPECT_EQ(h.display.calls, std::vector<std::string>{"rup 0 30,40"});
}

TEST(PlotMouse, PressStartsTheTimerAtTheIntervalAndEntryRestoresTheDefault) {
    Host h;
    CPlotWnd plot;
    ASSERT_TRUE(plot.Create({0, 0}, {204, 147}, &h.top, &h.display, 7));
    // standard is whatever the interval reads after being set to 0.
    SetDoubleClickTimeMs(0);
    const int standard = DoubleClickTimeMs();
    SetDoubleClickTimeMs(50);  // what a focused skinned button sets
    bench::Press(plot, Button::kLeft, a);
    // The interval was changed after the plot was created, so 50 here shows the press takes the
    // interval in force at that moment.
    EXPECT_EQ(plot.TimerPeriodMs(0), 50);
    bench::Release(plot, Button::kLeft, a);
    // A plain move after the release puts the standard interval back, gives the plot the focus and
    // records the pointer position.
    bench::Move(plot, b);
    EXPECT_EQ(DoubleClickTimeMs(), standard);
    EXPECT_TRUE(plot.HasFocus());
    EXPECT_EQ(plot.PointerPos(), b);
}

}  // namespace
