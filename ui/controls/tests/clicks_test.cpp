// Presses reaching the parent, the double-click interval while focused, and repaints.
#include <gtest/gtest.h>

#include "platform/gui/gui_system.h"
#include "ui/controls/tests/controls_fixture.h"

namespace ui::controls::testing {
namespace {

using platform::gui::Point;
using platform::gui::bench::Button;
using platform::gui::bench::Click;

// Each of the five classes is created with its own id. A left click at (5, 5) on each must reach
// Host::OnCommand as exactly one kBnClicked command, and the commands must arrive in click order.
TEST(Buttons, EnabledButtonsSendTheirIdAndDisabledOnesNothing) {
    Host host;
    CChkButton chk;
    CChkButtonDem dem;
    CIconButton icon;
    C3SButton play;
    CTestButton test;
    ASSERT_TRUE(chk.Create("IDB_CHKDARK", "Dither", &ButtonFont(), kCaptionColour, 0, 0, &host, 167));
    ASSERT_TRUE(dem.Create("IDB_CHK49x25", "AM", &ModeFont(), kModeColour, 50, 0, &host, 340));
    ASSERT_TRUE(icon.Create("ARROWU", 110, 0, &host, 181));
    ASSERT_TRUE(play.Create("PLAY", 140, 0, &host, 392));
    ASSERT_TRUE(test.Create("T", &ButtonFont(), platform::gui::Rect{190, 0, 0, 0}, &host, 77));

    // The list order matches the expected vector {167, 340, 181, 392, 77}.
    for (platform::gui::Wnd* w : std::initializer_list<platform::gui::Wnd*>{&chk, &dem, &icon, &play, &test})
        Click(*w, Button::kLeft, Point{5, 5});
    EXPECT_EQ(host.commands, (std::vector<int>{167, 340, 181, 392, 77}));

    host.commands.clear();
    // Only three buttons are disabled; play and test stay enabled but are not clicked again.
    chk.SetEnabled(false);
    dem.SetEnabled(false);
    icon.SetEnabled(false);
    for (platform::gui::Wnd* w : std::initializer_list<platform::gui::Wnd*>{&chk, &dem, &icon})
        Click(*w, Button::kLeft, Point{5, 5});
    EXPECT_TRUE(host.commands.empty());
    // A click on a disabled button must leave it unpressed as well as silent.
    EXPECT_FALSE(chk.IsPressed());

    chk.SetEnabled(true);
    Click(chk, Button::kLeft, Point{5, 5});
    EXPECT_EQ(host.commands, std::vector<int>{167});
    // The classes post nothing of their own: a click is one command and leaves the check alone.
    EXPECT_FALSE(chk.GetCheck());
}

// The standard interval must differ from kFocusedDoubleClickMs, or the check after focus is lost
// could not tell the two apart.
TEST(Buttons, FocusSetsTheFastDoubleClickAndLosingItRestoresTheDefault) {
    platform::gui::SetDoubleClickTimeMs(0);
    const int standard = platform::gui::DoubleClickTimeMs();
    ASSERT_NE(standard, kFocusedDoubleClickMs);
    Host host;
    CChkButton chk;
    CIconButton icon;
    CTestButton other;
    ASSERT_TRUE(chk.Create("SQUARE", "", &ButtonFont(), kCaptionColour, 0, 0, &host, 300));
    ASSERT_TRUE(icon.CreateWithText("BTNDARK", "Clr", &ButtonFont(), kCaptionColour, 40, 0, &host, 230));
    ASSERT_TRUE(other.Create("", &ButtonFont(), platform::gui::Rect{100, 0, 0, 0}, &host, 1));

    for (platform::gui::Wnd* b : std::initializer_list<platform::gui::Wnd*>{&chk, &icon}) {
        Click(*b, Button::kLeft, Point{3, 3});
        // Focus arrives through event processing, so the test pumps until it does; a false return
        // from PumpUntil fails the test.
        ASSERT_TRUE(platform::gui::bench::PumpUntil([b] { return b->HasFocus(); }));
        EXPECT_EQ(platform::gui::DoubleClickTimeMs(), kFocusedDoubleClickMs);
        // Clicking other, a CTestButton, moves focus away. The interval must return to standard,
        // and the loop repeats this for icon so that each class restores it.
        Click(other, Button::kLeft, Point{3, 3});
        ASSERT_TRUE(platform::gui::bench::PumpUntil([&] { return other.HasFocus(); }));
        EXPECT_EQ(platform::gui::DoubleClickTimeMs(), standard);
    }
}

// Counts face paints, to see which state changes repaint.
template <class B>
struct Counting : B {
    // Counts every DrawItem call, including the first paint after creation.
    int paints = 0;
    // Delegates after counting, so the real face is still drawn.
    void DrawItem(platform::gui::MemDC& dc, bool pressed) override {
        ++paints;
        B::DrawItem(dc, pressed);
    }
};

// A setter given the state the button already has must not repaint, while a real change repaints
// once.
TEST(Buttons, RepeatingAStateDoesNotRepaint) {
    Host host;
    Counting<CChkButton> chk;
    Counting<C3SButton> stop;
    Counting<CIconButton> icon;
    ASSERT_TRUE(chk.Create("IDB_CHKDARK", "Zoom", &ButtonFont(), kCaptionColour, 0, 0, &host, 372));
    ASSERT_TRUE(stop.Create("STOP", 50, 0, &host, 390));
    ASSERT_TRUE(icon.Create("ARROWD", 100, 0, &host, 180));
    // Pumps first, so a repaint that is still queued is counted before paints is read.
    const auto settled = [](auto& b) {
        platform::gui::bench::Pump();
        return b.paints;
    };
    // Let the first paint of each button happen before counting.
    ASSERT_TRUE(platform::gui::bench::PumpUntil(
        [&] { return chk.paints > 0 && stop.paints > 0 && icon.paints > 0; }));
    int n = settled(chk);
    // A new check button is unchecked, so this repeats the current state.
    chk.SetCheck(false);
    EXPECT_EQ(settled(chk), n);
    chk.SetCheck(true);
    EXPECT_EQ(settled(chk), n + 1);
    chk.SetCheck(true);
    EXPECT_EQ(settled(chk), n + 1);
    chk.SetEnabled(true);  // always repaints
    EXPECT_EQ(settled(chk), n + 2);

    n = settled(stop);
    // A new C3SButton is not down, so this repeats the current state.
    stop.SetDown(false);
    EXPECT_EQ(settled(stop), n);
    stop.SetDown(true);
    EXPECT_EQ(settled(stop), n + 1);
    stop.SetDown(true);
    EXPECT_EQ(settled(stop), n + 1);

    n = settled(icon);
    // Unlike CChkButton, CIconButton does not repaint when the enabled state is unchanged.
    icon.SetEnabled(true);
    EXPECT_EQ(settled(icon), n);
    icon.SetEnabled(false);
    EXPECT_EQ(settled(icon), n + 1);
}

// MoveBy and MoveVertically offset from the creation position, not from the current one, so
// calling either twice gives the same place as calling it once.
TEST(Buttons, MovesAreFromTheCreationPosition) {
    Host host;
    CChkButton chk;
    C3SButton rec;
    ASSERT_TRUE(chk.Create("IDB_CHKDARK", "Rms", &ButtonFont(), kCaptionColour, 10, 20, &host, 251));
    ASSERT_TRUE(rec.Create("RECORD", 90, 100, &host, 393));
    // The host's client origin on screen, used to turn window rectangles into host client
    // coordinates.
    const Point origin = host.ClientToScreen(Point{0, 0});
    chk.MoveBy(5, 7);
    chk.MoveBy(5, 7);
    rec.MoveVertically(30);
    rec.MoveVertically(30);
    const auto at = [&](platform::gui::Wnd& w) {
        const auto r = w.WindowRect();
        return platform::gui::Rect{r.left - origin.x, r.top - origin.y, r.right - origin.x, r.bottom - origin.y};
    };
    // chk, created at (10, 20) and moved by (5, 7), ends at (15, 27) with its 39 by 20 size. rec,
    // created at (90, 100) and moved down 30, has its top at 130.
    EXPECT_EQ(at(chk), (platform::gui::Rect{15, 27, 54, 47}));
    EXPECT_EQ(at(rec), (platform::gui::Rect{90, 130, 130, 150}));
}

}  // namespace
}  // namespace ui::controls::testing
