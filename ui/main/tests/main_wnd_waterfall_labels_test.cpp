// The main window resized by the window system while the waterfall runs with its time labels:
// a resize that changes the FFT size keeps the lines, and each label stays on its line, at
// the left edge.
#include "ui/main/tests/main_wnd_fixture.h"

#include <QImage>

#include <array>
#include <cstdint>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

namespace ui::mainwnd::testing {
namespace {

struct MainWndWaterfallLabels : MainWndTest {
    void Feed(int count) {
        CDisplay2& d = w->MainDisplay();
        const std::vector<double> db(static_cast<size_t>(d.Bins()), -125.0);
        for (int k = 0; k < count; ++k)
            CDisplay2::SpectrumCallback(db.data(), d.Bins(), 125.0, static_cast<CDisplay2View*>(&d));
        platform::gui::bench::Pump();
    }
    QImage Shown() {
        std::lock_guard hold(w->MainDisplay().Plot().PlotLock());
        return w->MainDisplay().Plot().DrawingDC().Image().copy();
    }
    // The label's pixels (white text, pale tick) by the age of their line (lines since the
    // newest shown) and column.
    struct Dot {
        int age, x;
        bool operator<(const Dot& o) const { return std::tie(age, x) < std::tie(o.age, o.x); }
        bool operator==(const Dot& o) const = default;
    };
    std::set<Dot> LabelDots(const QImage& shown) {
        std::set<Dot> dots;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb c = shown.pixel(x, y) & 0xFFFFFFu;
                if (c == 0xFFFFFFu || c == 0xE8FFE8u)
                    dots.insert({s.RevWF != 0 ? shown.height() - 1 - y : y, x});
            }
        return dots;
    }
};

TEST_F(MainWndWaterfallLabels, StayOnTheirLinesAtTheLeftWhenAResizeChangesTheFftSize) {
    w->SetLayoutReady(true);  // as the end of the start-up does
    // The noise dark grey: nothing of the lines is white or pale.
    std::array<std::uint32_t, 256> grey{};
    grey.fill(0x404040u);
    w->MainDisplay().SetPalette(grey);
    for (const int revWF : {1, 0}) {
        SCOPED_TRACE(revWF);
        ResizeTo(kBaseWidth, kBaseHeight);
        s.MainFFTIdx = 8;
        w->MainDisplay().Reconfigure();
        s.RevWF = revWF;
        s.ShowdBs = 1;
        w->SetDisplayFunction(0, false);
        w->SendCommand(361, platform::gui::kBnClicked);  // "WFall"
        CDisplay2& d = w->MainDisplay();
        ASSERT_EQ(d.DisplayFunction(), 1);
        ASSERT_EQ(d.Bins(), 1024);
        Feed(20);
        // A label on the newest line, at a multiple of the interval.
        const int interval = d.TimeLabelInterval();
        d.UpdateTimeLabelsAt(1765627200 / interval * interval);
        Feed(30);
        const std::set<Dot> before = LabelDots(Shown());
        ASSERT_FALSE(before.empty());
        ASSERT_LT(before.rbegin()->x, 100) << "at the left";

        // 1.25 x (1324 - 205) asks for 2048 bins: each half as wide, the span one step in.
        ResizeTo(1324, 770);
        ASSERT_EQ(d.Bins(), 2048);
        Feed(1);
        // A frame shows the ring before the line it adds: one line more since.
        std::set<Dot> moved;
        for (const Dot& dot : before) moved.insert({dot.age + 1, dot.x});
        EXPECT_EQ(LabelDots(Shown()), moved);
    }
}

}  // namespace
}  // namespace ui::mainwnd::testing
