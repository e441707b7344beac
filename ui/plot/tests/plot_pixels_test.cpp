/*
 * Reads single pixels of the plots' drawing bitmaps after Draw and Blit. The compact plot is
 * checked for the passband band ORed under grid and border, the arrowheaded notch and AM-rejection
 * marks, and the tuning and cursor lines; the main plot for the blended overlay, where the pointer
 * readout flips near the edges, when no readout appears, and the level labels. Background and pens
 * have distinct colours, so a pixel's value shows what drew it or which colours were ORed.
 */
#include <gtest/gtest.h>

#include "ui/plot/plot_wnd.h"
#include "ui/plot/plot_wnd2.h"
#include "ui/plot/slide_bar.h"
#include "ui/plot/tests/plot_fixture.h"

namespace {

using namespace platform::gui;

const ColorRef kPixelColours[] = {0x000000};
constexpr Pen kPixelGrid{false, 0x202020};
constexpr Pen kPixelTuning{false, 0x0080FF};
constexpr Pen kPixelCursor{false, 0x0000FF};

struct CompactPlot : ::testing::Test {
    PlotHost host;
    CPlotWnd plot;
    CSlideBar bar;
    static constexpr int kW = 204, kH = 147;

    void SetUp() override {
        ASSERT_TRUE(plot.Create({0, 0}, {kW, kH}, &host.top, &host.display, 1013));
        ASSERT_TRUE(bar.Create({0, kH + 2}, &host.top, &host.display, {kW, 20}));
        // At about 15.26 Hz per bin the ticks come every 100 Hz and the labelled ones every 1 kHz,
        // some 65 columns apart, with 0 Hz at column 102.
        bar.SetScale(2048, 0.0, 31250.0 / 2048);  // Hz per bin of the passband display
    }
    ColorRef At(int x, int y) {
        std::lock_guard hold(plot.PlotLock());
        return plot.DrawingDC().GetPixel(x, y);
    }
};

TEST_F(CompactPlot, PassbandBandIsOredUnderTheGridAndTheBorder) {
    plot.SetPassbandMarks(150, 40);
    plot.Draw(bar, 15, kPixelColours, kPixelGrid, kPixelTuning, kPixelCursor);
    plot.Blit();
    // The labelled ticks fall at columns 37, 102 and 167 (for -1000 Hz, 102 + trunc(-1000 / 15.26)
    // = 37), so only 102 lies in the range searched and is found.
    int gridColumn = -1;
    for (const SlideTick& t : bar.Scale().Ticks())
        if (t.labelled && t.column > 41 && t.column < 148) gridColumn = t.column;
    ASSERT_GT(gridColumn, 0);
    // On the grid column the band colour is ORed with the grid colour; one column right it is the
    // band alone, and at column 39, left of the band, only background.
    EXPECT_EQ(At(gridColumn, 73), 0x364545u | 0x202020u);
    EXPECT_EQ(At(gridColumn + 1, 73), 0x364545u);
    EXPECT_EQ(At(39, 73), 0x000000u);
    // Row 147 x 7 / 15 = 68 is the seventh of the 15 horizontal divisions passed to Draw.
    EXPECT_EQ(At(100, kH * 7 / 15), 0x364545u | 0x202020u) << "division inside the band";
    // The border rows and columns show the grid colour alone, with no band ORed in.
    for (const Point p : {Point{0, 73}, Point{kW - 1, 73}, Point{20, 0}, Point{20, kH - 1}})
        EXPECT_EQ(At(p.x, p.y), 0x202020u) << p.x << "," << p.y;
}

TEST_F(CompactPlot, NotchAndAmRejectionMarksEndInArrowheads) {
    // A step of 0 gives no ticks, so no vertical grid either.
    bar.SetScale(2048, 0.0, 0.0);  // no grid
    plot.SetPassbandHighlight(false);
    plot.SetNotchMark(170);
    plot.SetNotchVisible(true);
    plot.SetAmRejectVisible(true);  // at 3/4 of the width until set
    plot.Draw(bar, 0, kPixelColours, kPixelGrid, kPixelTuning, kPixelCursor);
    plot.Blit();
    const int am = kW * 3 / 4;
    // The notch is drawn with the tuning pen and the AM-rejection mark, at column 153, with the
    // cursor pen; each line runs down to its tip at row kH - 5 = 142, with wings 3 columns either
    // side at row 145 and background under the tip.
    for (const auto& [x, colour] : {std::pair{170, ColorRef{0x0080FF}}, std::pair{am, ColorRef{0x0000FF}}}) {
        EXPECT_EQ(At(x, 50), colour) << x;
        EXPECT_EQ(At(x, kH - 6), colour) << x << " line to H - 5";
        EXPECT_EQ(At(x, kH - 5), colour) << x << " tip";
        EXPECT_EQ(At(x - 3, kH - 2), colour) << x << " left wing";
        EXPECT_EQ(At(x + 3, kH - 2), colour) << x << " right wing";
        EXPECT_EQ(At(x, kH - 2), 0x000000u) << x << " open below the tip";
    }
}

TEST_F(CompactPlot, TuningAndCursorLinesAreDrawnAndColumnZeroIsNot) {
    plot.SetTuneMark(60);
    plot.SetCursorX(0);
    plot.Draw(bar, 0, kPixelColours, kPixelGrid, kPixelTuning, kPixelCursor);
    plot.Blit();
    EXPECT_EQ(At(60, 30), 0x0080FFu);
    plot.SetCursorX(61);
    plot.SetPassbandHighlight(false);  // the tuning line goes with the highlight
    plot.Draw(bar, 0, kPixelColours, kPixelGrid, kPixelTuning, kPixelCursor);
    plot.Blit();
    EXPECT_EQ(At(60, 30), 0x000000u);
    EXPECT_EQ(At(61, 30), 0x0000FFu);
}

// At namespace scope so the readout table below can use the width outside the fixture.
constexpr int kMainW = 200, kMainH = 100;

struct MainPlot : ::testing::Test {
    PlotHost host;
    CPlotWnd2 plot;
    CSlideBar3 bar;
    static constexpr int kW = kMainW, kH = kMainH;

    void SetUp() override {
        ASSERT_TRUE(plot.Create({0, 0}, {kW, kH}, &host.top, &host.display, 102));
        ASSERT_TRUE(bar.Create({0, kH + 2}, &host.top, &host.display, {kW, 20}));
        // Centre 7000 at column 100 with step 0, so the bar adds no vertical grid to these frames.
        bar.SetScale(7000.0, 0.0, kW / 2);  // no grid
        plot.SetNoData(false);
    }
    void Draw() {
        plot.Draw(bar, 0, kPixelColours, kPixelGrid, kPixelTuning, kPixelCursor);
        plot.Blit();
    }
    // A copy taken under PlotLock, which later reads can use without holding the lock.
    MemDC Frame() {
        std::lock_guard hold(plot.PlotLock());
        return MemDC(plot.DrawingDC().Image().copy());
    }
};

TEST_F(MainPlot, OverlayIsBlendedAtAlpha96) {
    MainPlotView v;
    v.showdBs = false;
    v.lowEdgeBin = 1050;
    v.highEdgeBin = 1090;
    plot.SetView(v);
    plot.SetViewCentre(1100);  // bins 1050..1090 at columns 50..90
    Draw();
    const MemDC f = Frame();
    // round(0x45 x 96 / 255) = 26, round(0x36 x 96 / 255) = 20
    EXPECT_EQ(f.GetPixel(50, 40), Rgb(26, 26, 20));
    EXPECT_EQ(f.GetPixel(89, 40), Rgb(26, 26, 20));
    // Columns 49 and 90 stay black, so bins 1050..1089 are covered and highEdgeBin itself is not.
    EXPECT_EQ(f.GetPixel(49, 40), 0x000000u);
    EXPECT_EQ(f.GetPixel(90, 40), 0x000000u);
}

TEST_F(MainPlot, OverlayWiderThanThePlotCoversItEdgeToEdge) {
    MainPlotView v;
    v.showdBs = false;
    // Both edges lie far outside the view; the overlay still reaches columns 1 and kW - 2.
    v.lowEdgeBin = -5000000;
    v.highEdgeBin = 5000000;
    plot.SetView(v);
    Draw();
    const MemDC f = Frame();
    EXPECT_EQ(f.GetPixel(1, 40), Rgb(26, 26, 20));
    EXPECT_EQ(f.GetPixel(kW - 2, 40), Rgb(26, 26, 20));
}

struct ReadoutCase {
    Point pointer;
    bool left;   // text left of the pointer
    bool below;  // text below the pointer (top-aligned)
};
// Column 170 = 200 x 17 / 20 is the first where the text moves left of the pointer and 169 the
// last where it stays right; row 31 is the last where the text moves below and 32 the first where
// it stays above.
const ReadoutCase kReadouts[] = {
    {{50, 60}, false, false},
    {{kMainW * 17 / 20, 60}, true, false},
    {{kMainW * 17 / 20 - 1, 60}, false, false},
    {{50, 31}, false, true},
    {{50, 32}, false, false},
    {{190, 10}, true, true},
};

TEST_F(MainPlot, PointerReadoutFlipsNearTheRightAndTopEdges) {
    MainPlotView v;
    v.showdBs = true;
    plot.SetView(v);
    for (const ReadoutCase& c : kReadouts) {
        plot.SetPointerPos(c.pointer);
        // The first field puts the trace row 20 rows below the pointer, which the glyph check
        // relies on.
        plot.SetReadout({c.pointer.y + 20, -73.5, 0, 0, 0.0});
        Draw();
        // The readout text is the only white in the frame, so the white box is the text.
        const Box text = BoxOf(Frame(), 0xFFFFFF);
        ASSERT_FALSE(text.Empty());
        const int px = c.pointer.x, py = c.pointer.y;
        if (c.left) EXPECT_LE(text.right, px - 10) << px;
        else EXPECT_GE(text.left, px + 10) << px;
        if (c.below) EXPECT_GE(text.top, py) << py;
        else EXPECT_LT(text.top, py) << py;
        // The glyph: a diamond whose lowest point sits on the trace row.
        EXPECT_EQ(Frame().GetPixel(px, py + 20 - 8), 0xE8FFE8u) << px;
    }
}

TEST_F(MainPlot, NoReadoutWithoutDataOrOutsideThePlot) {
    plot.SetPointerPos({50, 60});
    plot.SetNoData(true);
    Draw();
    EXPECT_TRUE(BoxOf(Frame(), 0xFFFFFF).Empty());
    plot.SetNoData(false);
    plot.SetPointerPos({-1, -1});
    Draw();
    EXPECT_TRUE(BoxOf(Frame(), 0xFFFFFF).Empty());
}

TEST_F(MainPlot, LevelLabelsCarryAPlusSignAboveZeroAndLieWholeInsideThePlot) {
    MainPlotView v;
    // From +20 at the top, 10 dB per division over the 5 divisions passed to Draw gives lines
    // every 20 rows, down to -30 at row 100.
    v.refLevel = 20;
    v.dBPerDivision = 10;
    v.levelBarPos = 2;
    plot.SetView(v);
    plot.Draw(bar, 5, kPixelColours, kPixelGrid, kPixelTuning, kPixelCursor);
    plot.Blit();
    const MemDC f = Frame();
    // Lines at rows 0, 20, .. 100 carry +20 .. -30, right-aligned at W - 10 and centred on
    // their lines (11-row cells), the first and the last moved inside the plot.
    const int cell = plot.LabelFont().CellHeight();
    // The label tops below are worked out for cells 11 rows high.
    ASSERT_EQ(cell, 11);
    const struct { int top; const char* text; } labels[] = {
        {0, "+20"}, {20 - 5, "+10"}, {40 - 5, "0"}, {60 - 5, "-10"}, {80 - 5, "-20"}, {kH - cell, "-30"}};
    // The expected image draws the same texts in the same font and colour; only whether each pixel
    // has the label colour is compared, so grid and background do not count.
    MemDC expected(kW, kH);
    expected.SelectFont(&plot.LabelFont());
    expected.SetTextColor(0x009CC4);
    expected.SetBkMode(kTransparent);
    expected.SetTextAlign(kTaRight | kTaTop);
    for (const auto& l : labels) expected.TextOut(kW - 10, l.top, l.text);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            ASSERT_EQ(f.GetPixel(x, y) == 0x009CC4, expected.GetPixel(x, y) == 0x009CC4) << x << "," << y;
    // Each label whole: every row of its glyphs inside the plot, none touching the next.
    for (size_t i = 0; i < std::size(labels); ++i) {
        const int top = labels[i].top;
        const Box b = BoxOf(f, 0x009CC4, [&](int, int y) { return y >= top && y < top + cell; });
        ASSERT_FALSE(b.Empty()) << labels[i].text;
        EXPECT_GE(b.top, 0);
        EXPECT_LT(b.bottom, kH);
        if (i + 1 < std::size(labels)) {
            // For example 0 + 11 <= 15 for +20 over +10, and 75 + 11 <= 89 for -20 over -30.
            EXPECT_LE(labels[i].top + cell, labels[i + 1].top) << labels[i].text;
        }
    }
    // Row 20 at column 100 is a division line clear of the labels.
    EXPECT_EQ(f.GetPixel(kW / 2, 20), 0x202020u);
}

}  // namespace
