// The drop button and its function list: showing and hiding the list, the row under a click,
// toggle and exclusive entries, the entry limit, the list's size and its look.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/gui/testbench/golden.h"
#include "ui/controls/chk_button_drop.h"
#include "ui/controls/tests/controls_fixture.h"
#include "ui/controls/tests/owner_fake.h"

namespace ui::controls::testing {
namespace {

using platform::gui::Point;
using platform::gui::Rect;
using platform::gui::bench::Button;
using platform::gui::bench::Click;
using Call = RecordingOwner::Call;

struct DropFixture : ::testing::Test {
    MessageHost host;
    RecordingOwner owner;
    CChkButtonDrop snap;
    CChkButtonDrop fn;

    void SetUp() override {
        ASSERT_TRUE(snap.Create("IDB_CHKDARK", "Snap", &ButtonFont(), kCaptionColour, 20, 30, &host,
                                1118, &owner));
        for (const char* label : {"Off", "100Hz", "500Hz", "1kHz"})
            ASSERT_TRUE(snap.AddFunction(label, &CMainWndOwner::SetSnap));
        snap.SetExclusive();
        ASSERT_TRUE(fn.Create("IDB_CHKDARK", "Fn", &ButtonFont(), kCaptionColour, 80, 30, &host,
                              1116, &owner));
        ASSERT_TRUE(fn.AddFunction("Audio Delayer", &CMainWndOwner::EnableAudioDelay));
    }
    // Shows the list as a press on its button does.
    CClkList& Open(CChkButtonDrop& b) {
        Click(b, Button::kLeft, Point{5, 5});
        platform::gui::bench::Pump();
        EXPECT_TRUE(b.List().IsVisible());
        // The window system activates the shown list (the offscreen one only the first time).
        platform::gui::bench::Activate(b.List());
        EXPECT_TRUE(b.List().HasFocus());
        return b.List();
    }
};

TEST_F(DropFixture, PressShowsTheListUnderTheButtonAndAnotherHidesIt) {
    EXPECT_FALSE(snap.List().IsVisible());
    CClkList& list = Open(snap);
    const Rect button = snap.WindowRect();
    EXPECT_EQ(list.WindowRect().left, button.left);
    EXPECT_EQ(list.WindowRect().top, button.bottom + 2);
    EXPECT_TRUE(list.HasFocus());
    EXPECT_EQ(host.messages.size(), 0u);
    Click(snap, Button::kLeft, Point{5, 5});
    EXPECT_FALSE(list.IsVisible());

    // The list follows a button that has moved since.
    snap.MoveBy(0, 40);
    Open(snap);
    EXPECT_EQ(list.WindowRect().top, snap.WindowRect().bottom + 2);

    // A right click, a press on any other window or the loss of the focus hides it, and
    // calls nothing.
    Click(list, Button::kRight, Point{10, 20});
    EXPECT_FALSE(list.IsVisible());
    Open(snap);
    Click(host, Button::kLeft, Point{300, 300});  // the main window's skin takes no focus
    EXPECT_FALSE(list.IsVisible());
    Open(snap);
    Click(snap, Button::kRight, Point{5, 5});  // hides it; the next left press shows it again
    EXPECT_FALSE(list.IsVisible());
    Open(snap);
    QApplication::setActiveWindow(nullptr);
    EXPECT_TRUE(platform::gui::bench::PumpUntil([&] { return !list.IsVisible(); }));
    EXPECT_TRUE(owner.calls.empty());

    // A disabled button leaves its list alone.
    snap.SetEnabled(false);
    Click(snap, Button::kLeft, Point{5, 5});
    EXPECT_FALSE(list.IsVisible());
}

TEST_F(DropFixture, ClickSelectsTheRowUnderThePointerInAnExclusiveList) {
    ASSERT_TRUE(snap.GetCheck());  // exclusive: entry 0 checked, and the button
    ASSERT_TRUE(snap.List().IsChecked(0));
    const struct {
        int y;
        int entry;  // -1: ignored, the list stays shown
    } clicks[] = {
        // clang-format off
        {1, 0},     // above the first row's text: still row 0
        {16, 1},    // the boundary between rows 0 and 1
        {15, 0},
        {28, 1},    // between two labels: the row the formula gives
        {29, 2},
        {54, 3},    // the last row's last pixel
        {55, -1},   // below the last entry
        {60, -1},
        {-20, -1},  // above the list
        // clang-format on
    };
    std::vector<Call> expected;
    int checked = 0;
    for (const auto& c : clicks) {
        CClkList& list = Open(snap);
        EXPECT_EQ(list.EntryAt(c.y), c.entry) << c.y;
        Click(list, Button::kLeft, Point{10, c.y});
        EXPECT_EQ(list.IsVisible(), c.entry < 0) << c.y;
        if (c.entry >= 0 && c.entry != checked) {
            expected.push_back({"SetSnap", c.entry});
            checked = c.entry;
        }
        for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(list.IsChecked(i), i == checked) << c.y;
        EXPECT_TRUE(snap.GetCheck());
        if (list.IsVisible()) Click(snap, Button::kLeft, Point{5, 5});
    }
    // Clicking the entry already checked (row 0 after row 0, row 1 after row 1) calls nothing.
    EXPECT_EQ(owner.calls, expected);
}

TEST_F(DropFixture, ToggleEntryPassesItsNewStateAndChecksTheButton) {
    ASSERT_FALSE(fn.GetCheck());
    Click(Open(fn), Button::kLeft, Point{10, 8});
    EXPECT_TRUE(fn.List().IsChecked(0));
    EXPECT_TRUE(fn.GetCheck());
    Click(Open(fn), Button::kLeft, Point{10, 8});
    EXPECT_FALSE(fn.List().IsAnyChecked());
    EXPECT_FALSE(fn.GetCheck());
    EXPECT_EQ(owner.calls, (std::vector<Call>{{"EnableAudioDelay", 1}, {"EnableAudioDelay", 0}}));
}

TEST_F(DropFixture, ListHoldsEightEntriesAtMost) {
    for (int i = 1; i < CClkList::kMaxEntries; ++i)
        EXPECT_TRUE(fn.AddFunction("Entry", &CMainWndOwner::EnableAudioDelay)) << i;
    EXPECT_FALSE(fn.AddFunction("Ninth", &CMainWndOwner::EnableAudioDelay));
    EXPECT_EQ(fn.List().Count(), 8);
    // A label longer than an entry holds is cut, not overrun.
    CChkButtonDrop other;
    ASSERT_TRUE(
        other.Create("IDB_CHKDARK", "X", &ButtonFont(), kCaptionColour, 0, 0, &host, 1, &owner));
    other.AddFunction(std::string(40, 'w'), &CMainWndOwner::SetSnap);
    EXPECT_EQ(other.List().Label(0), std::string(31, 'w'));
}

TEST_F(DropFixture, SelectAndModeCheckOnlyEntriesInsideTheList) {
    CClkList& list = snap.List();
    list.SelectItem(2);  // by code: no callback
    EXPECT_FALSE(list.IsChecked(0));
    EXPECT_TRUE(list.IsChecked(2));
    for (int outside : {-1, 4, 100}) list.SelectItem(outside);
    EXPECT_TRUE(list.IsChecked(2));
    EXPECT_TRUE(owner.calls.empty());

    // A toggle list keeps its other entries when one is selected.
    fn.AddFunction("Second", &CMainWndOwner::EnableAudioDelay);
    fn.List().SelectItem(0);
    fn.List().SelectItem(1);
    EXPECT_TRUE(fn.List().IsChecked(0));
    EXPECT_TRUE(fn.List().IsChecked(1));
    EXPECT_FALSE(fn.GetCheck());  // selecting by code leaves the button to its owner

    fn.List().SetMode(5, true);  // outside: only the mode changes
    EXPECT_TRUE(fn.List().IsExclusive());
    EXPECT_FALSE(fn.GetCheck());
    fn.List().SetMode(1, true);
    EXPECT_TRUE(fn.GetCheck());
}

TEST_F(DropFixture, ListIsAsWideAsItsWidestLabelButNoNarrowerThanTheButton) {
    // "Off" .. "1kHz" are narrower than the 39-pixel button: the list is as wide as it.
    CClkList& narrow = Open(snap);
    EXPECT_EQ(narrow.ClientRect().Width(), snap.ClientRect().Width());
    EXPECT_EQ(narrow.ClientRect().Height(), 4 * 13 + 4);
    Click(snap, Button::kLeft, Point{5, 5});

    MemDC measure(1, 1);
    measure.SelectFont(&ButtonFont());
    const int label = measure.GetTextExtent("Audio Delayer").cx;
    ASSERT_GT(label, fn.ClientRect().Width() - 8);
    CClkList& wide = Open(fn);
    EXPECT_EQ(wide.ClientRect().Width(), label + 8);
    EXPECT_EQ(wide.ClientRect().Height(), 1 * 13 + 4);
}

TEST_F(DropFixture, ListShowsCheckedEntriesInAmber) {
    fn.AddFunction("Time", &CMainWndOwner::SetFftPhases);
    fn.AddFunction("Mix", &CMainWndOwner::SetFftPhases);
    fn.List().SelectItem(1);
    CClkList& list = Open(fn);
    const MemDC& shot = list.PaintNow();
    int amber = 0;
    for (int y = 0; y < shot.Height(); ++y)
        for (int x = 0; x < shot.Width(); ++x)
            if (shot.GetPixel(x, y) == CClkList::kCheckedColour) {
                ++amber;
                EXPECT_EQ(list.EntryAt(y), 1) << x << "," << y;
            }
    EXPECT_GT(amber, 0);
    EXPECT_MATCHES_GOLDEN(shot.Image(), "function-list");
}

}  // namespace
}  // namespace ui::controls::testing
