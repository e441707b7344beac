// One waterfall frame of the main plot (a new line, then Draw with the passband overlay,
// tuning and cursor lines and the pointer readout) against its floor on the same sizes: the
// ring's rows copied into the frame with two memcpy plus one row looked up through the
// colour table. Sizes: the main plot at start-up (820 x 249) and the largest the window allows
// (about 2350 x 1070).
#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gui/gui_system.h"
#include "platform/gui/wnd.h"
#include "ui/plot/plot_display.h"
#include "ui/plot/plot_wnd2.h"
#include "ui/plot/slide_bar.h"

namespace {

using namespace platform::gui;

void EnsureApplication() {
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "ui_plot_bench";
        static char* argv[] = {name, nullptr};
        auto* a = new QApplication(argc, argv);
        InitGuiLayer();
        return a;
    }();
    (void)app;
}

class NullDisplay : public PlotDisplay2 {
public:
    void OnPlotDragStart(unsigned, int, int) override {}
    void OnPlotLButtonUp(unsigned, int, int) override {}
    void OnPlotDoubleClick(unsigned, int, int) override {}
    void OnPlotMouseMove(unsigned, int, int) override {}
    void OnPlotRButtonDown(unsigned, int, int) override {}
    void OnPlotRButtonUp(unsigned, int, int) override {}
    void SetPlotPainted(int) override {}
    void OnSlideBegin(int) override {}
    void OnSlideMove(int, unsigned) override {}
    void OnSlideEnd() override {}
};

std::array<std::uint32_t, 256> Palette() {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) t[i] = (i << 16) | ((255 - i) << 8) | (i / 2);
    return t;
}

// Colour indices of one spectrum, N bins (some outside 0..255, as the display hands them).
std::vector<Point> Trace(int n) {
    std::vector<Point> trace(static_cast<size_t>(n));
    for (int b = 0; b < n; ++b) trace[static_cast<size_t>(b)] = {b, (b * 37) % 300 - 20};
    return trace;
}

void BM_WaterfallFrame(benchmark::State& state) {
    EnsureApplication();
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const bool readout = state.range(2) != 0;
    const int n = 4096, c = n / 2;
    Wnd host;
    host.Create(nullptr, {0, 0, w, h + 22}, 0, "bench", WndStyle::kTopLevel);
    NullDisplay display;
    CPlotWnd2 plot;
    CSlideBar3 bar;
    plot.Create({0, 0}, {w, h}, &host, &display, 102);
    bar.Create({0, h + 2}, &host, &display, {w, 20});
    bar.SetScale(7100.0, 0.977, c);
    plot.SetViewCentre(c);
    plot.SetColourTable(Palette());
    MainPlotView v;
    v.waterfall = true;
    v.tuneBin = c + 50;
    v.lowEdgeBin = c;
    v.highEdgeBin = c + 100;  // a 100-pixel passband overlay
    plot.SetView(v);
    plot.SetNoData(false);
    plot.SetCursorLine(w / 3);
    plot.SetPointerPos(readout ? Point{w / 3, h / 2} : Point{-1, -1});
    plot.SetReadout({h / 2, -97.3, w / 3, h / 2, -80.0});
    const std::vector<Point> trace = Trace(n);
    const ColorRef colours[] = {0};
    for (auto _ : state) {
        plot.AddWaterfallLine(c - w / 2, c + w / 2, trace);
        plot.Draw(bar, 15, colours, Pen{false, 0x202020}, Pen{false, 0x0080FF}, Pen{false, 0x0000FF});
        plot.Blit();
        std::lock_guard hold(plot.PlotLock());
        benchmark::DoNotOptimize(plot.DrawingDC().Image().constBits());
    }
    state.SetItemsProcessed(state.iterations() * w * h);
}

void BM_WaterfallFloor(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const int n = 4096, c = n / 2;
    std::vector<std::uint32_t> ring(static_cast<size_t>(w) * h), frame(ring.size());
    const auto table = Palette();
    const std::vector<Point> trace = Trace(n);
    const size_t rowBytes = static_cast<size_t>(w) * 4;
    int row = 0;
    for (auto _ : state) {
        row = row == 0 ? h - 1 : row - 1;
        std::uint32_t* line = ring.data() + static_cast<size_t>(row) * w;
        for (int i = 0; i < w; ++i) line[i] = table[static_cast<size_t>(std::clamp(trace[static_cast<size_t>(c - w / 2 + i)].y, 0, 255))];
        std::memcpy(frame.data(), line, rowBytes * static_cast<size_t>(h - row));
        std::memcpy(frame.data() + static_cast<size_t>(h - row) * w, ring.data(), rowBytes * static_cast<size_t>(row));
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetItemsProcessed(state.iterations() * w * h);
}

// The third argument 0 leaves the pointer readout (two lines of text) out, to show its share.
BENCHMARK(BM_WaterfallFrame)
    ->Args({820, 249, 1})
    ->Args({2350, 1070, 1})
    ->Args({820, 249, 0})
    ->Args({2350, 1070, 0})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WaterfallFloor)->Args({820, 249})->Args({2350, 1070})->Unit(benchmark::kMicrosecond);

}  // namespace
