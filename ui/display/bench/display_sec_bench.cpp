// One spectrum through the passband display, from the queue's callback to the finished
// bitmap, against the same scene drawn with QPainter straight into a QImage: background,
// passband band, grid, border, tuning, cursor, notch and AM-rejection lines, the live trace
// over the usable bins, the bandwidth text and "AMRej". Both sides turn levels into rows the
// same way. Plot 204 x 147, 256 bins.
#include "engine/control/tests/fake_dsp.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPolygon>

#include <cstdlib>
#include <vector>

#include "platform/gui/gui_font.h"
#include "platform/gui/gui_system.h"
#include "platform/gui/wnd.h"
#include "ui/display/display_sec.h"
#include "ui/display/level_scale.h"
#include "ui/display/tests/synthetic_band.h"

namespace {

using namespace platform::gui;

// kN is the passband display's own bin count, so both sides draw the same number of bins.
constexpr int kW = 204, kH = 147, kN = CDisplaySec::kBins, kSpectra = 16;

// Creates the QApplication once on Qt's offscreen platform. argc and argv stay static because it
// keeps them for its lifetime.
void EnsureApplication() {
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "ui_display_bench";
        static char* argv[] = {name, nullptr};
        auto* a = new QApplication(argc, argv);
        InitGuiLayer();
        return a;
    }();
    (void)app;
}

// This owner does nothing, so the display's requests to it change nothing.
struct NullOwner : DisplayOwner {
    void WheelTune(int, unsigned) override {}
    void SetFrequencyOffset(int) override {}
    void SetCenterFrequencyKhz(double) override {}
    void SetCenterFrequency(int, bool) override {}
    bool IsFileModeActive() override { return false; }
    bool IsRetuning() override { return false; }
    void SetAmSplatterRejection(int) override {}
    void RestartFadeIn() override {}
};

std::vector<std::vector<double>> Spectra() {
    SyntheticBand band(kN);
    std::vector<std::vector<double>> s;
    for (int k = 0; k < kSpectra; ++k) s.push_back(band.Spectrum(k));
    return s;
}

void BM_PassbandOurs(benchmark::State& state) {
    EnsureApplication();
    Wnd host;
    host.Create(nullptr, {0, 0, kW + 20, kH + 40}, 0, "bench", WndStyle::kTopLevel);
    CStatus status;
    status.RefLevel = -30;
    CFakeTolvaneDsp dsp(&status);
    NullOwner owner;
    CDisplaySec d;
    d.Create(&status, {0, 0}, {0, 0, 0, 0}, {kW, kH}, &host, &owner, 1013);
    d.SetDsp(&dsp);
    // Sets up the scene the QPainter side copies: a bandwidth the peer draws as "2.40 kHz", AM
    // rejection on, lines placed by double-clicks at columns 150 and 40, and the cursor at 120.
    d.SetBandwidthText(2400.0);
    d.SetAmRejection(1);
    d.OnPlotDoubleClick(kMkControl, 150, 50);
    d.OnPlotDoubleClick(kMkShift, 40, 50);
    d.Plot().SetCursorX(120);
    const auto spectra = Spectra();
    int k = 0;
    for (auto _ : state) {
        const auto& s = spectra[static_cast<size_t>(k++ % kSpectra)];
        // Each iteration calls the callback the display hands out, with the display as its view.
        // Timing runs from the queue's entry point to the finished bitmap.
        d.GetSpectrumCallback()(s.data(), kN, 62.5, static_cast<CDisplaySecView*>(&d));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PassbandQPainter(benchmark::State& state) {
    EnsureApplication();
    QImage frame(kW, kH, QImage::Format_RGB32);
    QFont font = GuiFont::CreatePoint(68, "Verdana").Font();
    font.setStyleStrategy(QFont::NoAntialias);
    const auto spectra = Spectra();
    std::vector<int> rows(kN);
    QPolygon trace;
    // The trace covers the middle 80% of bins, which is bins 25 to 230 for 256 bins. low..high is
    // the fixed column span of the passband band.
    const int first = kN / 10, last = kN * 9 / 10;
    const int low = 23, high = 180;
    int k = 0;
    for (auto _ : state) {
        const auto& s = spectra[static_cast<size_t>(k++ % kSpectra)];
        // Levels become rows with calibration -4 and reference -30, the RefLevel the display side
        // is given.
        for (int i = 0; i < kN; ++i) rows[static_cast<size_t>(i)] = display::LevelToRow(s[static_cast<size_t>(i)], -4.0, kH, -30, 0);
        QPainter p(&frame);
        p.fillRect(0, 0, kW, kH, Qt::black);
        p.fillRect(low, 0, high - low, kH, QColor(0x45, 0x45, 0x36));
        p.setPen(QColor(0x20, 0x20, 0x20));
        for (int x = 25; x < kW; x += 25) p.drawLine(x, 0, x, kH - 1);
        // Draws only the inner grid rows, because the border is drawn as a rectangle next.
        for (int i = 1; i < display::kDivisions; ++i) p.drawLine(0, kH * i / display::kDivisions, kW - 1, kH * i / display::kDivisions);
        p.drawRect(0, 0, kW - 1, kH - 1);
        p.setPen(QColor(0xFF, 0x80, 0x00));
        p.drawLine(kW / 2, 0, kW / 2, kH - 1);
        // Columns 150, 120 and 40 match the double-click and cursor positions set on the display
        // side.
        p.drawLine(150, 0, 150, kH - 1);
        p.setPen(QColor(0xFF, 0x00, 0x00));
        p.drawLine(120, 0, 120, kH - 1);
        p.drawLine(40, 0, 40, kH - 1);
        trace.resize(last - first + 1);
        // Bin kN / 2 lands on column kW / 2. For example, bin 25 falls at x = 102 - 128 + 25 = -1,
        // one column left of the plot.
        for (int b = first; b <= last; ++b) trace[b - first] = QPoint(kW / 2 + b - kN / 2, rows[static_cast<size_t>(b)]);
        p.setPen(QColor(0xE8, 0xFF, 0xE8));
        p.drawPolyline(trace);
        p.setFont(font);
        p.setPen(QColor(0xF5, 0xCB, 0x38));
        p.drawText(QRect(5, 2, kW - 10, 20), Qt::AlignLeft | Qt::AlignTop, "2.40 kHz");
        p.drawText(QRect(5, 2, kW - 10, 20), Qt::AlignRight | Qt::AlignTop, "AMRej");
        // Marks the frame's pixels as used so that the drawing counts as observable work.
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_PassbandOurs);
BENCHMARK(BM_PassbandQPainter);

}  // namespace
