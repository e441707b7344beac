// The palette selection dialog and the colour picker: what they tell the main window, the
// picker's grab and drag rules, and how both look.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPixmap>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "engine/control/status.h"
#include "platform/gui/testbench/golden.h"
#include "platform/gui/testbench/gui_bench.h"
#include "ui/palette/color_picker.h"
#include "ui/palette/dlg_palette.h"
#include "ui/palette/tests/owner_fake.h"
#include "ui/palette/user_palette.h"

namespace ui::palette::testing {
namespace {

using platform::gui::Point;
using platform::gui::Rect;
using platform::gui::bench::Button;
namespace bench = platform::gui::bench;

// Shows the dialog and pumps the event loop so it is laid out and painted, then grabs it.
// Converting to RGB32 fixes the pixel format for the golden comparison.
QImage Shot(platform::gui::Dialog& d) {
    d.ShowDialog();
    bench::Pump();
    return d.Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// owner is declared before dialog, so it already exists when the dialog takes its reference;
// members are built in declaration order. The dialog opens with palette 4 selected and no parent.
struct PaletteDialogFixture : ::testing::Test {
    RecordingPaletteOwner owner;
    CDlgPalette dialog{owner};
    void SetUp() override { ASSERT_EQ(dialog.Open(4, nullptr), 1); }
};

TEST_F(PaletteDialogFixture, OpensHiddenListingTheNamesWithTheCurrentOneSelected) {
    EXPECT_FALSE(dialog.IsVisible());
    EXPECT_EQ(dialog.Title(), " Waterfall Palette Selection");
    ASSERT_EQ(dialog.ListCount(CDlgPalette::kList), kPaletteCount);
    for (int i = 0; i < kPaletteCount; ++i)
        EXPECT_EQ(dialog.ListText(CDlgPalette::kList, i), kPaletteNames[static_cast<size_t>(i)]);
    EXPECT_EQ(dialog.ListSelection(CDlgPalette::kList), 4);
    EXPECT_TRUE(owner.selected.empty());  // opening selects nothing for the main window
}

// Rows are clicked at their visual centres. Each click makes one SetPalette call in click order,
// including 11, the user palette.
TEST_F(PaletteDialogFixture, ChoosingANameSetsThatPaletteAndCloseOnlyHides) {
    dialog.ShowDialog();
    auto* list = static_cast<QListWidget*>(dialog.Item(CDlgPalette::kList));
    for (int row : {11, 0, 9}) {
        const QRect r = list->visualItemRect(list->item(row));
        bench::ClickWidget(list->viewport(), Point{r.center().x(), r.center().y()});
    }
    EXPECT_EQ(owner.selected, (std::vector<int>{11, 0, 9}));
    dialog.SendCommand(platform::gui::kIdCancel, platform::gui::kBnClicked);
    EXPECT_FALSE(dialog.IsVisible());
    dialog.ShowDialog();
    dialog.Widget()->close();  // the close box
    EXPECT_FALSE(dialog.IsVisible());
    // Hiding keeps the list's contents.
    EXPECT_EQ(dialog.ListCount(CDlgPalette::kList), kPaletteCount);  // still there
}

TEST_F(PaletteDialogFixture, LooksRight) {
    const QImage shot = Shot(dialog);
    // Wide enough for the list and for the title to be shown whole beside the window's buttons.
    EXPECT_EQ(shot.size(), QSize(std::max(220, platform::gui::DialogTitleWidth(dialog.Title())), 238));
    EXPECT_MATCHES_GOLDEN(shot, "palette-dialog");
}

// The points (40, 130) and (60, 20) lie inside the 288 by 150 field. The settings object is
// declared before the picker, which keeps a pointer to it from Open on.
struct PickerFixture : ::testing::Test {
    RecordingPaletteOwner owner;
    WaterfallPalettes palettes;
    CStatus settings;
    CColorPicker picker{palettes, owner};
    void SetUp() override {
        settings.PalUserX1 = 40;
        settings.PalUserY1 = 130;
        settings.PalUserX2 = 60;
        settings.PalUserY2 = 20;
        ASSERT_EQ(picker.Open(nullptr, &settings), 1);
        picker.ShowDialog();
        bench::Pump();
    }
    platform::gui::Wnd& Field() { return *picker.Area(CColorPicker::kField); }
    // The expectation is computed with the field's fixed size; this holds because the picker's
    // width and height start at that size.
    PaletteTable Expected(Point a, Point b) {
        PaletteTable t;
        ComputeUserPalette(a, b, CColorPicker::kFieldWidth, CColorPicker::kFieldHeight, t);
        return t;
    }
    std::vector<std::uint32_t> User() {
        const auto s = palettes.Table(kUserPalette);
        return {s.begin(), s.end()};
    }
    static std::vector<std::uint32_t> V(const PaletteTable& t) { return {t.begin(), t.end()}; }
};

// Open's single palette computation reaches the owner once.
TEST_F(PickerFixture, OpensWithTheStoredPointsAndTheirPalette) {
    EXPECT_EQ(picker.Title(), "User Palette");
    EXPECT_EQ(picker.First(), (Point{40, 130}));
    EXPECT_EQ(picker.Second(), (Point{60, 20}));
    EXPECT_EQ(User(), V(Expected({40, 130}, {60, 20})));
    EXPECT_EQ(owner.userChanges, 1);
}

// The default points on the picker's field: a ramp from near black at the first point to
// bright at the second, brighter at every step, so that a waterfall shows the noise dark and
// textured and the carriers bright.
TEST(PickerDefaults, StoredDefaultPointsRampFromNearBlackToBright) {
    RecordingPaletteOwner owner;
    WaterfallPalettes palettes;
    CStatus defaults;
    CColorPicker picker{palettes, owner};
    ASSERT_EQ(picker.Open(nullptr, &defaults), 1);
    ASSERT_EQ(picker.First(), (Point{162, 144}));
    ASSERT_EQ(picker.Second(), (Point{150, 0}));
    const auto t = palettes.Table(kUserPalette);
    // Splits a 0x00RRGGBB value into red, green and blue.
    const auto channels = [](std::uint32_t c) {
        return std::array<int, 3>{static_cast<int>(c >> 16 & 0xFF), static_cast<int>(c >> 8 & 0xFF),
                                  static_cast<int>(c & 0xFF)};
    };
    const auto sum = [&](std::uint32_t c) {
        const auto v = channels(c);
        return v[0] + v[1] + v[2];
    };
    // The first entry is near black and the last is near white.
    for (int v : channels(t[0])) EXPECT_LE(v, 24);
    for (int v : channels(t[255])) EXPECT_GE(v, 248);
    // The channel sum never falls from one entry to the next.
    for (size_t i = 1; i < t.size(); ++i) EXPECT_GE(sum(t[i]), sum(t[i - 1])) << i;
    // Where the noise lands (about 20..50 at the default brightness and contrast): dark, and
    // of distinct shades.
    for (size_t i = 20; i <= 50; ++i) EXPECT_LT(sum(t[i]), 255) << i;  // a third of white
    // Entries 20 and 50 differ by at least 30 in the channel sum, so noise levels stay
    // distinguishable.
    EXPECT_GE(sum(t[50]) - sum(t[20]), 30);
}

// Open clamps each coordinate to plus or minus 1 << 20 (1048576), and its palette computation
// writes the clamped values back into the settings. This picker shares the palette set, so User()
// now shows its table.
TEST_F(PickerFixture, StoredPointsFarOutsideAreHeldAtAMillionPixels) {
    settings.PalUserX1 = 30;
    settings.PalUserY1 = 100;
    settings.PalUserX2 = std::numeric_limits<int>::max();
    settings.PalUserY2 = std::numeric_limits<int>::min();
    CColorPicker far{palettes, owner};
    ASSERT_EQ(far.Open(nullptr, &settings), 1);
    EXPECT_EQ(far.Second(), (Point{1 << 20, -(1 << 20)}));
    EXPECT_EQ(settings.PalUserX2, 1 << 20);
    EXPECT_EQ(User(), V(Expected({30, 100}, {1 << 20, -(1 << 20)})));
    far.ShowDialog();
    far.Area(CColorPicker::kField)->PaintNow();  // the line and boxes towards the far point
    bench::Press(*far.Area(CColorPicker::kField), Button::kLeft, {31, 101});
    bench::Move(*far.Area(CColorPicker::kField), {35, 110}, platform::gui::kMkLButton);
    EXPECT_EQ(far.First(), (Point{35, 110}));
    // The press at (31, 101) grabs the first point, which is 2 away. The move from (30, 100) to
    // (35, 110) gives a widening of 5 + 5 = 10 in x and 5 + 10 = 15 in y, so the rectangle spans
    // from the far point to (35 + 10, 110 + 15) with no overflow.
    EXPECT_EQ(far.LastInvalidRect(), (Rect{35 - 10, -(1 << 20) - 15, (1 << 20) + 10, 110 + 15}));
    bench::Release(*far.Area(CColorPicker::kField), Button::kLeft, {35, 110});
}

TEST_F(PickerFixture, GrabsOnlyWithinNinePixelsAndTiesGoToTheSecondPoint) {
    struct Case {
        Point press;
        CColorPicker::Grab grab;
    };
    // The distances are |dx| + |dy|. (45, 135) is 5 + 5 = 10 from the first point, which is too
    // far. (40, 139) is 0 + 9 = 9 from the first, and (58, 27) is 2 + 7 = 9 from the second, so
    // both grab.
    const Case cases[] = {
        {{45, 135}, CColorPicker::Grab::kNone},   // 10 from the first
        {{40, 139}, CColorPicker::Grab::kFirst},  // 9 from the first
        {{58, 27}, CColorPicker::Grab::kSecond},  // 9 from the second
        {{150, 120}, CColorPicker::Grab::kNone},  // far from both
    };
    for (const Case& c : cases) {
        bench::Press(Field(), Button::kLeft, c.press);
        EXPECT_EQ(picker.Grabbed(), c.grab) << c.press.x << "," << c.press.y;
        bench::Release(Field(), Button::kLeft, c.press);
        // Release always clears the grab.
        EXPECT_EQ(picker.Grabbed(), CColorPicker::Grab::kNone);
    }
    // Two points 8 apart: a press halfway is 4 from each and grabs the second.
    settings.PalUserX1 = 100;
    settings.PalUserY1 = 100;
    settings.PalUserX2 = 108;
    settings.PalUserY2 = 100;
    CColorPicker close{palettes, owner};
    ASSERT_EQ(close.Open(nullptr, &settings), 1);
    close.ShowDialog();
    // d1 equals d2 at 4, and d2 <= d1 picks the second point.
    bench::Press(*close.Area(CColorPicker::kField), Button::kLeft, {104, 100});
    EXPECT_EQ(close.Grabbed(), CColorPicker::Grab::kSecond);
    bench::Release(*close.Area(CColorPicker::kField), Button::kLeft, {104, 100});
}

TEST_F(PickerFixture, DragMovesThePointStoresItAndRecomputesThePalette) {
    // (62, 22) is 4 from the second point and 130 from the first.
    bench::Press(Field(), Button::kLeft, {62, 22});
    ASSERT_EQ(picker.Grabbed(), CColorPicker::Grab::kSecond);
    const int before = owner.userChanges;
    bench::Move(Field(), {80, 30}, platform::gui::kMkLButton);
    EXPECT_EQ(picker.Second(), (Point{80, 30}));
    EXPECT_EQ(picker.First(), (Point{40, 130}));
    EXPECT_EQ(settings.PalUserX2, 80);
    EXPECT_EQ(settings.PalUserY2, 30);
    EXPECT_EQ(settings.PalUserX1, 40);
    EXPECT_EQ(User(), V(Expected({40, 130}, {80, 30})));
    EXPECT_EQ(owner.userChanges, before + 1);
    // Both points widened by 5 plus the move from where the point was (20, 10).
    EXPECT_EQ(picker.LastInvalidRect(), (Rect{40 - 25, 30 - 15, 80 + 25, 130 + 15}));
    bench::Move(Field(), {83, 26}, platform::gui::kMkLButton);
    // The previous position was (80, 30), so the widening is 5 + 3 = 8 in x and 5 + 4 = 9 in y.
    EXPECT_EQ(picker.LastInvalidRect(), (Rect{40 - 8, 26 - 9, 83 + 8, 130 + 9}));
    bench::Release(Field(), Button::kLeft, {83, 26});
    // Without a grab a move changes nothing.
    const int after = owner.userChanges;
    // No button is held and the grab ended at release, so the move is ignored.
    bench::Move(Field(), {120, 120});
    EXPECT_EQ(picker.Second(), (Point{83, 26}));
    EXPECT_EQ(owner.userChanges, after);
}

TEST_F(PickerFixture, DragOutsideTheClientAreaKeepsTheLastPointInside) {
    constexpr int kW = CColorPicker::kFieldWidth, kH = CColorPicker::kFieldHeight;
    bench::Press(Field(), Button::kLeft, {40, 130});
    ASSERT_EQ(picker.Grabbed(), CColorPicker::Grab::kFirst);
    bench::Move(Field(), {10, kH - 5}, platform::gui::kMkLButton);
    const int changes = owner.userChanges;
    // The field accepts 0 <= x < width and 0 <= y < height. Each of these points breaks one bound,
    // and the last breaks both. They are dropped without recomputing or storing anything.
    const Point outside[] = {{-1, 100}, {10, kH}, {kW, 10}, {500, -30}};
    for (Point p : outside) {
        bench::Move(Field(), p, platform::gui::kMkLButton);
        EXPECT_EQ(picker.First(), (Point{10, kH - 5})) << p.x << "," << p.y;
    }
    EXPECT_EQ(owner.userChanges, changes);
    EXPECT_EQ(settings.PalUserX1, 10);
    EXPECT_EQ(settings.PalUserY1, kH - 5);
    // The bounds are half-open, so kW - 1, kH - 1 is accepted.
    bench::Move(Field(), {kW - 1, kH - 1}, platform::gui::kMkLButton);  // the last pixel is inside
    EXPECT_EQ(picker.First(), (Point{kW - 1, kH - 1}));
    bench::Release(Field(), Button::kLeft, {kW - 1, kH - 1});
}

TEST_F(PickerFixture, CloseOnlyHidesAndReopeningKeepsThePoints) {
    ASSERT_TRUE(picker.IsVisible());
    // The close box goes to OnCancel, which only hides the picker. Showing it again needs no
    // second Open, and the points are kept.
    picker.Widget()->close();
    EXPECT_FALSE(picker.IsVisible());
    picker.ShowDialog();
    EXPECT_EQ(picker.Second(), (Point{60, 20}));
}

TEST_F(PickerFixture, LooksRight) {
    const QImage shot = Shot(picker);
    // The client area is exactly the field, so the shot has the field's size.
    EXPECT_EQ(shot.size(), QSize(CColorPicker::kFieldWidth, CColorPicker::kFieldHeight));
    EXPECT_MATCHES_GOLDEN(shot, "colour-picker");
}

}  // namespace
}  // namespace ui::palette::testing
