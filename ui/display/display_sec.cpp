/*
 * Draws the passband spectrum and turns mouse and wheel input on it into passband, notch,
 * AM-rejection and tuning changes for the controller. The passband worker enters through
 * SecSpectrumCallback and OnSpectrum. It converts the levels and copies the overlay state into
 * drawn_ under the plot lock, then paints from that copy while still holding the frame lock.
 * GUI-thread setters write the shared overlay fields under the plot lock. Reconfigure takes the
 * passband queue's lock, then the frame lock, then the plot lock. Edge, notch and AM-rejection
 * positions pass between columns and fractions through Column and Fraction.
 */
#include "ui/display/display_sec.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/gui/gui_thread.h"
#include "ui/controls/forwarded_wheel.h"
#include "ui/display/display2.h"
#include "ui/display/input_queries.h"

using namespace platform::gui;

CDisplaySec::CDisplaySec() : CDisplay(SpectrumFeed::kSec) {}

void CDisplaySec::SecSpectrumCallback(const double* db, int n, double rateKHz, void* user) {
    // user was registered as a CDisplaySecView*, so it is cast back to that base first; casting
    // the void* straight to CDisplaySec* would skip that base's offset within the object.
    static_cast<CDisplaySec*>(static_cast<CDisplaySecView*>(user))->OnSpectrum(db, n, rateKHz);
}

// Column truncates toward zero. With W 204 and v 0.1, 25.6 + 102 = 127.6 gives column 127, and
// Fraction(127) = (127 - 102) / 256 ≈ 0.0977, so a round trip can move a value by up to one
// column.
int CDisplaySec::Column(double v) const { return static_cast<int>(kBins * v + width_ * 0.5); }
double CDisplaySec::Fraction(int x) const { return (x - width_ * 0.5) / kBins; }

bool CDisplaySec::Create(CStatus* settings, Point origin, const Rect& margins, Size plot, Wnd* parent,
                         DisplayOwner* owner, int id) {
    if (!CDisplay::Create(settings, origin, margins, plot, parent, owner, id)) return false;
    bar_.Enable(false);
    plot_.SetPassbandMarks(Column(high_), Column(low_));
    plot_.SetNotchMark(notchX_);
    plot_.SetNotchVisible(true);
    return true;
}

// ---- Scale ----

void CDisplaySec::ApplyScale() {
    CTolvaneDsp* dsp = dsp_.load();
    // Hz per bin from the rate in kHz: a 12 kHz rate gives 12000 / 256 = 46.875 Hz.
    const double step = dsp->GetSecSpectrumRate() * 1000.0 / kBins;  // Hz per bin
    const int centre = bar_.SetScale(kBins, settings_->ModeShift, step);
    // step_ and centre_ are written under the plot lock because KeepDrawnState copies centre_ on
    // the worker under the same lock.
    std::lock_guard hold(plot_.PlotLock());
    step_ = step;
    centre_ = centre;
}

void CDisplaySec::Reconfigure() {
    // Off the GUI thread the work is posted as kWmReconfigure, which OnMessage routes back here.
    if (!IsGuiThread()) {
        Handle().Post(kWmReconfigure);  // dropped if the window is gone by then
        return;
    }
    CTolvaneDsp* dsp = dsp_.load();
    if (dsp == nullptr || settings_ == nullptr) return;
    // The queue's lock is held from the scale through the FFT size and interval, so all of these
    // change together.
    dsp->LockSecSpectrum();
    ApplyScale();
    {
        // Frame lock before plot lock, the same order OnSpectrum takes them.
        std::lock_guard frame(frameLock_);
        std::lock_guard hold(plot_.PlotLock());
        bins_ = kBins;
        for (SpectrumTrace& t : traces_) t.Resize(kBins);
        traces_[0].state = SpectrumTrace::kDrawn;
        // With 256 bins the drawn range runs from bin 25 to bin 230 (floor of 25.6 and 230.4),
        // leaving out the outer tenth on each side.
        firstBin_ = static_cast<int>(std::floor(kBins * 0.1));
        lastBin_ = static_cast<int>(std::floor(kBins * 0.9));
    }
    dsp->SetSecFFTSize(kBins, 1);
    bar_.SetLimits(lastBin_, firstBin_);
    dsp->SetSecSpectrumInterval(dsp->GetSecSpectrumPeriod());
    dsp->UnlockSecSpectrum();
}

void CDisplaySec::UpdateScale() {
    CTolvaneDsp* dsp = dsp_.load();
    // Skipped while the passband is dragged; the left release that ends such a drag asks the main
    // display to update its scale.
    if (passbandDrag_ || dsp == nullptr || settings_ == nullptr) return;
    ApplyScale();
    dsp->SetSecSpectrumInterval(dsp->GetSecSpectrumPeriod());
}

// Bin b's offset from the tuned frequency: with ModeShift 0, centre_ 128 and 46.875 Hz per bin,
// bin 138 is +468.75 Hz.
double CDisplaySec::PixelToFreq(int b) { return settings_->ModeShift + (b - centre_) * step_; }

// ---- Worker ----

void CDisplaySec::OnSpectrum(const double* db, int n, double) {
    // The whole frame under the frame lock, under which the GUI thread resizes and resets the
    // traces, also while it binds another controller.
    std::lock_guard frame(frameLock_);
    {
        std::lock_guard hold(plot_.PlotLock());
        // A spectrum of another size belongs to a resize in flight.
        if (n != traces_[0].Count()) return;
        UpdateTrace(0, db);
        // The overlay is copied into drawn_ while the plot lock is still held, so DrawFrame paints
        // from a snapshot that the GUI setters cannot change mid-frame.
        KeepDrawnState();
    }
    DrawFrame();
}

void CDisplaySec::KeepDrawnState() {
    drawn_.bandwidthText = bandwidthText_;
    drawn_.amRejectLabel = amRejectLabel_;
    drawn_.centre = centre_;
}

void CDisplaySec::UpdateTrace(int row, const double* db) { LevelsToRows(row, db); }

void CDisplaySec::DrawPlot(MemDC& dc) {
    // The window origin at the centre bin and the viewport origin at half the width put bin
    // centre_ in the plot's middle column.
    const Point oldWindow = dc.SetWindowOrg(drawn_.centre, 0);
    const Point oldViewport = dc.SetViewportOrg(width_ / 2, 0);
    traces_[0].Draw(dc, Pen{false, kPale}, firstBin_, lastBin_);
    dc.SetWindowOrg(oldWindow.x, oldWindow.y);
    dc.SetViewportOrg(oldViewport.x, oldViewport.y);

    const Rect r{0, 0, width_, height_};  // the plot's client rectangle
    const GuiFont* oldFont = dc.SelectFont(&plot_.TextFont());
    const ColorRef oldColour = dc.SetTextColor(kAmber);
    const int oldMode = dc.SetBkMode(kTransparent);
    const unsigned oldAlign = dc.SetTextAlign(kTaLeft | kTaTop);
    if (!drawn_.bandwidthText.empty()) dc.TextOut(r.left + 5, r.top + 2, drawn_.bandwidthText);
    if (drawn_.amRejectLabel) {
        dc.SetTextAlign(kTaRight | kTaTop);
        dc.TextOut(r.right - 5, r.top + 2, "AMRej");
    }
    dc.SetTextAlign(oldAlign);
    dc.SetBkMode(oldMode);
    dc.SetTextColor(oldColour);
    dc.SelectFont(oldFont);
}

// ---- Setters ----

void CDisplaySec::GetPassbandKhz(double& highKHz, double& lowKHz) {
    highKHz = lowKHz = 0.0;
    CTolvaneDsp* dsp = dsp_.load();
    if (settings_ == nullptr) return;
    // Without a controller the rate counts as 0, so both edges come out as ModeShift alone.
    const double rate = dsp != nullptr ? dsp->GetSecSpectrumRate() : 0.0;
    const double shift = settings_->ModeShift / 1000.0;
    // Fractions times the rate in kHz: rate 12, low -0.1, high 0.1 and ModeShift 0 give -1.2 and
    // 1.2 kHz.
    lowKHz = shift + rate * low_;
    highKHz = shift + rate * high_;
}

void CDisplaySec::SetPassband(double low, double high) {
    low_ = low;
    high_ = high;
    plot_.SetPassbandMarks(Column(high), Column(low));
    if (CTolvaneDsp* dsp = dsp_.load()) dsp->SetPassband(low, high);
}

void CDisplaySec::SetBandwidthText(double widthHz) {
    char text[32];
    // Units switch at 1000 Hz: 850 gives "850.0 Hz" and 2400 gives "2.40 kHz".
    if (widthHz < 1000.0)
        std::snprintf(text, sizeof text, "%.1f Hz", widthHz);
    else
        std::snprintf(text, sizeof text, "%.2f kHz", widthHz / 1000.0);
    // Only the store is guarded, because the worker copies the text in KeepDrawnState.
    std::lock_guard hold(plot_.PlotLock());
    bandwidthText_ = text;
}

std::string CDisplaySec::BandwidthText() {
    std::lock_guard hold(plot_.PlotLock());
    return bandwidthText_;
}

void CDisplaySec::SetAmRejection(int on) {
    {
        std::lock_guard hold(plot_.PlotLock());
        amRejectLabel_ = on != 0;
    }
    plot_.SetAmRejectVisible(on != 0);
}

bool CDisplaySec::AmRejectLabel() {
    std::lock_guard hold(plot_.PlotLock());
    return amRejectLabel_;
}

void CDisplaySec::HideNotch() {
    notchX_ = -10;
    plot_.SetNotchMark(notchX_);
}

// ---- Mouse ----

bool CDisplaySec::NotchHandling(unsigned flags) const { return notchMode_ || (flags & kMkControl) != 0; }

CDisplaySec::Edge CDisplaySec::HitTest(unsigned flags, int x) {
    Edge e = kNone;
    // Within 5 columns of both edges the high edge is chosen, because it is tested first.
    if (std::abs(Column(high_) - x) < kEdgeHitColumns)
        e = kHigh;
    else if (std::abs(Column(low_) - x) < kEdgeHitColumns)
        e = kLow;
    if ((flags & kMkLButton) == 0) plot_.SetCursor(e != kNone ? Cursor::kSizeWE : Cursor::kCross);
    return e;
}

void CDisplaySec::MoveEdge(Edge edge, int x) {
    const double v = Fraction(x);
    // A rejected position leaves the edge where it was: beyond ±0.4, or closer than 0.02 to the
    // other edge.
    if (std::abs(v) > kEdgeLimit) return;
    if (edge == kLow) {
        if (high_ - v < kMinWidth) return;
        low_ = v;
        plot_.SetPassbandLow(Column(low_));
    } else {
        if (v - low_ < kMinWidth) return;
        high_ = v;
        plot_.SetPassbandHigh(Column(high_));
    }
    if (CTolvaneDsp* dsp = dsp_.load()) dsp->SetPassband(low_, high_);
}

void CDisplaySec::OnPlotDragStart(unsigned flags, int x, int) {
    // Notch mode or Ctrl takes precedence over edges and passband.
    if (NotchHandling(flags)) {
        plot_.SetCursor(Cursor::kSizeWE);
        notchDrag_ = true;
        return;
    }
    const Edge e = HitTest(flags, x);
    if (e != kNone) {
        edgeDrag_ = true;
        dragEdge_ = e;
        MoveEdge(e, x);
        return;
    }
    // On neither notch nor edge, the press starts a passband drag and records the column and the
    // centre in kHz it started from.
    dragColumn_ = x;
    passbandDrag_ = true;
    pendingCentre_ = settings_->CenterFreq / 1000.0;
}

void CDisplaySec::OnPlotMouseMove(unsigned flags, int x, int) {
    CTolvaneDsp* dsp = dsp_.load();
    if (NotchHandling(flags)) {
        if (notchDrag_) {
            notchX_ = x;
            plot_.SetNotchMark(x);
            if (dsp != nullptr) dsp->SetNotchFrequency(Fraction(x));
        }
    } else {
        HitTest(flags, x);
        if (edgeDrag_) {
            MoveEdge(dragEdge_, x);
        } else if (passbandDrag_) {
            // Column movement times Hz per bin: 10 columns at 46.875 Hz is 468.75 Hz. dragColumn_
            // is reset so that each move adds only its own step.
            const double d = (x - dragColumn_) * step_;  // Hz
            dragColumn_ = x;
            if (settings_->TuneMode == 1) {
                // In TuneMode 1, dragging right lowers the pending centre.
                pendingCentre_ -= d / 1000.0;  // the timer applies it
            } else if (dsp != nullptr) {
                const double f = dsp->GetFrequencyOffset() + d;
                // The offset moves only while the main display can show the resulting frequency;
                // other moves are dropped.
                if (main_ != nullptr && main_->IsFrequencyVisible(static_cast<int>(f))) {
                    settings_->FreqOffset = static_cast<int>(f);
                    dsp->SetFrequencyOffset(settings_->FreqOffset);
                    main_->SetTunedFrequency((settings_->CenterFreq - f) / 1000.0);
                    if (owner_ != nullptr) owner_->SetCenterFrequencyKhz(pendingCentre_);
                }
            }
        } else if (scroll_) {
            // A right-drag scroll shifts both edges by the same number of columns. A shift that
            // would put either edge past ±0.4 is dropped, but dragColumn_ still advances.
            const double e = Fraction(x + Column(low_) - dragColumn_);
            const double f = Fraction(x + Column(high_) - dragColumn_);
            dragColumn_ = x;
            if (e >= -kEdgeLimit && f <= kEdgeLimit) SetPassband(e, f);
        }
    }
    plot_.SetCursorX(x);
}

void CDisplaySec::OnPlotLButtonUp(unsigned flags, int x, int) {
    if (NotchHandling(flags)) {
        plot_.SetCursor(Cursor::kCross);
        notchDrag_ = false;
        return;
    }
    // A release during a scroll changes nothing here; a scroll only starts while no left drag
    // runs.
    if (scroll_) return;
    // The left button is masked out so HitTest resets the cursor for the released state.
    HitTest(flags & ~kMkLButton, x);
    edgeDrag_ = false;
    if (passbandDrag_) {
        passbandDrag_ = false;
        if (main_ != nullptr) main_->UpdateScale();
    }
}

void CDisplaySec::OnPlotDoubleClick(unsigned flags, int x, int) {
    CTolvaneDsp* dsp = dsp_.load();
    if (dsp == nullptr) return;
    // Shift takes precedence: it places the AM-rejection mark at x and turns the rejection on
    // through the owner.
    if ((flags & kMkShift) != 0) {
        amRejectX_ = x;
        plot_.SetAmRejectMark(x);
        dsp->SetAmRejectLevel(Fraction(x));
        if (owner_ != nullptr) owner_->SetAmSplatterRejection(1);
        return;
    }
    if (NotchHandling(flags)) {
        notchX_ = x;
        plot_.SetNotchMark(x);
        dsp->SetNotchFrequency(Fraction(x));
        return;
    }
    CStatus& s = *settings_;
    const double f = PixelToFreq(XToBin(x));  // Hz from the tuned frequency
    if (s.TuneMode == 1) {
        // TuneMode 1 moves the centre: CenterFreq 7100000 Hz and f 500 Hz give 7100.5 kHz, applied
        // only when the input accepts it.
        const double g = (f + s.CenterFreq) / 1000.0;
        if (!display::InputAccepts(dsp, static_cast<int>(std::lround(1000.0 * g)))) return;
        if (owner_ != nullptr) owner_->SetCenterFrequencyKhz(g);
        if (main_ != nullptr) main_->UpdateScale();
        return;
    }
    // Otherwise the offset absorbs f: offset 0 and f 500 give o = -500, so the tuned frequency
    // becomes CenterFreq + 500 Hz, checked against the input first.
    const double o = dsp->GetFrequencyOffset() - f;
    if (!display::InputAccepts(dsp, static_cast<int>(s.CenterFreq - o))) return;
    dsp->SetFrequencyOffset(static_cast<int>(o));
    if (main_ != nullptr) main_->SetTunedFrequency((s.CenterFreq - o) / 1000.0);
    s.FreqOffset = static_cast<int>(o);
    if (owner_ != nullptr) owner_->SetCenterFrequencyKhz(s.CenterFreq / 1000.0);
    if (main_ != nullptr) {
        main_->UpdateScale();
        main_->UpdateFilterMarks();
    }
}

void CDisplaySec::OnPlotRButtonDown(unsigned flags, int x, int) {
    // Shift with the right button turns AM rejection off, then goes on to the other cases.
    if ((flags & kMkShift) != 0 && owner_ != nullptr) owner_->SetAmSplatterRejection(0);
    if (NotchHandling(flags)) {
        if (CTolvaneDsp* dsp = dsp_.load()) dsp->SetNotchEnable(0);
        HideNotch();
        return;
    }
    // A right press during a left drag is ignored, so a scroll never runs together with an edge or
    // passband drag.
    if (passbandDrag_ || edgeDrag_) return;
    HitTest(flags, x);
    scroll_ = true;
    dragColumn_ = x;
}

void CDisplaySec::OnPlotRButtonUp(unsigned flags, int, int) {
    if (!NotchHandling(flags)) scroll_ = false;
}

// ---- Wheel and timer ----

void CDisplaySec::OnWheel(int delta, unsigned flags) {
    if (NotchHandling(flags)) {
        // The notch width moves by the raw delta (±120 a notch) and is kept between 20 and five
        // times the plot width.
        notchWidth_ = std::clamp(notchWidth_ + delta, kNotchMinWidth, 5 * width_);
        if (CTolvaneDsp* dsp = dsp_.load()) dsp->SetNotchWidth(notchWidth_ * 0.02 / centre_);
        return;
    }
    // Shift steps 1 column a side, otherwise 4. Both edges pass through Column and Fraction so
    // they land on columns.
    const int step = (flags & kMkShift) != 0 ? 1 : 4;
    const int grow = delta > 0 ? step : -step;
    double low = Fraction(Column(low_) - grow);
    double high = Fraction(Column(high_) + grow);
    // Narrowing below 0.02 is refused before clamping; the clamp to ±0.4 then only trims a
    // widening.
    if (high - low < kMinWidth) return;
    low = std::max(low, -kEdgeLimit);
    high = std::min(high, kEdgeLimit);
    SetPassband(low, high);
}

void CDisplaySec::OnTimer(int id) {
    if (id != origin_.x) return;
    ApplyLevels();
    // During a TuneMode 1 passband drag, the centre gathered by mouse moves is applied once per
    // tick.
    if (passbandDrag_ && settings_->TuneMode == 1) {
        if (owner_ != nullptr) owner_->SetCenterFrequencyKhz(pendingCentre_);
        if (main_ != nullptr) main_->UpdateScale();
    }
    CheckPointerLeft();
}

LResult CDisplaySec::OnMessage(unsigned msg, WParam wp, LParam lp) {
    if (msg == ui::controls::kWmForwardedWheel) {
        // The key flags are the low 16 bits of wp.
        OnWheel(WheelDeltaOf(wp), static_cast<unsigned>(wp & 0xFFFF));
        return 1;
    }
    if (msg == kWmReconfigure) {
        Reconfigure();
        return 0;
    }
    return CDisplay::OnMessage(msg, wp, lp);
}
