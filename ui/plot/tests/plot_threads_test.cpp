#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gui/testbench/gui_bench.h"
#include "ui/plot/plot_wnd2.h"
#include "ui/plot/slide_bar.h"
#include "ui/plot/tests/plot_fixture.h"

namespace {

using namespace platform::gui;
namespace bench = platform::gui::bench;

constexpr int kFrames = 10000;
constexpr int kGenerousMs = 120000;

// A 96 x 40 waterfall plot over a 7100 kHz bar, as the main display sets them up.
void MakeWaterfallPlot(PlotHost& host, CPlotWnd2& plot, CSlideBar3& bar) {
    bench::Activate(host.top);
    ASSERT_TRUE(plot.Create({0, 0}, {96, 40}, &host.top, &host.display, 102));
    ASSERT_TRUE(bar.Create({0, 42}, &host.top, &host.display, {96, 20}));
    bar.SetScale(7100.0, 0.977, 512);
    plot.SetViewCentre(512);
    plot.SetColourTable(GreyTable());
    MainPlotView v;
    v.waterfall = true;
    v.lowEdgeBin = 500;
    v.highEdgeBin = 520;
    v.tuneBin = 510;
    plot.SetView(v);
    plot.SetNoData(false);
}

// The spectrum worker makes waterfall frames as the main display does: a new line, then the
// frame drawn into the back bitmap without the plot's lock, then the swap; while the GUI
// thread paints, resizes the plot, moves the pointer and the marks, labels the waterfall and
// rescales the bar. Frames are made, and the plot resized, one at a time (the display's frame
// lock); nothing else keeps the two threads apart.
TEST(PlotThreads, WorkerSwapsFramesWhileTheGuiThreadPaintsAndResizes) {
    PlotHost host;
    CPlotWnd2 plot;
    CSlideBar3 bar;
    ASSERT_NO_FATAL_FAILURE(MakeWaterfallPlot(host, plot, bar));

    // The program paints its windows' text on the GUI thread before any spectrum arrives;
    // do the same, so the text shaper's one-time set-up (in a library the sanitizer does not
    // see into) happens before the worker starts.
    bar.PaintNow();
    plot.DrawTimeLabels(plot_pens::kPale, plot.TextFont(), "00:00:00");
    plot.ClearWaterfall();

    std::mutex frameLock;
    std::atomic<int> drawn{0};
    std::thread worker([&] {
        std::vector<Point> trace(1024);
        const ColorRef colours[] = {0};
        for (int k = 0; k < kFrames; ++k) {
            for (int b = 0; b < 1024; ++b) trace[static_cast<size_t>(b)] = {b, (b + k) % 300};
            {
                std::lock_guard frame(frameLock);
                const int w = plot.PlotSize().cx;
                plot.Draw(bar, 15, colours, plot_pens::kGrid, plot_pens::kTuning, plot_pens::kCursor);
                // The display's marks over the waterfall.
                plot.FrameDC().FillRect({k % w, 2, k % w + 3, 6}, 0x30C0F0);
                plot.MarkOverWaterfall({k % w, 2, k % w + 3, 6});
                plot.AddWaterfallLine(512 - w / 2, 512 + w / 2, trace);
                plot.Blit();
            }
            ++drawn;
        }
    });
    int step = 0;
    const bool done = bench::PumpUntil(
        [&] {
            ++step;
            if (step % 7 == 0) {
                std::lock_guard frame(frameLock);
                plot.Resize(step % 3 * 8, step % 5 * 4);
            }
            if (step % 5 == 0) bench::Move(plot, {step % 90, step % 40});
            if (step % 11 == 0) bar.SetScale(7100.0 + step, 0.977, 512);
            if (step % 13 == 0) plot.DrawTimeLabels(plot_pens::kPale, plot.TextFont(), "12:00:00");
            if (step % 17 == 0) plot.SetPassbandHighlight(step % 34 == 0);
            if (step % 19 == 0) plot.SetCursorLine(step % 96);
            plot.UpdateNow();
            return drawn.load() == kFrames;
        },
        kGenerousMs);
    worker.join();
    ASSERT_TRUE(done);
    bench::Pump();
    plot.UpdateNow();
    EXPECT_EQ(plot.FramesFinished(), static_cast<std::uint64_t>(kFrames));
    EXPECT_GT(plot.FramesPainted(), 0u);
    EXPECT_EQ(host.display.painted.load(), static_cast<int>(plot.FramesPainted()));
}

// Every paint shows one whole frame: the worker makes frames of one colour each (its own
// number), and no paint shows two.
TEST(PlotThreads, EveryPaintShowsOneWholeFrame) {
    PlotHost host;
    CPlotWnd2 plot;
    CSlideBar3 bar;
    ASSERT_NO_FATAL_FAILURE(MakeWaterfallPlot(host, plot, bar));
    MainPlotView v = plot.View();
    v.waterfall = false;
    plot.SetView(v);
    std::atomic<int> made{0};
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        const ColorRef colours[] = {0};
        for (int k = 1; !stop.load() && k < 200000; ++k) {
            plot.Draw(bar, 15, colours, plot_pens::kGrid, plot_pens::kTuning, plot_pens::kCursor);
            plot.FrameDC().FillRect({0, 0, 96, 40}, static_cast<ColorRef>(k));
            plot.Blit();
            ++made;
        }
    });
    int paints = 0;
    bench::PumpUntil(
        [&] {
            const QImage shown = plot.Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QRgb first = shown.pixel(0, 0);
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    if (shown.pixel(x, y) != first) {
                        ADD_FAILURE() << "a torn frame at " << x << "," << y;
                        return true;
                    }
            return ++paints >= 200 && made.load() > 200;
        },
        kGenerousMs);
    stop = true;
    worker.join();
    EXPECT_GE(paints, 200);
}

// A paint puts the finished frame itself on the screen: what the window shows is the drawing
// bitmap pixel for pixel, at the size it was made and after the plot grew.
TEST(PlotThreads, TheWindowShowsTheFinishedFrame) {
    PlotHost host;
    CPlotWnd2 plot;
    CSlideBar3 bar;
    ASSERT_NO_FATAL_FAILURE(MakeWaterfallPlot(host, plot, bar));
    plot.SetCursorLine(30);
    std::vector<Point> trace(1024);
    for (int b = 0; b < 1024; ++b) trace[static_cast<size_t>(b)] = {b, (b * 37) % 300};
    const ColorRef colours[] = {0};
    for (const Size grow : {Size{0, 0}, Size{24, 10}}) {
        plot.Resize(grow.cx, grow.cy);
        for (int k = 0; k < 5; ++k) {
            std::lock_guard hold(plot.PlotLock());
            const int w = plot.PlotSize().cx;
            plot.AddWaterfallLine(512 - w / 2, 512 + w / 2, trace);
            plot.Draw(bar, 15, colours, plot_pens::kGrid, plot_pens::kTuning, plot_pens::kCursor);
            plot.Blit();
        }
        bench::Pump();
        const QImage shown = plot.Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        std::lock_guard hold(plot.PlotLock());
        EXPECT_EQ(shown, plot.DrawingDC().Image()) << grow.cx;
    }
}

}  // namespace
