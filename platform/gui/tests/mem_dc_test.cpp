/*
 * Checks MemDC, the in-memory bitmap that drawing code paints into. The tests cover colour
 * packing, raster operations, alpha blending, stretching to the nearest pixel, row copies that
 * land bottom up, the end rules for lines and rectangles, coordinate origins and edge drawing.
 * Each test paints into a small MemDC and reads single pixels back with GetPixel, which returns a
 * ColorRef with red in the low byte.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/gui/mem_dc.h"

namespace {

using namespace platform::gui;

// Reads the pixels from x0 to x1 - 1 of row y; the right end is exclusive.
std::vector<ColorRef> Row(const MemDC& dc, int y, int x0, int x1) {
    std::vector<ColorRef> out;
    for (int x = x0; x < x1; ++x) out.push_back(dc.GetPixel(x, y));
    return out;
}

TEST(MemDC, ColourHelpersPutRedInTheLowByte) {
    // Rgb(196, 128, 0) puts 196 (0xC4) in the low byte and 128 (0x80) above it.
    EXPECT_EQ(Rgb(196, 128, 0), 0x0080C4u);
    // PixelOf swaps the red and blue bytes and sets a full alpha byte, and ColorOfPixel undoes
    // that.
    EXPECT_EQ(PixelOf(0x0038CBF5), 0xFFF5CB38u);
    EXPECT_EQ(ColorOfPixel(0xFFF5CB38u), 0x0038CBF5u);
}

TEST(MemDC, MergePenOrsThePenIntoThePixels) {
    MemDC dc(8, 4);
    dc.FillRect({0, 0, 8, 4}, 0x364545);
    dc.SelectPen(0x202020);
    // SetRop2 returns the previous mode, and a fresh MemDC starts with kR2CopyPen.
    EXPECT_EQ(dc.SetRop2(kR2MergePen), kR2CopyPen);
    dc.MoveTo(0, 1);
    dc.LineTo(8, 1);
    // Each channel is ORed: 0x36 already has bit 0x20, and 0x45 gains it to become 0x65, giving
    // 0x366565.
    EXPECT_EQ(dc.GetPixel(3, 1), 0x366565u);
    EXPECT_EQ(dc.GetPixel(3, 0), 0x364545u);
    dc.SetRop2(kR2CopyPen);
    dc.MoveTo(0, 2);
    dc.LineTo(8, 2);
    EXPECT_EQ(dc.GetPixel(3, 2), 0x202020u);
}

TEST(MemDC, ConstantAlphaBlendRoundsEachChannel) {
    struct Case { ColorRef under; ColorRef expected; };
    // 0x364545 at alpha 96: channel = round((src x 96 + dst x 159) / 255).
    const Case kCases[] = {
        {0x000000, 0x141A1A},
        {0xFFFFFF, 0xB3B9B9},
        {0x808080, 0x646A6A},
        {0x0000FF, 0x141AB9},
    };
    MemDC overlay(3, 2);
    overlay.FillRect({0, 0, 3, 2}, 0x364545);
    for (const Case& c : kCases) {
        MemDC dc(5, 4);
        dc.FillRect({0, 0, 5, 4}, c.under);
        // Over black, red is 69 x 96 / 255 = 25.98, which rounds to 26 (0x1A), and blue is 54 x 96
        // / 255 = 20.3, which rounds to 20 (0x14), giving 0x141A1A. Pixels outside the 3 by 2
        // target at (1, 1) keep the colour underneath.
        dc.AlphaBlend(1, 1, 3, 2, overlay, 0, 0, 3, 2, 96);
        EXPECT_EQ(dc.GetPixel(2, 2), c.expected) << std::hex << c.under;
        EXPECT_EQ(dc.GetPixel(0, 0), c.under) << std::hex << c.under;
        EXPECT_EQ(dc.GetPixel(4, 3), c.under) << std::hex << c.under;
    }
}

TEST(MemDC, StretchPicksNearestPixelsWithoutSmoothing) {
    MemDC src(2, 1);
    src.SetPixel(0, 0, 0x0000FF);
    src.SetPixel(1, 0, 0x00FF00);
    MemDC dc(7, 3);
    // Two source pixels spread over five columns: the first covers two and the second covers
    // three, with no blended colours between them.
    dc.StretchBlt(1, 1, 5, 1, src, 0, 0, 2, 1);
    EXPECT_EQ(Row(dc, 1, 0, 7), (std::vector<ColorRef>{0, 0xFF, 0xFF, 0xFF00, 0xFF00, 0xFF00, 0}));
    // Shrinking drops whole pixels.
    MemDC wide(6, 1);
    for (int x = 0; x < 6; ++x) wide.SetPixel(x, 0, static_cast<ColorRef>(x + 1));
    MemDC narrow(3, 1);
    // Six pixels shrunk to three keep source columns 1, 3 and 5, which hold the values 2, 4 and 6.
    narrow.StretchBlt(0, 0, 3, 1, wide, 0, 0, 6, 1);
    EXPECT_EQ(Row(narrow, 0, 0, 3), (std::vector<ColorRef>{2, 4, 6}));
}

TEST(MemDC, DibRowsLandBottomUp) {
    MemDC dc(4, 4);
    const std::uint32_t bits[] = {0x00FF0000, 0x0000FF00,   // first row in memory: red, green
                                  0x000000FF, 0x00FFFFFF};  // second: blue, white
    // The words are 0x00RRGGBB, unlike ColorRef. The first row in memory lands on the bottom row
    // of the 2 by 2 target (y 2), and the second lands above it (y 1).
    dc.SetDIBits32(1, 1, 2, 2, bits);
    EXPECT_EQ(dc.GetPixel(1, 2), Rgb(255, 0, 0));
    EXPECT_EQ(dc.GetPixel(2, 2), Rgb(0, 255, 0));
    EXPECT_EQ(dc.GetPixel(1, 1), Rgb(0, 0, 255));
    EXPECT_EQ(dc.GetPixel(2, 1), Rgb(255, 255, 255));
    dc.SetDIBits32(0, 3, 2, 1, bits);  // one waterfall row
    // A copy one row high at y 3 writes only the first two pixels of that row and leaves x 2
    // black.
    EXPECT_EQ(Row(dc, 3, 0, 3), (std::vector<ColorRef>{Rgb(255, 0, 0), Rgb(0, 255, 0), 0}));
}

TEST(MemDC, LinesLeaveTheirLastPixelUnset) {
    MemDC dc(8, 8);
    dc.SelectPen(0xFFFFFF);
    dc.MoveTo(1, 1);
    dc.LineTo(6, 1);
    // LineTo stops one pixel short, so the line from (1, 1) to (6, 1) ends at x 5.
    EXPECT_EQ(dc.GetPixel(5, 1), 0xFFFFFFu);
    EXPECT_EQ(dc.GetPixel(6, 1), 0u);
    dc.MoveTo(1, 2);
    // The diagonal to (5, 6) likewise ends at (4, 5).
    dc.LineTo(5, 6);
    EXPECT_EQ(dc.GetPixel(4, 5), 0xFFFFFFu);
    EXPECT_EQ(dc.GetPixel(5, 6), 0u);
    dc.MoveTo(7, 7);
    dc.LineTo(7, 7);  // zero length draws nothing
    EXPECT_EQ(dc.GetPixel(7, 7), 0u);

    // A closed polyline draws every corner; an open one leaves its end point.
    MemDC box(6, 6);
    box.SelectPen(0x00FF00);
    const Point ring[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}};
    // The last point repeats the first, so every corner is the start of some segment and is drawn.
    box.Polyline(ring);
    for (const Point& p : ring) EXPECT_EQ(box.GetPixel(p.x, p.y), 0x00FF00u) << p.x << "," << p.y;
    const Point arrow[] = {{0, 5}, {2, 3}, {5, 5}};
    box.Polyline(arrow);
    EXPECT_EQ(box.GetPixel(2, 3), 0x00FF00u);
    // The open polyline leaves its final point (5, 5) unset.
    EXPECT_EQ(box.GetPixel(5, 5), 0u);
}

TEST(MemDC, RectanglesExcludeRightAndBottomAndNullBrushLeavesTheInside) {
    MemDC dc(8, 8);
    dc.SelectPen(0x0000FF);
    dc.SelectBrush(0x00FF00);
    // Rectangle(1, 1, 5, 4) covers x 1 to 4 and y 1 to 3: the pen draws the border and the brush
    // fills the inside, while x 5 and y 4 lie outside.
    dc.Rectangle(1, 1, 5, 4);
    EXPECT_EQ(dc.GetPixel(1, 1), 0x0000FFu);
    EXPECT_EQ(dc.GetPixel(4, 3), 0x0000FFu);
    EXPECT_EQ(dc.GetPixel(2, 2), 0x00FF00u);
    EXPECT_EQ(dc.GetPixel(5, 3), 0u);
    EXPECT_EQ(dc.GetPixel(4, 4), 0u);
    // Brush{true, 0} selects a brush that leaves the inside as it is, so the 0x111111 painted
    // there first survives inside the border.
    dc.SelectBrush(Brush{true, 0});
    dc.FillRect({0, 5, 8, 8}, 0x111111);
    dc.Rectangle(0, 5, 8, 8);
    EXPECT_EQ(dc.GetPixel(3, 6), 0x111111u);
    EXPECT_EQ(dc.GetPixel(7, 7), 0x0000FFu);
}

TEST(MemDC, WindowAndViewportOriginsShiftEveryOperation) {
    MemDC dc(10, 10);
    dc.SetViewportOrg(5, 5);
    dc.SetWindowOrg(1, 2);  // logical (1, 2) is device (5, 5)
    dc.SetPixel(1, 2, 0xABCDEF);
    // Logical (2, 3) maps to device (2 - 1 + 5, 3 - 2 + 5) = (6, 6).
    dc.FillRect({2, 3, 3, 4}, 0x123456);
    // SetViewportOrg returns the previous origin.
    const Point saved = dc.SetViewportOrg(0, 0);
    EXPECT_EQ(saved, (Point{5, 5}));
    dc.SetWindowOrg(0, 0);
    EXPECT_EQ(dc.GetPixel(5, 5), 0xABCDEFu);
    EXPECT_EQ(dc.GetPixel(6, 6), 0x123456u);
}

TEST(MemDC, EtchedAndBumpEdgesUseTwoRings) {
    MemDC dc(10, 10);
    dc.DrawEdge({0, 0, 10, 10}, Edge::kEtched);
    EXPECT_EQ(dc.GetPixel(3, 0), 0xA0A0A0u);  // outer top: shadow
    EXPECT_EQ(dc.GetPixel(3, 9), 0xFFFFFFu);  // outer bottom: highlight
    EXPECT_EQ(dc.GetPixel(3, 1), 0xFFFFFFu);  // inner top: highlight
    EXPECT_EQ(dc.GetPixel(3, 8), 0xA0A0A0u);  // inner bottom: shadow
    EXPECT_EQ(dc.GetPixel(5, 5), 0u);
    // After kBump is drawn over the same rectangle, the outer left column reads 0xE3E3E3 and the
    // outer right reads 0x696969, replacing the etched colours there.
    dc.DrawEdge({0, 0, 10, 10}, Edge::kBump);
    EXPECT_EQ(dc.GetPixel(0, 3), 0xE3E3E3u);
    EXPECT_EQ(dc.GetPixel(9, 3), 0x696969u);
}

}  // namespace
