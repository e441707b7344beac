// A waterfall frame brings only what changed into the bitmap it was last made in: the new
// lines, the time labels, and the waterfall under what that frame drew over it. Whatever the
// sequence of lines, marks, readouts, directions, clears, rescales and resizes, every frame
// must show what a plot making its first frame from the same ring shows.
#include <gtest/gtest.h>

#include <QImage>

#include <array>
#include <cstdint>
#include <mutex>
#include <random>
#include <vector>

#include "ui/plot/plot_wnd2.h"
#include "ui/plot/slide_bar.h"
#include "ui/plot/tests/plot_fixture.h"

namespace waterfall_frames {
namespace {

using namespace platform::gui;
using namespace plot_pens;

constexpr int kBins = 1024, kCentre = kBins / 2;
constexpr char kMarkerText[] = "Mkr1  : 7100.000  kHz";

// Everything a frame is drawn with, as the display sets it, and what the display itself draws
// over the waterfall: a block and a line of text, as its markers do.
struct Scene {
    MainPlotView view;
    int viewCentre = kCentre;
    bool noData = false;
    bool highlight = true;
    int cursorLine = 0;
    CPlotWnd::Readout readout;
    Point pointer{-1, -1};
    bool marks = false;
    Rect block;
    Point text;
};

void Apply(CPlotWnd2& plot, const Scene& s) {
    plot.SetView(s.view);
    plot.SetViewCentre(s.viewCentre);
    plot.SetNoData(s.noData);
    plot.SetPassbandHighlight(s.highlight);
    plot.SetCursorLine(s.cursorLine);
    plot.SetReadout(s.readout);
    plot.SetPointerPos(s.pointer);
}

// One frame as the display makes it: the plot's layout, the display's marks, the swap.
void MakeFrame(CPlotWnd2& plot, CSlideBar3& bar, const Scene& s) {
    plot.Draw(bar, 15, kColours, kGrid, kTuning, kCursor);
    if (s.marks && s.view.waterfall) {
        MemDC& dc = plot.FrameDC();
        dc.FillRect(s.block, 0x30C0F0);
        dc.SelectFont(&plot.TextFont());
        dc.SetTextColor(0xE8FFE8);
        dc.SetBkMode(kTransparent);
        dc.SetTextAlign(kTaRight | kTaTop);
        dc.TextOut(s.text.x, s.text.y, kMarkerText);
        const int advance = dc.GetTextExtent(kMarkerText).cx;
        dc.SelectFont(nullptr);
        plot.MarkOverWaterfall(s.block);
        plot.MarkOverWaterfall({s.text.x - advance - 12, s.text.y - 12, s.text.x + 12, s.text.y + 24});
    }
    plot.Blit();
}

QImage Shown(CPlotWnd2& plot) {
    std::lock_guard hold(plot.PlotLock());
    return plot.DrawingDC().Image().copy();
}

// The first frame of a new plot of plot's size, given plot's ring and the scene.
QImage FirstFrame(PlotHost& host, CPlotWnd2& plot, CSlideBar3& bar, const Scene& s) {
    CPlotWnd2 fresh;
    const Size size = plot.PlotSize();
    EXPECT_TRUE(fresh.Create({0, 0}, size, &host.top, &host.display, 103));
    Apply(fresh, s);
    fresh.SetWaterfallRow(plot.WaterfallRow());
    {
        std::lock_guard hold(plot.PlotLock());
        std::lock_guard held(fresh.PlotLock());
        fresh.RingDC().BitBlt(0, 0, size.cx, size.cy, plot.RingDC(), 0, 0);
    }
    MakeFrame(fresh, bar, s);
    QImage image = Shown(fresh);
    fresh.Destroy();
    return image;
}

TEST(WaterfallFrames, EveryFrameShowsWhatAFirstFrameFromTheSameRingShows) {
    PlotHost host;
    CPlotWnd2 plot;
    CSlideBar3 bar;
    constexpr int kW = 96, kH = 48;
    ASSERT_TRUE(plot.Create({0, 0}, {kW, kH}, &host.top, &host.display, 102));
    ASSERT_TRUE(bar.Create({0, 300}, &host.top, &host.display, {kW, 20}));
    bar.SetScale(7100.0, 0.977, kCentre);
    std::array<std::uint32_t, 256> palette{};
    for (std::uint32_t i = 0; i < 256; ++i) palette[i] = (i << 16) | ((255 - i) << 8) | (i / 3);
    plot.SetColourTable(palette);

    std::mt19937 random(2026);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    auto chance = [&](int percent) { return pick(0, 99) < percent; };
    Scene s;
    s.view.waterfall = true;
    s.view.palePen = kPale;
    std::vector<Point> trace(kBins);
    int line = 0;
    for (int frame = 0; frame < 400; ++frame) {
        const Size size = plot.PlotSize();
        const int w = size.cx, h = size.cy;
        // New lines, each of its own pattern, and now and then a time label on the newest.
        for (int k = pick(0, 3); k > 0; --k, ++line) {
            for (int b = 0; b < kBins; ++b) trace[static_cast<size_t>(b)] = {b, (b * 5 + line * 37) % 280 - 10};
            plot.AddWaterfallLine(kCentre - w / 2, kCentre + w / 2, trace);
        }
        if (chance(12)) plot.DrawTimeLabels(kPale, plot.TextFont(), "12:34:56");
        // What the display changes between frames.
        s.highlight = chance(60);
        s.view.lowEdgeBin = kCentre + pick(-80, 40);
        s.view.highEdgeBin = s.view.lowEdgeBin + pick(-5, 70);
        s.view.tuneBin = chance(20) ? 0 : s.view.lowEdgeBin + pick(0, 20);
        s.cursorLine = chance(30) ? 0 : pick(-5, w + 5);
        s.pointer = chance(25) ? Point{-1, -1} : Point{pick(-3, w + 3), pick(-3, h + 3)};
        s.noData = chance(10);
        s.view.showdBs = !chance(10);
        s.view.peakSrc = chance(30);
        s.view.mkrUnits = chance(30);
        s.readout = {pick(0, h), -90.0 + pick(0, 300) / 10.0, pick(-5, w + 5), pick(0, h), -70.0};
        s.marks = chance(50);
        const int bx = pick(-10, w), by = pick(-10, h);
        s.block = {bx, by, bx + pick(1, 30), by + pick(1, 20)};
        s.text = {pick(0, w + 10), pick(-8, h + 4)};
        if (chance(4)) s.view.revWF = !s.view.revWF;
        if (chance(3)) s.view.pause = !s.view.pause;
        if (chance(5)) s.view.waterfall = !s.view.waterfall;
        Apply(plot, s);
        if (chance(3)) plot.SetWaterfallRow(pick(0, h - 1));
        if (chance(2)) plot.ClearWaterfall();
        if (chance(3)) plot.ScaleWaterfall(chance(50) ? 0.5 : 2.0, pick(-20, 20));
        if (chance(3)) plot.Resize(pick(-30, 40), pick(-20, 30));
        MakeFrame(plot, bar, s);
        ASSERT_EQ(Shown(plot), FirstFrame(host, plot, bar, s)) << "frame " << frame;
    }
}

}  // namespace
}  // namespace waterfall_frames
