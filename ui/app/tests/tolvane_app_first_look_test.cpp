// What a user sees of the main display after a start: the waterfall in the default palette,
// and a start at the size the last run stored.
#include "ui/app/tests/app_fixture.h"

#include <QImage>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <set>
#include <string>

#include "platform/gui/testbench/gui_bench.h"
#include "ui/display/tests/synthetic_band.h"
#include "ui/main/span_label.h"

namespace ui::app::testing {
namespace {

// 0 (black) .. 1 (white), as the eye weighs the channels.
double Luminance(QRgb c) { return (0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c)) / 255.0; }

struct FirstLook : AppTest {
    // Settings as a previous run left them: entries one a line.
    void StoreSettings(const std::string& entries) {
        fs::create_directories(home.SettingsFile().parent_path());
        std::ofstream f(home.SettingsFile());
        f << "[v5.0b - V5 alpha version]\n" << entries;
    }
    void StoreSize(int w, int h) {
        StoreSettings("X=30\nY=20\nW=" + std::to_string(w) + "\nH=" + std::to_string(h) + "\n");
    }
    // Spectra from the synthetic band, as the main spectrum worker hands them over.
    static void Feed(CDisplay2& d, SyntheticBand& band, int count) {
        for (int k = 0; k < count; ++k) {
            const auto db = band.Spectrum(k);
            CDisplay2::SpectrumCallback(db.data(), band.n, 125.0, static_cast<CDisplay2View*>(&d));
        }
        platform::gui::bench::Pump();
    }
    static QImage Shown(CDisplay2& d) {
        std::lock_guard hold(d.Plot().PlotLock());
        return d.Plot().DrawingDC().Image().copy();
    }
    // The row of the k-th newest waterfall line: from the bottom up, as the default (RevWF)
    // draws them, or from the top down.
    static int NewestRow(CMainWnd& w, const QImage& shown, int k) {
        return w.Settings().RevWF != 0 ? shown.height() - 1 - k : k;
    }
};

TEST_F(FirstLook, FreshStartWaterfallShowsDarkTexturedNoiseAndBrightCarriers) {
    CTolvaneApp app(Services());
    ASSERT_EQ(app.InitInstance(), 1);
    CMainWnd& w = *app.MainWnd();
    ASSERT_EQ(w.Settings().PaletteIDX, 11);  // the user palette from its stored points
    w.SendCommand(361, platform::gui::kBnClicked);  // "WFall"
    CDisplay2& d = w.MainDisplay();
    ASSERT_EQ(d.DisplayFunction(), 1);
    SyntheticBand band(d.Bins());
    Feed(d, band, 60);
    const QImage shown = Shown(d);
    // Noise (-125 dB) between the carriers: dark, yet of many shades.
    double sum = 0.0;
    int count = 0;
    std::set<QRgb> shades;
    const int noiseFrom = d.BinToX(band.n * 32 / 100), noiseTo = d.BinToX(band.n * 40 / 100);
    for (int k = 1; k < 40; ++k)
        for (int x = noiseFrom; x < noiseTo; ++x) {
            const QRgb c = shown.pixel(x, NewestRow(w, shown, k));
            sum += Luminance(c);
            shades.insert(c);
            ++count;
        }
    EXPECT_LT(sum / count, 0.25) << "noise too bright";
    EXPECT_GT(sum / count, 0.02) << "noise lost in black";
    EXPECT_GE(shades.size(), 12u) << "noise without texture";
    // The carrier 63 dB above the noise: near white.
    const int carrier = d.BinToX(band.n * 30 / 100);
    for (int k = 1; k < 40; ++k) EXPECT_GT(Luminance(shown.pixel(carrier, NewestRow(w, shown, k))), 0.9) << k;
}

TEST_F(FirstLook, StartInTheWaterfallDrawsALineOnlyForEachSpectrum) {
    // A run that ended in the waterfall: the next one starts in it, before any spectrum.
    StoreSettings("DispFnIdx=1\n");
    CTolvaneApp app(Services());
    ASSERT_EQ(app.InitInstance(), 1);
    platform::gui::bench::Pump();
    CMainWnd& w = *app.MainWnd();
    CDisplay2& d = w.MainDisplay();
    ASSERT_EQ(d.DisplayFunction(), 1);
    SyntheticBand band(d.Bins());
    constexpr int kSpectra = 30;
    Feed(d, band, kSpectra);
    const QImage shown = Shown(d);
    // Rows from the newest line (k = 0, under the plot's border) to the oldest: none brighter
    // than the band's noise shows (see above). The frame shows the lines of all spectra but
    // the last, which joins the next frame: k = 1 .. kSpectra - 2 hold the strong carrier near
    // white; from k = kSpectra on, where no spectrum has been, the rows stay black.
    const int noiseFrom = d.BinToX(band.n * 32 / 100), noiseTo = d.BinToX(band.n * 40 / 100);
    const int carrier = d.BinToX(band.n * 30 / 100);
    for (int k = 1; k < shown.height() - 1; ++k) {
        const int y = NewestRow(w, shown, k);
        double sum = 0.0;
        for (int x = noiseFrom; x < noiseTo; ++x) sum += Luminance(shown.pixel(x, y));
        const double noise = sum / (noiseTo - noiseFrom);
        const double peak = Luminance(shown.pixel(carrier, y));
        EXPECT_LT(noise, 0.25) << k;
        if (k <= kSpectra - 2) {
            EXPECT_GT(peak, 0.9) << k;
        } else if (k >= kSpectra) {
            EXPECT_EQ(noise + peak, 0.0) << k;
        }
    }
}

TEST_F(FirstLook, StartAtAStoredSizeShowsTheSpectrumAcrossTheWholeDisplay) {
    struct Case {
        int w, h;
        int bins;  // the smallest power of two of at least 1.25 x (W - 205) and 1024
    };
    const Case cases[] = {{1200, 700, 2048}, {1600, 900, 2048}, {1024, 620, 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        StoreSize(c.w, c.h);
        CTolvaneApp app(Services());
        ASSERT_EQ(app.InitInstance(), 1);
        platform::gui::bench::Pump();
        CMainWnd& w = *app.MainWnd();
        CDisplay2& d = w.MainDisplay();
        // The plot grows with the window (820 x 249 at 1024 x 620).
        const int plotWidth = 820 + c.w - 1024;
        EXPECT_EQ(d.Plot().ClientRect().Width(), plotWidth);
        EXPECT_EQ(d.Plot().ClientRect().Height(), 249 + c.h - 620);
        EXPECT_EQ(d.Bins(), c.bins);
        // The usable bins reach past both edges of the plot: the trace spans it.
        EXPECT_LE(d.BinToX(d.FirstBin()), 0);
        EXPECT_GE(d.BinToX(d.LastBin()), plotWidth - 1);
        // The span label counts every column: the span shown is the bin width times the
        // plot's width (kHz), beside the bin width (Hz).
        const CStatus& s = w.Settings();
        const double binMilliHz = ui::mainwnd::BinWidthMilliHz(s.DdcSamplingRateIdx, s.MainFFTIdx);
        char expected[32];
        std::snprintf(expected, sizeof expected, "%.1f / %.1f", binMilliHz * plotWidth * 1e-6, binMilliHz * 1e-3);
        EXPECT_EQ(w.Label("Span")->Text(), expected);
    }
}

}  // namespace
}  // namespace ui::app::testing
