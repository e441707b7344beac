/*
 * Renders both plots from fixed inputs and compares each whole drawing bitmap with a stored
 * reference image: the compact plot with every mark set, and a main waterfall of 300 synthetic
 * lines with two time labels.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/gui/testbench/golden.h"
#include "ui/plot/plot_wnd.h"
#include "ui/plot/plot_wnd2.h"
#include "ui/plot/slide_bar.h"
#include "ui/plot/tests/plot_fixture.h"

namespace {

using namespace platform::gui;
using namespace plot_pens;

TEST(PlotGolden, CompactLayoutWithAllMarks) {
    PlotHost host;
    CPlotWnd plot;
    CSlideBar bar;
    ASSERT_TRUE(plot.Create({221, 368}, {204, 147}, &host.top, &host.display, 1013));
    ASSERT_TRUE(bar.Create({221, 517}, &host.top, &host.display, {204, 20}));
    // At 31250 / 2048 ≈ 15.26 Hz per bin, UpdateTicks gives ticks every 100 Hz and a label every
    // 10 of them, so grid lines fall 1 kHz, about 65 columns, apart.
    bar.SetScale(2048, 0.0, 31250.0 / 2048);
    plot.SetPassbandMarks(160, 44);
    plot.SetTuneMark(102);
    plot.SetCursorX(70);
    plot.SetNotchMark(130);
    plot.SetNotchVisible(true);
    plot.SetAmRejectMark(150);
    plot.SetAmRejectVisible(true);
    plot.Draw(bar, 15, kColours, kGrid, kTuning, kCursor);
    plot.Blit();
    std::lock_guard hold(plot.PlotLock());
    EXPECT_MATCHES_GOLDEN(plot.DrawingDC().Image(), "compact_all_marks");
}

// A palette from dark blue through green to yellow, 0x00RRGGBB.
std::array<std::uint32_t, 256> Palette() {
    // Green follows the index; blue runs from 96 up to 159 below index 128 and then falls, while
    // red climbs by 2 from 128, ending at 0xFEFF00 for index 255.
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        const std::uint32_t r = i < 128 ? 0 : (i - 128) * 2, g = i, b = i < 128 ? 96 + i / 2 : 255 - i;
        t[i] = (r << 16) | (g << 8) | b;
    }
    return t;
}

TEST(PlotGolden, MainWaterfallWithOverlayAndTimeLabels) {
    constexpr int kW = 820, kH = 249;
    PlotHost host;
    CPlotWnd2 plot;
    CSlideBar3 bar;
    ASSERT_TRUE(plot.Create({0, 0}, {kW, kH}, &host.top, &host.display, 102));
    ASSERT_TRUE(bar.Create({0, kH + 2}, &host.top, &host.display, {kW, 20}));
    const int n = 1024, c = n / 2;
    // At 0.977 kHz per bin the ticks come every 10 kHz with a label every 5, so the labels fall on
    // multiples of 50 kHz across roughly 6699 to 7501 kHz.
    bar.SetScale(7100.0, 0.977, c);
    plot.SetViewCentre(c);
    plot.SetColourTable(Palette());
    MainPlotView v;
    v.waterfall = true;
    v.tuneBin = c + 40;
    v.lowEdgeBin = c + 35;
    v.highEdgeBin = c + 45;
    v.palePen = kPale;
    plot.SetView(v);
    plot.SetNoData(false);
    plot.SetCursorLine(300);
    plot.SetPointerPos({300, 120});
    plot.SetReadout({120, -97.3, 300, 120, -80.0});
    std::vector<Point> trace(static_cast<size_t>(n));
    for (int k = 0; k < 300; ++k) {
        for (int b = 0; b < n; ++b) {
            const int noise = (b * 7 + k * 13 + (b * k) % 29) % 48;
            // A strong carrier within 2 bins of the tuning bin, and a weaker one at bins 299..301
            // present in 25 of every 40 lines, over noise of 0..47.
            const int carrier = std::abs(b - (c + 40)) < 3 ? 160 : std::abs(b - 300) < 2 && k % 40 < 25 ? 120 : 0;
            trace[static_cast<size_t>(b)] = {b, 20 + noise + carrier};
        }
        plot.AddWaterfallLine(c - kW / 2, c + kW / 2, trace);
        if (k == 120) plot.DrawTimeLabels(kPale, plot.TextFont(), "23:59:00");
        if (k == 260) plot.DrawTimeLabels(kPale, plot.TextFont(), "00:00:00");
    }
    plot.Draw(bar, 15, kColours, kGrid, kTuning, kCursor);
    plot.Blit();
    std::lock_guard hold(plot.PlotLock());
    EXPECT_MATCHES_GOLDEN(plot.DrawingDC().Image(), "main_waterfall");
}

}  // namespace
