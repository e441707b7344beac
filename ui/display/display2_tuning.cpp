// CDisplay2's tuning by mouse and bar, and keeping the tuning line on screen (GUI thread).
//
// Frequencies in kHz become whole hertz by rounding to the nearest hertz: a truncated
// 1000 x f that lands just below its integer would tune 1 Hz low. Sums and differences of
// frequencies run in 64 bits and come back into an int only to be stored: a centre and an
// offset may each lie anywhere in an int, and their difference need not.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>

#include "engine/receiver/acq_board_tables.h"
#include "platform/gui/gui_thread.h"
#include "ui/display/display2.h"
#include "ui/display/display_sec.h"
#include "ui/display/input_queries.h"

using namespace platform::gui;

namespace {

std::int64_t Hz(double kHz) { return std::llround(1000.0 * kHz); }

// True when the input accepts hz; a frequency beyond an int no input accepts.
bool Accepts(CTolvaneDsp* dsp, std::int64_t hz) {
    return hz == ClampHzToInt(hz) && display::InputAccepts(dsp, static_cast<int>(hz));
}

// The tuned frequency, centre - offset, in Hz.
std::int64_t TunedHz(const CStatus& s) { return std::int64_t{s.CenterFreq} - s.FreqOffset; }

// Snap steps in kHz by SnapIdx 1..6; other values do not snap.
double Snapped(double fKHz, int snapIdx) {
    static constexpr double kSteps[] = {0.1, 0.5, 1.0, 5.0, 9.0, 10.0};
    if (snapIdx < 1 || snapIdx > 6) return fKHz;
    const double step = kSteps[snapIdx - 1];
    return std::floor(fKHz / step + 0.5) * step;
}

}  // namespace

void CDisplay2::Refresh() {
    if (!IsGuiThread()) {
        Handle().Post(kWmRefresh);
        return;
    }
    if (owner_ != nullptr && owner_->IsRetuning())
        FollowTuning();
    else
        Reconfigure();
}

void CDisplay2::ApplyOffset(int hz, bool toOwner) {
    settings_->FreqOffset = hz;
    if (CTolvaneDsp* dsp = dsp_.load()) dsp->SetFrequencyOffset(hz);
    if (toOwner && owner_ != nullptr) owner_->SetFrequencyOffset(hz);
}

bool CDisplay2::IsFrequencyVisible(int offsetHz) {
    const std::int64_t tunedHz = std::int64_t{settings_->CenterFreq} - offsetHz;
    const int x = BinToX(FreqToPixel(static_cast<double>(tunedHz) / 1000.0));
    return x >= 2 && x <= width_ - 3;
}

void CDisplay2::SetTunedFrequency(double fKHz) {
    tuneBin_ = FreqToPixel(fKHz);
    UpdateFilterMarks();
}

void CDisplay2::UpdateFilterMarks() {
    if (settings_ == nullptr) return;
    bar_.SetDraggable(source_ == 0);
    double low = 0.0, high = 0.0;
    if (sec_ != nullptr) sec_->GetPassbandKhz(high, low);
    SetFilterMarks(low, high);
}

void CDisplay2::SetFilterMarks(double lowKHz, double highKHz) {
    const double t = static_cast<double>(TunedHz(*settings_)) / 1000.0;
    lowEdgeBin_ = FreqToPixel(t + lowKHz);
    highEdgeBin_ = FreqToPixel(t + highKHz);
    tuneBin_ = FreqToPixel(t);
    {
        std::lock_guard hold(plot_.PlotLock());
        MainPlotView v = plot_.View();
        v.tuneBin = tuneBin_;
        v.lowEdgeBin = lowEdgeBin_;
        v.highEdgeBin = highEdgeBin_;
        plot_.SetView(v);
    }
    bar_.SetBand(lowEdgeBin_, highEdgeBin_, tuneBin_);
    Invalidate(true);
    plot_.Invalidate(false);
}

// ---- Mouse in the plot ----

void CDisplay2::OnPlotDragStart(unsigned flags, int x, int) {
    const int lo = BinToX(std::min(lowEdgeBin_, tuneBin_));
    const int hi = BinToX(std::max(tuneBin_, highEdgeBin_));
    if (settings_->TuneMode != 0 || source_ != 0 || x < lo || x > hi) return;
    plot_.SetCursor(Cursor::kSizeWE);
    dragColumn_ = x;
    dragFlags_ = flags;
    dragging_ = true;
    plot_.SetCursorLine(BinToX(tuneBin_));
}

void CDisplay2::OnPlotLButtonUp(unsigned, int, int) { dragging_ = false; }

void CDisplay2::OnPlotMouseMove(unsigned flags, int x, int) {
    plot_.SetCursorLine(x);
    if (dragging_ && (flags & kMkControl) != 0) {
        PanView(centre_ + dragColumn_ - x);
        dragColumn_ = x;
        return;
    }
    if (settings_->TuneMode != 0 || source_ != 0) return;
    const int b = XToBin(x);
    const bool inside = b >= std::min(lowEdgeBin_, tuneBin_) && b <= std::max(tuneBin_, highEdgeBin_);
    plot_.SetCursor(inside ? Cursor::kSizeWE : Cursor::kCross);
    {
        std::lock_guard hold(plot_.PlotLock());
        if (function_ == 1) plot_.SetPassbandHighlight(inside);
    }
    if (!dragging_) return;
    const int t = tuneBin_ + (x - dragColumn_);
    if (BinToX(t) < 1 || BinToX(t) > width_ - 1) return;
    if (!Accepts(dsp_.load(), Hz(PixelToFreq(t)))) return;
    dragColumn_ = x;
    ApplyOffset(ClampHzToInt(settings_->FreqOffset - Hz(PixelToFreq(t) - PixelToFreq(tuneBin_))), true);
    tuneBin_ = t;
    UpdateFilterMarks();
}

void CDisplay2::OnPlotDoubleClick(unsigned, int x, int) {
    if (plot_.NoData()) return;
    CStatus& s = *settings_;
    double f = PixelToFreq(XToBin(x));
    if (source_ != 1 && s.DemIdx != 2 && s.DemIdx != 8) f = Snapped(f, s.SnapIdx);
    CTolvaneDsp* dsp = dsp_.load();
    if (!Accepts(dsp, Hz(f))) return;
    if (s.TuneMode == 1) {
        if (source_ == 1) s.CenterFreq = ClampHzToInt(Hz(f));
        s.FreqOffset = 0;
        if (owner_ != nullptr) owner_->SetCenterFrequencyKhz(f);
        UpdateScale();
    } else if (source_ == 1) {
        // The IF view is centred on the tuned frequency: the offset moves, the view follows.
        const double tuned = PixelToFreq(bins_ / 2) - s.ModeShift / 1000.0;
        const int offset = ClampHzToInt(std::llround(dsp->GetFrequencyOffset() + 1000.0 * (tuned - f)));
        dsp->SetFrequencyOffset(offset);
        s.FreqOffset = offset;
        SetViewOffset((s.ModeShift - s.FreqOffset) / 1000.0);
        if (owner_ != nullptr) owner_->SetCenterFrequencyKhz(s.CenterFreq / 1000.0);
    } else {
        const int col = BinToX(FreqToPixel(f));
        if (col < 3 || col > width_ - 3) return;
        ApplyOffset(ClampHzToInt(std::llround(s.CenterFreq - 1000.0 * f)), true);
        tuneBin_ = XToBin(x);
        UpdateFilterMarks();
    }
}

void CDisplay2::OnPlotRButtonDown(unsigned, int x, int) {
    AddMarker(settings_->PeakSrc != 0 ? LastReadout().peakColumn : x);
}

// ---- The bar ----

void CDisplay2::OnSlideBegin(int) {
    std::lock_guard hold(plot_.PlotLock());
    viewOffset_ = 0.0;
}

bool CDisplay2::ViewInsideSpan(double fKHz) {
    int lo = 0, hi = 0;
    display::InputSpan(dsp_.load(), lo, hi);
    const double half = width_ * step_ / 2.0;
    return fKHz - half > lo / 1000.0 && fKHz + half < hi / 1000.0;
}

void CDisplay2::OnSlideMove(int knob, unsigned flags) {
    if ((flags & kMkControl) != 0) {
        PanView(knob);
        return;
    }
    CStatus& s = *settings_;
    CTolvaneDsp* dsp = dsp_.load();
    const double e = PixelToFreq(tuneBin_ + knob - centre_);  // comes to lie under the tuning line
    const double g = PixelToFreq(knob);                       // the new centre
    if (!Accepts(dsp, Hz(e))) return;
    if (owner_ != nullptr && owner_->IsFileModeActive()) {
        if (!ViewInsideSpan(g)) return;
    } else if (!Accepts(dsp, Hz(g))) {
        return;
    }
    if (source_ == 1) return;
    if (s.TuneMode == 1) {
        s.FreqOffset = 0;
        if (owner_ != nullptr) owner_->SetCenterFrequencyKhz(e);
    } else {
        ApplyOffset(ClampHzToInt(Hz(g) - Hz(e)), false);
        if (owner_ != nullptr) owner_->SetCenterFrequencyKhz(g);
        bar_.SetScale(g, step_, centre_);
    }
    UpdateScale();
}

void CDisplay2::PanView(int knob) {
    CStatus& s = *settings_;
    if (s.TuneMode == 1) return;
    const double f = PixelToFreq(knob);
    if (owner_ != nullptr && owner_->IsFileModeActive()) {
        if (!ViewInsideSpan(f)) return;
    } else if (!Accepts(dsp_.load(), Hz(f))) {
        return;
    }
    const int col = BinToX(tuneBin_) + centre_ - knob;
    if (col < 1 || col > width_ - 1 || source_ == 1) return;
    if (owner_ != nullptr) owner_->RestartFadeIn();
    const std::int64_t centre = Hz(f);
    ApplyOffset(ClampHzToInt(centre - TunedHz(s)), false);
    if (owner_ != nullptr) owner_->SetCenterFrequency(ClampHzToInt(centre), false);
    bar_.SetScale(static_cast<double>(centre) / 1000.0, step_, centre_);
    UpdateScale();
    UpdateFilterMarks();
}

// ---- Keeping the tuning on screen ----

void CDisplay2::KeepTuning(double distanceBins, int width, bool centreOutside) {
    CTolvaneDsp* dsp = dsp_.load();
    CStatus& s = *settings_;
    dsp->SetMainSpectrumZoom(s.MainWidthIdx - s.MainFFTIdx);
    const int n = kMainSizes[static_cast<size_t>(std::clamp(s.MainWidthIdx, 0, 8))];
    const double hzPerBin = dsp->GetMainSpectrumRate() / n * 1000.0;
    const std::int64_t distance = std::llround(hzPerBin * distanceBins);  // Hz from the centre
    std::int64_t tuned = TunedHz(s);
    std::int64_t g = tuned - distance;  // the centre that keeps the line in its column
    if (owner_ != nullptr && owner_->IsFileModeActive()) {
        const std::int64_t m = std::llround(hzPerBin * width * 0.5);  // half the view
        int lo = 0, hi = 0;
        display::InputSpan(dsp, lo, hi);
        // The view stays strictly inside the span, a hertz from an edge it would cross; where
        // it is wider than the span (125 kS/s) it rests a hertz below the top edge. A tuned
        // frequency on an edge of the span then lies a hertz outside the view, yet the span's
        // edges belong to it: a tuned frequency anywhere in the span stays where it is. One
        // outside the span is brought into the view, to its nearer edge (after a resize, to
        // its centre).
        if (g - m < lo) g = lo + m + 1;
        if (g + m > hi) g = hi - m - 1;
        const bool inSpan = lo <= tuned && tuned <= hi;
        if (!inSpan && (tuned - g <= -m || tuned - g >= m)) {
            if (centreOutside)
                tuned = g;
            else
                tuned = tuned - g <= -m ? g - m : g + m;
        }
        ApplyOffset(ClampHzToInt(g - tuned), false);
        owner_->SetCenterFrequencyKhz(static_cast<double>(g) / 1000.0);
        // The input holds the centre within the receiver's range (0 to 40 MHz behind the
        // converter), which may stop short of g near either end: the offset is then taken
        // from the centre it holds, so the tuned frequency still stays.
        if (s.CenterFreq != g) ApplyOffset(ClampHzToInt(std::int64_t{s.CenterFreq} - tuned), true);
    } else {
        if (Accepts(dsp, g)) {
            s.CenterFreq = static_cast<int>(g);
            s.FreqOffset = ClampHzToInt(-distance);
        } else {
            s.CenterFreq = ClampHzToInt(tuned);
            s.FreqOffset = 0;
        }
        dsp->SetFrequencyOffset(s.FreqOffset);
    }
}

void CDisplay2::FollowTuning() {
    if (dsp_.load() == nullptr || settings_ == nullptr) return;
    if (source_ == 0) KeepTuning(tuneBin_ - centre_, width_, false);
    Reconfigure();
}

void CDisplay2::KeepTuningVisible(int flag) {
    if (source_ != 0 || flag != 1 || dsp_.load() == nullptr || settings_ == nullptr) return;
    const int previous = std::max(previousSize_.cx, 1);
    KeepTuning(static_cast<double>(tuneBin_ - centre_) * width_ / previous, width_, true);
    Reconfigure();
}
