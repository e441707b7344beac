// Dragging the user palette's points while the spectrum worker adds waterfall lines with it.
#include <gtest/gtest.h>

#include <QImage>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/control/status.h"
#include "platform/gui/testbench/gui_bench.h"
#include "ui/palette/color_picker.h"
#include "ui/palette/palette_owner.h"
#include "ui/palette/user_palette.h"
#include "ui/plot/plot_display.h"
#include "ui/plot/plot_wnd2.h"

namespace ui::palette {
namespace {

using platform::gui::Point;
namespace bench = platform::gui::bench;

constexpr int kSteps = 400;  // drag steps, each a new user palette
constexpr int kGenerousMs = 120000;

class QuietDisplay : public PlotDisplay2 {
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

// The main window's part: while the user palette is shown, each new one goes to the waterfall.
class WaterfallOwner : public PaletteOwner {
public:
    WaterfallOwner(WaterfallPalettes& p, CPlotWnd2& plot) : palettes_(p), plot_(plot) {}
    void SetPalette(int) override {}
    void UserPaletteChanged() override {
        std::lock_guard hold(plot_.PlotLock());
        plot_.SetColourTable(palettes_.Table(kUserPalette));
    }

private:
    WaterfallPalettes& palettes_;
    CPlotWnd2& plot_;
};

// Every waterfall line is drawn with one whole palette: the one the picker opened with or one
// of the two it is dragged between, never a mixture.
TEST(PaletteThreads, DragsNeverTearTheWaterfallsPalette) {
    platform::gui::Wnd host;
    ASSERT_TRUE(
        host.Create(nullptr, {0, 0, 300, 90}, 0, "host", platform::gui::WndStyle::kTopLevel));
    QuietDisplay display;
    CPlotWnd2 plot;
    ASSERT_TRUE(plot.Create({0, 0}, {240, 60}, &host, &display, 102));
    MainPlotView view;
    view.waterfall = true;
    plot.SetView(view);

    WaterfallPalettes palettes;
    WaterfallOwner owner(palettes, plot);
    CColorPicker picker(palettes, owner);
    picker.SetPaletteLock(&plot.PlotLock());
    CStatus settings;
    settings.PalUserX1 = 5;
    settings.PalUserY1 = 230;
    settings.PalUserX2 = 20;
    settings.PalUserY2 = 60;
    ASSERT_EQ(picker.Open(nullptr, &settings), 1);
    picker.ShowDialog();
    bench::Pump();

    const Point start{20, 60}, a{200, 100}, b{270, 30};  // all inside the field
    std::vector<PaletteTable> allowed(3);
    ComputeUserPalette({5, 230}, start, CColorPicker::kFieldWidth, CColorPicker::kFieldHeight,
                       allowed[0]);
    ComputeUserPalette({5, 230}, a, CColorPicker::kFieldWidth, CColorPicker::kFieldHeight,
                       allowed[1]);
    ComputeUserPalette({5, 230}, b, CColorPicker::kFieldWidth, CColorPicker::kFieldHeight,
                       allowed[2]);

    std::atomic<int> drawn{0};
    std::atomic<int> torn{0};
    std::atomic<int> dragged{0};  // lines drawn with a palette from a drag
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        std::vector<Point> trace(256);
        for (int i = 0; i < 256; ++i) trace[static_cast<size_t>(i)] = {i, (i * 7) % 256};
        while (!stop.load()) {
            {
                std::lock_guard hold(plot.PlotLock());
                plot.AddWaterfallLine(0, 239, trace);
                const QImage& ring = plot.RingDC().Image();
                const int row = plot.WaterfallRow();
                int match = -1;
                for (size_t k = 0; k < allowed.size() && match < 0; ++k) {
                    bool same = true;
                    for (int x = 0; x < 240 && same; ++x)
                        same = (ring.pixel(x, row) & 0xFFFFFFu) ==
                               allowed[k][static_cast<size_t>((x * 7) % 256)];
                    if (same) match = static_cast<int>(k);
                }
                if (match < 0) ++torn;
                if (match > 0) ++dragged;
            }
            ++drawn;
        }
    });
    // A fixed number of drag steps, and lines drawn after the last one too.
    platform::gui::Wnd& field = *picker.Area(CColorPicker::kField);
    bench::Press(field, bench::Button::kLeft, start);
    int step = 0;
    int drawnAtLastStep = 0;
    const bool done = bench::PumpUntil(
        [&] {
            if (step < kSteps) {
                bench::Move(field, ++step % 2 ? a : b, platform::gui::kMkLButton);
                drawnAtLastStep = drawn.load();
            }
            return step == kSteps && drawn.load() > drawnAtLastStep + 100;
        },
        kGenerousMs);
    stop = true;
    worker.join();
    bench::Release(field, bench::Button::kLeft, b);
    ASSERT_TRUE(done);
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(dragged.load(), 100);
}

}  // namespace
}  // namespace ui::palette
