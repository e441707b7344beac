// One spectrum through the main display, from OnSpectrum to the finished bitmap, against the
// same scene drawn with QPainter straight into a QImage. Both sides do the same arithmetic
// (peak hold, levels to rows or noise floor and colours, marker and pointer measurements);
// they differ in how they draw. Scenes: spectrum mode with the live and the peak-hold trace,
// eight markers with readouts, grid with level labels, cursor line and pointer readout; and
// waterfall mode with the same markers and readout. Sizes: the plot at start-up (820 x 249)
// and the largest the window allows (about 2350 x 1070).
#include "engine/control/tests/fake_dsp.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/gui/gui_font.h"
#include "platform/gui/gui_system.h"
#include "platform/gui/wnd.h"
#include "ui/display/display2.h"
#include "ui/display/level_scale.h"
#include "ui/display/marker_list.h"
#include "ui/display/noise_floor.h"
#include "ui/display/tests/synthetic_band.h"

namespace {

using namespace platform::gui;

// Creates the QApplication once, on the first call, on Qt's offscreen platform, so the benchmarks
// need no display. argc and argv are static because QApplication keeps referring to them while it
// lives. InitGuiLayer runs only after the application exists.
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

// Every owner callback does nothing, so requests the display makes of its owner change nothing
// while it is timed.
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

std::array<std::uint32_t, 256> Palette() {
    std::array<std::uint32_t, 256> t{};
    // Entry i packs red i, green 255 - i and blue i / 2 as 0x00RRGGBB. For example, i = 200 gives
    // 0xC83764. The waterfall peer ORs in an opaque alpha byte.
    for (std::uint32_t i = 0; i < 256; ++i) t[i] = (i << 16) | ((255 - i) << 8) | (i / 2);
    return t;
}

constexpr int kSpectra = 16;

// Builds the sixteen spectra before timing starts, so band synthesis stays out of the measured
// loop. The loops cycle through them so that peak hold and the noise floor see changing input.
std::vector<std::vector<double>> Spectra(int n) {
    SyntheticBand band(n);
    std::vector<std::vector<double>> s;
    for (int k = 0; k < kSpectra; ++k) s.push_back(band.Spectrum(k));
    return s;
}

enum Mode { kSpectrum = 0, kWaterfall = 1 };

// The arguments are plot width, height and Mode. The display sits on a top-level host window and
// is fed a fake DSP. Its bin count n comes from the display after ChooseFFTSizes has picked sizes
// for the width.
void BM_Display(benchmark::State& state) {
    EnsureApplication();
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const bool waterfall = state.range(2) == kWaterfall;
    Wnd host;
    host.Create(nullptr, {0, 0, w, h + 23}, 0, "bench", WndStyle::kTopLevel);
    CStatus status;
    status.ChooseFFTSizes(w);
    status.MainFFTIdx = status.MainWidthIdx;
    status.MainFFTPhasesIdx = 0;
    status.RefLevel = -30;
    status.CenterFreq = 7100000;
    CFakeTolvaneDsp dsp(&status);
    NullOwner owner;
    CDisplay2 d;
    d.Create(&status, {0, 0}, {0, 0, 0, 0}, {w, h}, &host, &owner, 102);
    d.SetPalette(Palette());
    d.SetDsp(&dsp);
    const int n = d.Bins();
    // Places markers at every tenth of the width, starting at w / 10. These are the same columns
    // PainterScene adds.
    for (int i = 0; i < MarkerList::kMaxMarkers; ++i) d.AddMarker(w * (i + 1) / 10);
    d.SetMaxHold(!waterfall);
    if (waterfall) d.SetDisplayFunction(1);
    d.Plot().SetPointerPos({w / 3, h / 2});
    d.Plot().SetCursorLine(w / 3);
    const auto spectra = Spectra(n);
    int k = 0;
    for (auto _ : state) {
        const auto& s = spectra[static_cast<size_t>(k++ % kSpectra)];
        // Each iteration hands one spectrum to the static callback, passing the display as its
        // view pointer. The timed work therefore runs from that entry point to the finished
        // bitmap.
        CDisplay2::SpectrumCallback(s.data(), n, 125.0, static_cast<CDisplay2View*>(&d));
    }
    state.SetItemsProcessed(state.iterations());
    // kIsRate divides the iteration count by the elapsed time, so this counter reads as frames per
    // second.
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The same frame with QPainter.
class PainterScene {
public:
    // The fonts lose antialiasing. The value vectors start at -500, so the first max of peak hold
    // takes the first spectrum's levels. The ring image starts black.
    PainterScene(int w, int h, int n, bool waterfall)
        : w_(w), h_(h), n_(n), waterfall_(waterfall), frame_(w, h, QImage::Format_RGB32),
          ring_(w, h, QImage::Format_RGB32), palette_(Palette()),
          labelFont_(GuiFont::Create(11, 0, 500, "verdana").Font()),
          textFont_(GuiFont::CreatePoint(68, "Verdana").Font()) {
        labelFont_.setStyleStrategy(QFont::NoAntialias);
        textFont_.setStyleStrategy(QFont::NoAntialias);
        for (auto& v : values_) v.assign(static_cast<size_t>(n), -500.0);
        for (auto& r : rows_) r.assign(static_cast<size_t>(n), 500);
        ring_.fill(Qt::black);
        for (int i = 0; i < MarkerList::kMaxMarkers; ++i) markers_.Add(w * (i + 1) / 10);
    }

    // Computes levels and measurements, then paints one whole frame into frame_: background or
    // waterfall, then the border and the red cursor line at w / 3, then the markers and readout on
    // top.
    void Frame(const std::vector<double>& s) {
        Compute(s);
        QPainter p(&frame_);
        if (waterfall_) DrawWaterfall(p);
        else DrawSpectrum(p);
        p.setPen(QColor(0x20, 0x20, 0x20));
        p.drawRect(0, 0, w_ - 1, h_ - 1);
        p.setPen(QColor(0xFF, 0, 0));
        p.drawLine(w_ / 3, 0, w_ / 3, h_ - 1);
        DrawMarkersAndReadout(p);
    }

private:
    // Maps the centre column to the centre bin, one bin per column. For example, with w = 820 and
    // n = 1024, column 0 is bin 102 and column 819 is bin 921.
    int XToBin(int x) const { return n_ / 2 + x - w_ / 2; }

    void Compute(const std::vector<double>& s) {
        const double calibration = -4.0;
        // In waterfall mode, the noise floor r is estimated over bins n / 10 to 9n / 10 inclusive.
        // Each bin becomes the palette index 20 + 2 * (level - r), so a bin 10 above the floor
        // gives 40. DrawWaterfall clamps the index to 0..255.
        if (waterfall_) {
            values_[0] = s;
            NoiseFloorHistogram::Inputs in;
            const auto first = static_cast<size_t>(n_ / 10), last = static_cast<size_t>(n_ * 9 / 10);
            const double r = histogram_.Estimate(std::span(values_[0]).subspan(first, last - first + 1), in);
            for (int i = 0; i < n_; ++i)
                rows_[0][static_cast<size_t>(i)] = display::TruncToInt(20.0 + 2.0 * (values_[0][static_cast<size_t>(i)] - r));
        } else {
            // In spectrum mode, values_[0] keeps the running maximum of every bin (peak hold) and
            // values_[1] holds the live spectrum. Both become rows on the same scale.
            for (int i = 0; i < n_; ++i) {
                auto& v = values_[0][static_cast<size_t>(i)];
                v = std::max(v, s[static_cast<size_t>(i)]);
            }
            values_[1] = s;
            for (int t = 0; t < 2; ++t)
                for (int i = 0; i < n_; ++i)
                    rows_[t][static_cast<size_t>(i)] =
                        display::LevelToRow(values_[t][static_cast<size_t>(i)], calibration, h_, -30, 3);
        }
        double best = -150.0;
        // best is the peak-hold maximum over the 20 columns from w / 3 - 10 to w / 3 + 9, around
        // the cursor.
        for (int x = w_ / 3 - 10; x < w_ / 3 + 10; ++x) best = std::max(best, values_[0][static_cast<size_t>(XToBin(x))]);
        // level_ moves an eighth of the way each frame toward the calibrated peak-hold level at
        // the cursor column. For example, from 0 toward -84 it goes to -10.5.
        level_ += (calibration + values_[0][static_cast<size_t>(XToBin(w_ / 3))] - level_) / 8.0;
        peak_ = best;
        for (int i = 0; i < markers_.Count(); ++i) {
            const auto b = static_cast<size_t>(XToBin(markers_.Column(i)));
            // Each marker gets its row (the fixed waterfall top in waterfall mode), a frequency
            // linear in its bin, and the calibrated level of that bin.
            markers_.SetMeasurement(i, waterfall_ ? MarkerList::kWaterfallTop : rows_[0][b], 7100.0 + b * 0.122,
                                    calibration + values_[0][b]);
        }
    }

    void DrawSpectrum(QPainter& p) {
        p.fillRect(0, 0, w_, h_, Qt::black);
        p.setPen(QColor(0x20, 0x20, 0x20));
        for (int x = 40; x < w_; x += 80) p.drawLine(x, 0, x, h_ - 1);
        p.setFont(labelFont_);
        for (int i = 0; i <= display::kDivisions; ++i) {
            const int row = h_ * i / display::kDivisions;
            p.setPen(QColor(0x20, 0x20, 0x20));
            p.drawLine(0, row, w_ - 1, row);
            p.setPen(QColor(0xC4, 0x9C, 0x00));
            p.drawText(QRect(0, row - 10, 25, 14), Qt::AlignRight | Qt::AlignTop, QString::number(-30 - 10 * i));
        }
        // Joins into the polyline only the bins that fall on columns 0..w, with one spare on each
        // side, and that lie within the middle 80% of bins.
        const int first = std::max(n_ / 10, XToBin(0) - 1), last = std::min(n_ * 9 / 10, XToBin(w_) + 1);
        // Draws the live trace (t = 1) first in grey, then the peak-hold trace in light green over
        // it.
        for (int t = 1; t >= 0; --t) {
            polygon_.resize(last - first + 1);
            for (int b = first; b <= last; ++b) polygon_[b - first] = QPoint(w_ / 2 + b - n_ / 2, rows_[t][static_cast<size_t>(b)]);
            p.setPen(t == 1 ? QColor(0x60, 0x60, 0x60) : QColor(0xE8, 0xFF, 0xE8));
            p.drawPolyline(polygon_);
        }
    }

    void DrawWaterfall(QPainter& p) {
        // ring_ is a circular buffer of rows. Each frame moves row_ up one, wrapping from 0 to h -
        // 1, and writes the newest line there.
        row_ = row_ == 0 ? h_ - 1 : row_ - 1;
        auto* line = reinterpret_cast<std::uint32_t*>(ring_.scanLine(row_));
        for (int x = 0; x < w_; ++x)
            line[x] = 0xFF000000u | palette_[static_cast<size_t>(std::clamp(rows_[0][static_cast<size_t>(XToBin(x))], 0, 255))];
        // Draws in two parts so the newest line lands at the top: rows row_..h-1 first, then rows
        // 0..row_-1 below them. For example, with h = 249 and row_ = 248, the new line goes at y 0
        // and rows 0..247 start at y 1.
        p.drawImage(0, 0, ring_, 0, row_, w_, h_ - row_);
        if (row_ > 0) p.drawImage(0, h_ - row_, ring_, 0, 0, w_, row_);
    }

    void DrawMarkersAndReadout(QPainter& p) {
        p.setFont(textFont_);
        p.setPen(QColor(0xE8, 0xFF, 0xE8));
        for (int i = 0; i < markers_.Count(); ++i) {
            // Each marker's triangle points down to its row, or to row 6 when State is negative,
            // with its number drawn above it.
            const int x = markers_.Column(i), s = markers_.State(i) >= 0 ? markers_.State(i) : 6;
            const QPoint t[] = {{x, s}, {x + 4, s - 6}, {x - 4, s - 6}, {x, s}};
            p.drawPolyline(t, 4);
            p.drawText(QRect(x - 20, s - 28, 40, 20), Qt::AlignHCenter | Qt::AlignBottom, QString::number(i + 1));
        }
        int y = 3;
        const auto lines = markers_.ReadoutLines(0);
        // Readout lines come in pairs, right-aligned at the top, with each pair 28 pixels below
        // the previous one.
        for (size_t i = 0; i + 1 < lines.size(); i += 2) {
            p.drawText(QRect(0, y, w_ - 3, 12), Qt::AlignRight | Qt::AlignTop, QString::fromStdString(lines[i]));
            p.drawText(QRect(0, y + 11, w_ - 3, 12), Qt::AlignRight | Qt::AlignTop, QString::fromStdString(lines[i + 1]));
            y += 28;
        }
        // Draws the pointer diamond and the Freq/Amp readout at the point the display side was
        // given with SetPointerPos.
        const int px = w_ / 3, py = h_ / 2;
        const QPoint diamond[] = {{px - 4, py - 4}, {px, py - 8}, {px + 4, py - 4}, {px, py}, {px - 4, py - 4}};
        p.drawPolyline(diamond, 5);
        char freq[48], amp[48];
        std::snprintf(freq, sizeof freq, "Freq: %-10.3fkHz", 7100.0 + px * 0.122);
        std::snprintf(amp, sizeof amp, "Amp: %-10.1fdBm", level_ + 0 * peak_);
        p.setPen(Qt::white);
        p.drawText(QRect(px + 10, py - 12, 300, 12), Qt::AlignLeft | Qt::AlignBottom, freq);
        p.drawText(QRect(px + 10, py, 300, 12), Qt::AlignLeft | Qt::AlignBottom, amp);
    }

    int w_, h_, n_;
    bool waterfall_;
    QImage frame_, ring_;
    std::array<std::uint32_t, 256> palette_;
    QFont labelFont_, textFont_;
    std::array<std::vector<double>, 2> values_;
    std::array<std::vector<int>, 2> rows_;
    QPolygon polygon_;
    NoiseFloorHistogram histogram_;
    MarkerList markers_;
    double level_ = 0.0, peak_ = 0.0;
    int row_ = 0;
};

void BM_QPainterPeer(benchmark::State& state) {
    EnsureApplication();
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    CStatus status;
    status.ChooseFFTSizes(w);
    const int n = CDisplay2::kMainSizes[static_cast<size_t>(status.MainWidthIdx)];
    PainterScene scene(w, h, n, state.range(2) == kWaterfall);
    const auto spectra = Spectra(n);
    int k = 0;
    for (auto _ : state) scene.Frame(spectra[static_cast<size_t>(k++ % kSpectra)]);
    state.SetItemsProcessed(state.iterations());
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Both benchmarks run the same four scenes, reported in microseconds: the start-up plot and the
// largest plot, each in spectrum and waterfall mode.
#define SCENES                                                                                         \
    ->Args({820, 249, kSpectrum})->Args({2350, 1070, kSpectrum})->Args({820, 249, kWaterfall})         \
        ->Args({2350, 1070, kWaterfall})->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_Display) SCENES;
BENCHMARK(BM_QPainterPeer) SCENES;

}  // namespace
