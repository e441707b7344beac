// The main window resized by the window system while the waterfall runs: the lines drawn so
// far stay, each at its frequencies.
#include "ui/main/tests/main_wnd_fixture.h"

#include <QImage>

#include <array>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "ui/display/tests/synthetic_band.h"

namespace ui::mainwnd::testing {
namespace {

struct MainWndResize : MainWndTest {
    // Noise at -125 dB with a carrier 65 dB above it, three bins wide, at fKHz.
    std::vector<double> CarrierAt(double fKHz) {
        CDisplay2& d = w->MainDisplay();
        SyntheticBand band(d.Bins());  // for its random numbers
        std::vector<double> db(static_cast<size_t>(d.Bins()));
        for (double& v : db) v = -125.0 + 10.0 * std::log10(-std::log(band.Uniform()));
        const int b = d.FreqToPixel(fKHz);
        for (int i = b - 1; i <= b + 1; ++i) db.at(static_cast<size_t>(i)) = -60.0;
        return db;
    }
    void Feed(const std::vector<double>& db, int count) {
        for (int k = 0; k < count; ++k)
            CDisplay2::SpectrumCallback(db.data(), static_cast<int>(db.size()), 125.0,
                                        static_cast<CDisplay2View*>(&w->MainDisplay()));
        platform::gui::bench::Pump();
    }
    QImage Shown() {
        std::lock_guard hold(w->MainDisplay().Plot().PlotLock());
        return w->MainDisplay().Plot().DrawingDC().Image().copy();
    }
    // The middle column of the white run (the carrier) between columns from and to of a row.
    static double WhiteRun(const QImage& image, int row, int from, int to) {
        int first = -1, last = -1;
        for (int x = from; x < to; ++x)
            if ((image.pixel(x, row) & 0xFFFFFFu) == 0xFFFFFFu) {
                if (first < 0) first = x;
                last = x;
            }
        EXPECT_GE(first, 0);
        EXPECT_LE(last - first, 6);  // three bins, at most twice as wide
        return (first + last) / 2.0;
    }
    // The row of the k-th newest line: from the bottom up with RevWF (the default), else down.
    int NewestRow(const QImage& shown, int k) { return s.RevWF != 0 ? shown.height() - 1 - k : k; }
};

TEST_F(MainWndResize, WaterfallKeepsItsLinesAtTheirFrequencies) {
    struct Case {
        const char* what;
        int revWF;
        int cx, cy;
        int bins;  // after the resize
    };
    const Case cases[] = {
        // 1.25 x (1324 - 205) asks for 2048 bins: each half as wide, the span one step in.
        {"wider and higher", 1, 1324, 770, 2048},
        {"wider and higher, newest at the top", 0, 1324, 770, 2048},
        {"higher only", 1, 1024, 700, 1024},
    };
    w->SetLayoutReady(true);  // as the end of the start-up does
    // Two tones: the noise (about level 35 at these settings) dark grey, the carrier (255)
    // white; a row never drawn stays black.
    std::array<std::uint32_t, 256> tones{};
    for (size_t i = 0; i < tones.size(); ++i) tones[i] = i < 128 ? 0x404040u : 0xFFFFFFu;
    w->MainDisplay().SetPalette(tones);
    w->MainDisplay().SetBrightness(104);
    w->MainDisplay().SetContrast(86);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResizeTo(kBaseWidth, kBaseHeight);
        s.MainFFTIdx = 8;
        w->MainDisplay().Reconfigure();
        s.RevWF = c.revWF;
        w->SetDisplayFunction(0, false);
        w->SendCommand(361, platform::gui::kBnClicked);  // "WFall"
        CDisplay2& d = w->MainDisplay();
        ASSERT_EQ(d.DisplayFunction(), 1);
        ASSERT_EQ(d.Bins(), 1024);
        const double stepBefore = d.Step();
        // A carrier at the frequency shown in column 205, for 60 lines.
        const double carrierKHz = d.PixelToFreq(d.XToBin(205));
        Feed(CarrierAt(carrierKHz), 60);
        ResizeTo(c.cx, c.cy);
        ASSERT_EQ(d.Bins(), c.bins);
        EXPECT_DOUBLE_EQ(d.Step(), stepBefore * 1024 / c.bins);
        Feed(CarrierAt(carrierKHz), 1);
        const QImage shown = Shown();
        ASSERT_EQ(shown.width(), 820 + c.cx - kBaseWidth);
        ASSERT_EQ(shown.height(), 249 + c.cy - kBaseHeight);
        // The 60 lines kept show the carrier in one column, where its frequency now lies, as
        // the new line will; the new rows beyond them are black. (A frame shows the ring
        // before the line it adds: its newest line is the last from before the resize.)
        const int column = d.BinToX(d.FreqToPixel(carrierKHz));
        for (int k = 0; k < 60; ++k) {
            const int y = NewestRow(shown, k);
            EXPECT_NEAR(WhiteRun(shown, y, column - 100, column + 100), column, 1) << k;
        }
        for (int k = 60; k < shown.height() - 1; ++k)
            ASSERT_EQ(qGray(shown.pixel(column, NewestRow(shown, k))), 0) << k;
    }
}

}  // namespace
}  // namespace ui::mainwnd::testing
