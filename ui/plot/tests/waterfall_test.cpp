#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>
#include <vector>

#include "ui/plot/plot_wnd2.h"
#include "ui/plot/slide_bar.h"
#include "ui/plot/tests/plot_fixture.h"

namespace {

using namespace platform::gui;

constexpr int kW = 40;
constexpr int kH = 40;
const ColorRef kBlack[] = {0};

struct Waterfall : ::testing::Test {
    PlotHost host;
    CPlotWnd2 plot;
    CSlideBar3 bar;
    std::vector<Point> trace = std::vector<Point>(kW + 1);

    void SetUp() override {
        ASSERT_TRUE(plot.Create({0, 0}, {kW, kH}, &host.top, &host.display, 102));
        ASSERT_TRUE(bar.Create({0, kH + 2}, &host.top, &host.display, {kW, 20}));
        const auto table = GreyTable();
        plot.SetColourTable(table);
        plot.SetPassbandHighlight(false);
        View([](MainPlotView& v) { v.waterfall = true; });
    }
    void View(void (*change)(MainPlotView&)) {
        MainPlotView v = plot.View();
        change(v);
        plot.SetView(v);
    }
    // Line k carries colour index k in every bin, as XToBin(0)..XToBin(W) (W + 1 bins).
    void AddLines(int from, int to) {
        for (int k = from; k <= to; ++k) {
            for (Point& p : trace) p.y = k;
            plot.AddWaterfallLine(0, kW, trace);
        }
    }
    // The colour index shown at a screen row after drawing the frame (the grid pen is black,
    // so the border leaves the pixels as they are).
    int ShownLine(int row) {
        std::lock_guard hold(plot.PlotLock());
        return static_cast<int>(plot.DrawingDC().GetPixel(kW / 2, row) & 0xFF);
    }
    void DrawFrame() {
        plot.Draw(bar, 15, kBlack, Pen{false, 0}, Pen{false, 0}, Pen{false, 0});
        plot.Blit();
    }
};

TEST_F(Waterfall, NewestLineIsAtTheTopAfterTheRingWraps) {
    AddLines(1, kH + 17);
    DrawFrame();
    for (int row = 0; row < kH; ++row) ASSERT_EQ(ShownLine(row), kH + 17 - row) << row;
}

TEST_F(Waterfall, NewestLineIsAtTheBottomWithRevWF) {
    View([](MainPlotView& v) { v.revWF = true; });
    plot.SetWaterfallRow(kH - 1);
    AddLines(1, kH + 23);
    DrawFrame();
    for (int row = 0; row < kH; ++row) ASSERT_EQ(ShownLine(row), kH + 23 - (kH - 1 - row)) << row;
}

TEST_F(Waterfall, LevelsOutsideTheTableAreClampedAndTheLineKeepsThePlotsWidth) {
    for (int i = 0; i <= kW; ++i) trace[static_cast<size_t>(i)].y = i < kW / 2 ? -7 : 900;
    plot.AddWaterfallLine(0, kW, trace);       // one bin more than the plot is wide
    plot.AddWaterfallLine(-3, kW + 50, trace);  // bins outside the trace take index 0
    std::lock_guard hold(plot.PlotLock());
    const MemDC& ring = plot.RingDC();
    const int first = kH - 1, second = kH - 2;
    EXPECT_EQ(ring.GetPixel(0, first), 0x000000u);
    EXPECT_EQ(ring.GetPixel(kW - 1, first), 0xFFFFFFu);
    EXPECT_EQ(ring.GetPixel(0, second), 0x000000u);  // bin -3
    EXPECT_EQ(ring.GetPixel(kW / 2 + 3, second), 0xFFFFFFu);  // bin W/2
}

// White pixels of the ring in rows [top, bottom].
bool WhiteInRows(CPlotWnd2& plot, int top, int bottom) {
    std::lock_guard hold(plot.PlotLock());
    return !BoxOf(plot.RingDC(), 0xFFFFFF, [&](int, int y) { return y >= top && y <= bottom; }).Empty();
}

TEST_F(Waterfall, TimeLabelNearTheWrapIsDrawnTwice) {
    const Pen tick{false, 0xE8FFE8};
    plot.SetWaterfallRow(kH - 3);  // the next line lands at kH - 4, within 10 rows of the end
    AddLines(1, 1);
    plot.DrawTimeLabels(tick, plot.TextFont(), "12:34:56");
    DrawFrame();  // the label goes in before the frame
    EXPECT_TRUE(WhiteInRows(plot, kH - 4, kH - 1));
    EXPECT_TRUE(WhiteInRows(plot, 0, 3)) << "wrapped copy";

    plot.ClearWaterfall();
    plot.SetWaterfallRow(21);  // next line at row 20: one copy, rows 20 and below
    AddLines(1, 1);
    plot.DrawTimeLabels(tick, plot.TextFont(), "12:34:56");
    DrawFrame();  // the label goes in before the frame
    EXPECT_TRUE(WhiteInRows(plot, 20, kH - 1));
    EXPECT_FALSE(WhiteInRows(plot, 0, 19));
    std::lock_guard hold(plot.PlotLock());
    EXPECT_EQ(plot.RingDC().GetPixel(0, 20), 0xE8FFE8u) << "the tick over line 1";
}

TEST_F(Waterfall, TimeLabelNearTheBottomIsDrawnTwiceWithRevWF) {
    View([](MainPlotView& v) { v.revWF = true; });
    plot.SetWaterfallRow(3);  // next line at row 4: bottom-aligned text reaches over the top
    AddLines(1, 1);
    plot.DrawTimeLabels(Pen{false, 0xE8FFE8}, plot.TextFont(), "12:34:56");
    DrawFrame();  // the label goes in before the frame
    EXPECT_TRUE(WhiteInRows(plot, 0, 4));
    EXPECT_TRUE(WhiteInRows(plot, kH - 8, kH - 1)) << "wrapped copy";
}

// The tick stays whole and no pixel of the text touches it, not even at a corner, with the
// text hanging below the newest row or (revWF) standing above it.
TEST_F(Waterfall, TimeLabelTextKeepsClearOfItsTick) {
    const Pen tick{false, 0xE8FFE8};
    for (const bool rev : {false, true}) {
        View(rev ? [](MainPlotView& v) { v.revWF = true; } : [](MainPlotView& v) { v.revWF = false; });
        plot.ClearWaterfall();
        plot.SetWaterfallRow(20);
        AddLines(1, 1);
        const int row = plot.WaterfallRow();  // the newest line, away from the wrap
        plot.DrawTimeLabels(tick, plot.TextFont(), "12:34:56");
        DrawFrame();  // the label goes in before the frame
        std::lock_guard hold(plot.PlotLock());
        const MemDC& ring = plot.RingDC();
        for (int x = 0; x < 10; ++x) EXPECT_EQ(ring.GetPixel(x, row), 0xE8FFE8u) << rev << " " << x;
        const auto nearTick = [row](int x, int y) { return x <= 10 && y >= row - 1 && y <= row + 1; };
        EXPECT_TRUE(BoxOf(ring, 0xFFFFFF, nearTick).Empty()) << rev;
        EXPECT_FALSE(BoxOf(ring, 0xFFFFFF).Empty()) << rev;
    }
}

TEST_F(Waterfall, PauseStopsLinesAndLabels) {
    AddLines(1, 3);
    const int row = plot.WaterfallRow();
    View([](MainPlotView& v) { v.pause = true; });
    AddLines(9, 12);
    plot.DrawTimeLabels(Pen{false, 0xE8FFE8}, plot.TextFont(), "12:34:56");
    EXPECT_EQ(plot.WaterfallRow(), row);
    DrawFrame();
    EXPECT_EQ(ShownLine(0), 3);
    EXPECT_EQ(ShownLine(1), 2);
    EXPECT_FALSE(WhiteInRows(plot, 0, kH - 1));
}

TEST_F(Waterfall, ResizeGivesBitmapsAndLineOfTheNewSize) {
    EXPECT_EQ(plot.Resize(25, -10), (Size{kW + 25, kH - 10}));
    trace.assign(kW + 26, Point{0, 200});
    plot.AddWaterfallLine(0, kW + 25, trace);
    DrawFrame();
    std::lock_guard hold(plot.PlotLock());
    EXPECT_EQ(plot.DrawingDC().Width(), kW + 25);
    EXPECT_EQ(plot.DrawingDC().GetPixel(kW + 20, 0), 200u * 0x010101u);
}

TEST_F(Waterfall, ScaleWaterfallTakesEachColumnFromWhereItsFrequencyWas) {
    // One line whose column x carries level 100 + x.
    for (int i = 0; i <= kW; ++i) trace[static_cast<size_t>(i)] = {i, 100 + i};
    plot.AddWaterfallLine(0, kW, trace);
    const int row = plot.WaterfallRow();
    auto level = [&](int x) {
        std::lock_guard hold(plot.PlotLock());
        return static_cast<int>(plot.RingDC().GetPixel(x, row) & 0xFF);
    };
    // Bins half as wide and the centre 4 old columns up: column x shows old column
    // 20 + (x - 20) / 2 + 4, to the nearest.
    plot.ScaleWaterfall(0.5, 4.0);
    for (const auto& [x, old] : {std::pair{0, 14}, std::pair{20, 24}, std::pair{21, 25}, std::pair{39, 34}})
        EXPECT_EQ(level(x), 100 + old) << x;
    // Twice as wide: the outer columns had nothing to show and go black.
    plot.ScaleWaterfall(2.0, 0.0);
    EXPECT_EQ(level(20), 124);
    EXPECT_EQ(level(25), 100 + 20 + (30 - 20) / 2 + 4);  // old column 30, itself from 29
    EXPECT_EQ(level(9), 0);
    EXPECT_EQ(level(30), 0);
}

}  // namespace

namespace waterfall_labels {
namespace {

using namespace platform::gui;

// Where the pixels of a time label's colours lie, by the age of their line (lines since the
// newest) and column, with their colours.
struct LabelDot {
    int age, x;
    ColorRef colour;
    bool operator<(const LabelDot& o) const { return std::tie(age, x, colour) < std::tie(o.age, o.x, o.colour); }
    bool operator==(const LabelDot& o) const = default;
};

std::set<LabelDot> LabelDots(CPlotWnd2& plot) {
    std::lock_guard hold(plot.PlotLock());
    const MemDC& ring = plot.RingDC();
    const int h = ring.Height(), r = plot.WaterfallRow();
    std::set<LabelDot> dots;
    for (int age = 0; age < h; ++age)
        for (int x = 0; x < ring.Width(); ++x) {
            const ColorRef c = ring.GetPixel(x, (r + age) % h);
            if (c == 0xFFFFFF || c == 0xE8FFE8) dots.insert({age, x, c});
        }
    return dots;
}

// Every pixel of the line `age` lines old that is no label's is the line's own grey or black.
bool LinesKeepTheirGreys(CPlotWnd2& plot, int lines) {
    std::lock_guard hold(plot.PlotLock());
    const MemDC& ring = plot.RingDC();
    const int h = ring.Height(), r = plot.WaterfallRow();
    for (int age = 0; age < std::min(lines, h); ++age) {
        const ColorRef grey = static_cast<ColorRef>(20 + lines - age) * 0x010101u;
        for (int x = 0; x < ring.Width(); ++x) {
            const ColorRef c = ring.GetPixel(x, (r + age) % h);
            if (c != grey && c != 0 && c != 0xFFFFFF && c != 0xE8FFE8) return false;
        }
    }
    return true;
}

// A resize that changes the plot's size, and a rescale (as after a resize that changes the
// FFT size), move the lines; their time labels go with them, and stay at the left edge.
TEST(WaterfallLabels, StayOnTheirLinesAtTheLeftThroughResizesAndRescales) {
    PlotHost host;
    CPlotWnd2 plot;
    ASSERT_TRUE(plot.Create({0, 0}, {120, 60}, &host.top, &host.display, 102));
    plot.SetColourTable(GreyTable());
    MainPlotView v;
    v.waterfall = true;
    plot.SetView(v);
    std::vector<Point> trace(400);
    int lines = 0;
    auto addLines = [&](int count) {
        for (; count > 0; --count) {
            ++lines;
            for (Point& p : trace) p.y = 20 + lines;  // line k in grey 20 + k
            plot.AddWaterfallLine(0, 399, trace);
        }
    };
    addLines(10);
    plot.DrawTimeLabels(Pen{false, 0xE8FFE8}, plot.TextFont(), "12:34:56");
    addLines(5);
    const std::set<LabelDot> label = LabelDots(plot);
    ASSERT_FALSE(label.empty());
    EXPECT_EQ(label.begin()->age, 5) << "the tick on the labelled line";
    EXPECT_LT(label.rbegin()->x, 80) << "at the left";

    plot.ScaleWaterfall(0.5, 3.0);
    EXPECT_EQ(LabelDots(plot), label) << "rescaled";
    EXPECT_TRUE(LinesKeepTheirGreys(plot, lines));
    EXPECT_EQ(plot.Resize(50, 20), (Size{170, 80}));
    EXPECT_EQ(LabelDots(plot), label) << "wider and higher";
    EXPECT_TRUE(LinesKeepTheirGreys(plot, lines));
    plot.ScaleWaterfall(2.0, -7.0);
    EXPECT_EQ(LabelDots(plot), label) << "rescaled at the new size";
    EXPECT_EQ(plot.Resize(-60, -30), (Size{60, 30}));
    EXPECT_EQ(LabelDots(plot), label) << "narrower and lower";

    // Lines scroll the label's lower part out of a ring of 30; growing again brings back
    // black room, not the part that went.
    addLines(18);
    std::set<LabelDot> left;
    for (const LabelDot& d : label)
        if (d.age + 18 < 30 && d.x < 60) left.insert({d.age + 18, d.x, d.colour});
    ASSERT_NE(left.size(), label.size());
    EXPECT_EQ(LabelDots(plot), left);
    plot.Resize(0, 0);
    EXPECT_EQ(LabelDots(plot), left) << "back at the size at creation";
    EXPECT_TRUE(LinesKeepTheirGreys(plot, lines));
}

}  // namespace
}  // namespace waterfall_labels
