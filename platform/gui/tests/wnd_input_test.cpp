/*
 * Tests that a Wnd turns synthetic bench input into calls to its handlers and paints on request.
 * InputWnd records every mouse handler call as a MouseCall, collects wheel steps, and counts
 * erases and paints. Each test feeds it wheel, press, move, release or double-click events and
 * compares what was recorded with the expected sequence. Painting is checked through the pixels
 * the window's Surface keeps between paints.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/gui/gui_system.h"
#include "platform/gui/testbench/gui_bench.h"
#include "platform/gui/wnd.h"

namespace {

using namespace platform::gui;
namespace bench = platform::gui::bench;

// The defaulted == lets a whole vector of calls be compared in one EXPECT_EQ.
struct MouseCall {
    std::string what;
    unsigned flags;
    Point p;
    friend bool operator==(const MouseCall&, const MouseCall&) = default;
};

class InputWnd : public Wnd {
public:
    std::vector<MouseCall> calls;
    std::vector<int> wheel;
    // When false, OnMouseWheel reports the step as unhandled, and the step then goes to the
    // parent.
    bool handlesWheel = true;
    int erases = 0;
    int paints = 0;

protected:
    void OnLButtonDown(unsigned f, Point p) override { calls.push_back({"ldown", f, p}); }
    void OnLButtonUp(unsigned f, Point p) override { calls.push_back({"lup", f, p}); }
    void OnLButtonDblClk(unsigned f, Point p) override { calls.push_back({"ldbl", f, p}); }
    void OnRButtonDown(unsigned f, Point p) override { calls.push_back({"rdown", f, p}); }
    void OnRButtonUp(unsigned f, Point p) override { calls.push_back({"rup", f, p}); }
    void OnMouseMove(unsigned f, Point p) override { calls.push_back({"move", f, p}); }
    bool OnMouseWheel(unsigned, int delta, Point) override {
        if (handlesWheel) wheel.push_back(delta);
        return handlesWheel;
    }
    // The erase fills the whole client area while the paint sets only (0, 0), so pixel (5, 5)
    // shows whether an erase has run.
    bool OnEraseBkgnd(MemDC& dc) override {
        ++erases;
        dc.FillRect(ClientRect(), 0x102030);
        return true;
    }
    void OnPaint(MemDC& dc) override {
        ++paints;
        dc.SetPixel(0, 0, 0x0000FF);
    }
};

// Seven deltas of 15 add up to 105, short of one 120 step; the eighth reaches 120.
TEST(Wheel, SmallDeltasAddUpToOneStepPerNotch) {
    InputWnd w;
    ASSERT_TRUE(w.Create(nullptr, {0, 0, 100, 100}, 0, "wheel", WndStyle::kTopLevel));
    for (int i = 0; i < 7; ++i) bench::Wheel(w, 15, {10, 10});
    EXPECT_TRUE(w.wheel.empty());
    bench::Wheel(w, 15, {10, 10});
    EXPECT_EQ(w.wheel, std::vector<int>{120});
    bench::Wheel(w, 360, {10, 10});  // a fast mouse: three notches in one event
    EXPECT_EQ(w.wheel, (std::vector<int>{120, 120, 120, 120}));
    bench::Wheel(w, 60, {10, 10});
    // The 60 still pending is dropped on the change of direction, so the two -60s alone make one
    // -120 step.
    bench::Wheel(w, -60, {10, 10});  // turning back starts afresh
    bench::Wheel(w, -60, {10, 10});
    EXPECT_EQ(w.wheel, (std::vector<int>{120, 120, 120, 120, -120}));
}

TEST(Wheel, ForwardedParameterCarriesTheDeltaHighAndTheFlagsLow) {
    // -32768 is the lowest 16-bit signed value, so reading it back checks that the high half is
    // sign-extended.
    for (int delta : {120, -120, 360, -32768}) {
        const WParam wp = MakeWheelWParam(delta, kMkShift | kMkLButton);
        EXPECT_EQ(WheelDeltaOf(wp), delta);
        EXPECT_EQ(wp & 0xFFFF, kMkShift | kMkLButton);
    }
}

TEST(Wheel, AnUnhandledNotchGoesToTheParent) {
    InputWnd top, child;
    ASSERT_TRUE(top.Create(nullptr, {0, 0, 100, 100}, 0, "top", WndStyle::kTopLevel));
    ASSERT_TRUE(child.Create(&top, {10, 10, 50, 50}, 3, "child", WndStyle::kChild));
    child.handlesWheel = false;
    bench::Wheel(child, -120, {5, 5});
    EXPECT_TRUE(child.wheel.empty());
    EXPECT_EQ(top.wheel, std::vector<int>{-120});
}

TEST(DoubleClick, IntervalIsTheApplicationsOwnAndZeroRestoresTheDefault) {
    const int original = DoubleClickTimeMs();
    SetDoubleClickTimeMs(50);
    EXPECT_EQ(DoubleClickTimeMs(), 50);
    SetDoubleClickTimeMs(0);
    EXPECT_EQ(DoubleClickTimeMs(), original);
    // Checked after the reset so that setting 50 is known to differ from the default, and the
    // reset is seen to work.
    EXPECT_GT(original, 50);
}

TEST(Mouse, HandlersGetKeyFlagsAndClientPoints) {
    InputWnd w;
    ASSERT_TRUE(w.Create(nullptr, {0, 0, 100, 100}, 0, "mouse", WndStyle::kTopLevel));
    // The reported flags gain the button that is going down; on release they fall back to 0, as
    // expected below.
    bench::Press(w, bench::Button::kLeft, {3, 4}, kMkShift);
    bench::Move(w, {5, 6}, kMkLButton | kMkControl);
    bench::Release(w, bench::Button::kLeft, {7, 8});
    bench::DoubleClick(w, bench::Button::kLeft, {9, 9});
    bench::Press(w, bench::Button::kRight, {1, 2}, kMkControl | kMkShift);
    bench::Release(w, bench::Button::kRight, {1, 2});
    const std::vector<MouseCall> expected = {
        {"ldown", kMkLButton | kMkShift, {3, 4}},
        {"move", kMkLButton | kMkControl, {5, 6}},
        {"lup", 0, {7, 8}},
        {"ldbl", kMkLButton, {9, 9}},
        {"rdown", kMkRButton | kMkControl | kMkShift, {1, 2}},
        {"rup", 0, {1, 2}},
    };
    EXPECT_EQ(w.calls, expected);
}

TEST(Mouse, WithoutTheDoubleClickFlagASecondClickIsAPress) {
    InputWnd w;
    // The trailing 0 gives a window without the double-click flag, so both clicks are delivered as
    // presses and only the first is recorded.
    ASSERT_TRUE(w.Create(nullptr, {0, 0, 100, 100}, 0, "nodbl", WndStyle::kTopLevel, 0));
    bench::DoubleClick(w, bench::Button::kLeft, {9, 9});
    ASSERT_EQ(w.calls.size(), 1u);
    EXPECT_EQ(w.calls[0].what, "ldown");
}

TEST(Mouse, CapturedInputGoesToTheCapturingWindow) {
    InputWnd top, a, b;
    ASSERT_TRUE(top.Create(nullptr, {0, 0, 200, 100}, 0, "top", WndStyle::kTopLevel));
    ASSERT_TRUE(a.Create(&top, {0, 0, 50, 50}, 1, "a", WndStyle::kChild));
    ASSERT_TRUE(b.Create(&top, {100, 0, 150, 50}, 2, "b", WndStyle::kChild));
    top.Show(ShowCmd::kShow);
    a.SetCapture();
    bench::Move(b, {10, 10});
    Wnd::ReleaseCapture();
    bench::Move(b, {11, 11});
    ASSERT_EQ(a.calls.size(), 1u);
    // b's point (10, 10) in a's client coordinates: b starts 100 pixels to the right, giving (110,
    // 10).
    EXPECT_EQ(a.calls[0].p, (Point{110, 10}));  // outside a's client area, as capture reports
    ASSERT_EQ(b.calls.size(), 1u);
    EXPECT_EQ(b.calls[0].p, (Point{11, 11}));
}

TEST(Paint, EraseRunsOnlyWhenAskedAndTheSurfaceKeepsItsPixels) {
    InputWnd w;
    ASSERT_TRUE(w.Create(nullptr, {0, 0, 20, 10}, 0, "paint", WndStyle::kTopLevel));
    w.PaintNow();
    EXPECT_EQ(w.erases, 1);  // a new window is erased once
    // false asks for a repaint without an erase; (0, 0) keeps its paint colour and (5, 5) its
    // earlier erase colour.
    w.Invalidate(false);
    w.PaintNow();
    EXPECT_EQ(w.erases, 1);
    EXPECT_EQ(w.Surface().GetPixel(0, 0), 0x0000FFu);
    EXPECT_EQ(w.Surface().GetPixel(5, 5), 0x102030u);
    w.Invalidate(true);
    w.PaintNow();
    EXPECT_EQ(w.erases, 2);
    // The size grows from 20 x 10 to 30 x 12, which triggers an erase and a surface at the new
    // width.
    w.Move({0, 0, 30, 12});
    w.PaintNow();
    EXPECT_EQ(w.erases, 3);  // a size change erases
    EXPECT_EQ(w.Surface().Width(), 30);
}

}  // namespace
