// The main window's geometry without a window: painting bands, resize limits, maximise
// placement and the waterfall zones.
#include <gtest/gtest.h>

#include "platform/gui/wnd.h"
#include "ui/main/main_layout.h"

namespace ui::mainwnd {
namespace {

using platform::gui::kEdgeBottom;
using platform::gui::kEdgeLeft;
using platform::gui::kEdgeRight;
using platform::gui::kEdgeTop;

// (left, top, width, height)
Rect R(int x, int y, int w, int h) { return {x, y, x + w, y + h}; }

// The window has grown 300 wide and 150 high. Stretched steps widen or heighten their source by
// those amounts: step 2 is 847 wide in the bitmap and 1147 on screen. Fixed steps copy at the same
// size, shifted right by dx or down by dy: step 4 moves from x 998 to 1298. Step 14 fills the
// strip right of the bottom panel, 1016 to 1324, the base width plus dx.
TEST(EraseSteps, PaintTheFourteenBandsOfAGrownWindow) {
    const int dx = 300, dy = 150;
    const BlitStep expected[14] = {
        {false, R(0, 0, 177, 537), R(0, 0, 177, 537)},
        {true, R(177, 0, 847, 28), R(177, 0, 1147, 28)},
        {true, R(177, 28, 821, 271), R(177, 28, 1121, 421)},
        {false, R(998, 28, 26, 251), R(1298, 28, 26, 251)},
        {true, R(177, 299, 821, 24), R(177, 449, 1121, 24)},
        {true, R(177, 323, 847, 43), R(177, 473, 1147, 43)},
        {false, R(177, 366, 367, 199), R(177, 516, 367, 199)},
        {false, R(544, 366, 480, 199), R(844, 516, 480, 199)},
        {false, R(0, 548, 177, 17), R(0, 698, 177, 17)},
        {false, R(0, 565, 1016, 55), R(0, 715, 1016, 55)},
        {true, R(0, 537, 177, 11), R(0, 537, 177, 161)},
        {true, R(535, 366, 9, 199), R(535, 516, 309, 199)},
        {true, R(998, 299, 26, 24), R(1298, 279, 26, 194)},
        {true, R(945, 567, 66, 29), R(1016, 715, 308, 55)},
    };
    const auto steps = EraseSteps(dx, dy);
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(steps[i].stretch, expected[i].stretch) << "step " << i + 1;
        EXPECT_EQ(steps[i].src, expected[i].src) << "step " << i + 1;
        EXPECT_EQ(steps[i].dst, expected[i].dst) << "step " << i + 1;
    }
}

// At dx = dy = 0 every fixed step must copy in place, and the count grid checks that each pixel of
// the base client area is drawn at least once.
TEST(EraseSteps, AtTheBaseSizeCoverTheWholeClientArea) {
    // Every pixel of the 1024 x 620 client area is painted (the gap between the lower panels
    // is painted twice: the lower left panel reaches into it).
    std::vector<int> covered(kBaseWidth * kBaseHeight, 0);
    for (const BlitStep& s : EraseSteps(0, 0)) {
        if (!s.stretch) {
            EXPECT_EQ(s.src, s.dst);
        }
        for (int y = s.dst.top; y < s.dst.bottom; ++y)
            for (int x = s.dst.left; x < s.dst.right; ++x) ++covered[y * kBaseWidth + x];
    }
    for (int y = 0; y < kBaseHeight; ++y)
        for (int x = 0; x < kBaseWidth; ++x) ASSERT_GE(covered[y * kBaseWidth + x], 1) << x << "," << y;
}

// With a frame of 3 the outer size is held to at least 1030 by 626 (1024 by 620 plus twice the
// frame) and at most 2560 wide; only the dragged side moves, e.g. a left drag of the 800-wide rect
// puts left at 900 - 1030 = -130. A corner drag changes only the dimension that is out of limits.
TEST(LimitSizing, HoldsTheDraggedSideAtTheLimits) {
    const int f = 3;
    const struct {
        Rect in;
        unsigned edges;
        Rect out;
    } cases[] = {
        // Too narrow: the dragged side moves.
        {{100, 50, 900, 800}, kEdgeLeft, {-130, 50, 900, 800}},
        {{100, 50, 900, 800}, kEdgeLeft | kEdgeTop, {-130, 50, 900, 800}},
        {{100, 50, 900, 800}, kEdgeLeft | kEdgeBottom, {-130, 50, 900, 800}},
        {{100, 50, 900, 800}, kEdgeRight, {100, 50, 1130, 800}},
        {{100, 50, 900, 800}, kEdgeRight | kEdgeTop, {100, 50, 1130, 800}},
        {{100, 50, 900, 800}, kEdgeRight | kEdgeBottom, {100, 50, 1130, 800}},
        // Too wide.
        {{0, 50, 3000, 800}, kEdgeLeft, {440, 50, 3000, 800}},
        {{0, 50, 3000, 800}, kEdgeRight | kEdgeBottom, {0, 50, 2560, 800}},
        // Too low.
        {{100, 50, 1200, 300}, kEdgeTop, {100, -326, 1200, 300}},
        {{100, 50, 1200, 300}, kEdgeTop | kEdgeRight, {100, -326, 1200, 300}},
        {{100, 50, 1200, 300}, kEdgeBottom, {100, 50, 1200, 676}},
        {{100, 50, 1200, 300}, kEdgeBottom | kEdgeLeft, {100, 50, 1200, 676}},
        // Within the limits nothing changes.
        {{100, 50, 1300, 900}, kEdgeRight | kEdgeBottom, {100, 50, 1300, 900}},
    };
    for (const auto& c : cases) EXPECT_EQ(LimitSizing(c.in, c.edges, f), c.out) << c.edges << " " << c.in.left;
}

// Work areas up to 2560 by 1440 are maximised; a larger one gets a placement at its own top-left,
// capped at 2560 by 1440: from (10, 20), that gives 2570 and 1460 as right and bottom.
TEST(DecideMaximize, MaximisesUpTo2560By1440AndPlacesTheWindowOnLargerWorkAreas) {
    EXPECT_TRUE(DecideMaximize({0, 0, 1920, 1050}).maximize);
    EXPECT_TRUE(DecideMaximize({0, 0, 2560, 1440}).maximize);
    const MaximizeAction wide = DecideMaximize({10, 20, 3850, 2180});
    EXPECT_FALSE(wide.maximize);
    EXPECT_EQ(wide.placement, (Rect{10, 20, 2570, 1460}));
    // Only one dimension too large: the other keeps the work area's.
    EXPECT_EQ(DecideMaximize({0, 0, 3000, 1000}).placement, (Rect{0, 0, 2560, 1000}));
}

// At dx 0 the speed zone spans x 1003..1017 and y 51..65 inclusive; x 1002 or y 66 fall outside.
// Growing by 300 shifts the zones 300 right, so x 1010 then hits nothing.
TEST(WaterfallZones, FollowTheRightStripAsTheWindowGrows) {
    const struct {
        Point p;
        int dx;
        WaterfallZone zone;
    } cases[] = {
        {{1010, 60}, 0, WaterfallZone::kSpeed},      {{1003, 51}, 0, WaterfallZone::kSpeed},
        {{1017, 65}, 0, WaterfallZone::kSpeed},      {{1002, 60}, 0, WaterfallZone::kNone},
        {{1010, 66}, 0, WaterfallZone::kNone},       {{1010, 130}, 0, WaterfallZone::kBrightness},
        {{1010, 210}, 0, WaterfallZone::kContrast},  {{1310, 60}, 300, WaterfallZone::kSpeed},
        {{1010, 60}, 300, WaterfallZone::kNone},     {{1310, 210}, 300, WaterfallZone::kContrast},
    };
    for (const auto& c : cases) EXPECT_EQ(WaterfallZoneAt(c.p, c.dx), c.zone) << c.p.x << "," << c.p.y;
}

// With a 4-pixel border on 1024 by 620, x 0..3 is the left edge, x 1020 and above the right, and y
// 619 the bottom; x 1019 belongs to no edge, and a corner names both of its edges.
TEST(ResizeBorder, NamesTheEdgesUnderThePointer) {
    const Size c{1024, 620};
    EXPECT_EQ(ResizeEdgesAt({500, 300}, c, 4), 0u);
    EXPECT_EQ(ResizeEdgesAt({0, 300}, c, 4), kEdgeLeft);
    EXPECT_EQ(ResizeEdgesAt({1020, 619}, c, 4), kEdgeRight | kEdgeBottom);
    EXPECT_EQ(ResizeEdgesAt({3, 0}, c, 4), kEdgeLeft | kEdgeTop);
    EXPECT_EQ(ResizeEdgesAt({1019, 300}, c, 4), 0u);
}

}  // namespace
}  // namespace ui::mainwnd
