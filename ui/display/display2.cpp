// CDisplay2's window, scale and settings (GUI thread).
#include "ui/display/display2.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <mutex>

#include "platform/gui/gui_thread.h"
#include "ui/controls/forwarded_wheel.h"
#include "ui/display/display.h"
#include "ui/display/level_scale.h"
#include "ui/display/marker_draw.h"
#include "ui/display/playback_position.h"
#include "ui/display/pointer_probe.h"
#include "ui/display/waterfall_scales.h"
#include "ui/plot/plot_lock.h"

using namespace platform::gui;

// The plot, bar and font are built by Create, not by the constructor.
CDisplay2::CDisplay2() = default;

CDisplay2::~CDisplay2() {
    if (plot_.IsCreated()) plot_.Destroy();
    if (bar_.IsCreated()) bar_.Destroy();
}

bool CDisplay2::Create(CStatus* settings, Point origin, const Rect& margins, Size plot, Wnd* parent,
                       DisplayOwner* owner, int id) {
    settings_ = settings;
    owner_ = owner;
    dsp_ = nullptr;
    origin_ = origin;
    // previousSize_ starts equal to the first size, so the first resize compares against the size
    // the window was made with.
    size0_ = previousSize_ = plot;
    width_ = plot.cx;
    height_ = plot.cy;
    char name[16];
    std::snprintf(name, sizeof name, "%d", id);
    const Rect r{origin.x, origin.y, origin.x + margins.left + margins.right + plot.cx,
                 origin.y + margins.top + margins.bottom + plot.cy + 23};
    if (!Wnd::Create(parent, r, id, name, WndStyle::kChild)) return false;
    SetCursor(Cursor::kCross);
    Show(ShowCmd::kShow);
    if (!plot_.Create({margins.left, margins.top}, plot, this, this, id)) return false;
    if (!bar_.Create({margins.left, margins.top + plot.cy + 2}, this, this, {plot.cx, kBarHeight})) return false;
    // Unlike the base display, this bar starts enabled.
    bar_.SetEnabled(1);
    font_ = std::make_unique<GuiFont>(GuiFont::CreatePoint(display::kTextFontTenths, "Verdana"));
    // The plot receives its view, and the worker its copy of the settings, before the first
    // spectrum can arrive.
    PushPlotView();
    SetTimer(origin.x, kPointerCheckMs);
    return true;
}

void CDisplay2::Reposition(int dw, int dh) {
    // Taking the queue lock first keeps the worker from making a frame while the plot and
    // width_/height_ change.
    LockSpectrum();
    {
        std::lock_guard frame(frameLock_);
        std::lock_guard hold(plot_.PlotLock());
        // The waterfall's lines were drawn at this scale; the plot keeps them at their bins,
        // and Reconfigure redraws them at their frequencies once the new scale is known.
        if (!linesScale_.pending && settings_ != nullptr)
            linesScale_ = {true, settings_->CenterFreq / 1000.0 + viewOffset_, step_};
        previousSize_ = {width_, height_};
        Move({origin_.x, origin_.y, origin_.x + size0_.cx + dw, origin_.y + size0_.cy + dh + kBarHeight});
        // The size the plot reports is stored, not the requested one, so the worker converts for
        // the plot's actual column count.
        const Size s = plot_.Resize(dw, dh);
        width_ = s.cx;
        height_ = s.cy;
    }
    UnlockSpectrum();
    // The bar is moved after every lock is released.
    bar_.Reposition(dw, dh);
}

void CDisplay2::SetDsp(CTolvaneDsp* dsp) {
    dsp_ = dsp;
    CopyWorkerSettings();
    Reconfigure();
    // Passing false means no new spectrum, so the waterfall gains no line from the freshly reset
    // traces.
    Repaint(false);
}

void CDisplay2::SpectrumCallback(const double* db, int n, double rateKHz, void* user) {
    // The controller registers the display as its CDisplay2View.
    static_cast<CDisplay2*>(static_cast<CDisplay2View*>(user))->OnSpectrum(db, n, rateKHz);
}

void CDisplay2::LockSpectrum() {
    if (CTolvaneDsp* dsp = dsp_.load()) dsp->LockMainSpectrum();
}

void CDisplay2::UnlockSpectrum() {
    if (CTolvaneDsp* dsp = dsp_.load()) dsp->UnlockMainSpectrum();
}

void CDisplay2::Reconfigure() {
    // The posted message comes back through OnMessage, which calls Reconfigure on the GUI thread.
    if (!IsGuiThread()) {
        Handle().Post(kWmReconfigure);  // dropped if the window is gone by then
        return;
    }
    plot_.SetNoData(true);
    CTolvaneDsp* dsp = dsp_.load();
    // With no controller or no settings there is no scale to build; only the histogram is reset.
    if (dsp == nullptr || settings_ == nullptr) {
        std::lock_guard frame(frameLock_);
        histogram_.ResetTotal();
        return;
    }
    const CStatus& s = *settings_;
    dsp->LockMainSpectrum();
    int n = 0, z = 0;
    if (source_ == 0) {
        // An out-of-range index takes the nearest table entry, while the zoom still uses the raw
        // index. For example, MainWidthIdx 3 gives N = 32768.
        n = kMainSizes[static_cast<size_t>(std::clamp(s.MainWidthIdx, 0, 8))];
        z = s.MainWidthIdx - s.MainFFTIdx;
    } else {
        n = kIfSizes[static_cast<size_t>(std::clamp(s.IfWidthIdx, 0, 5))];
        z = s.IfWidthIdx - ifSpanIdx_;
    }
    dsp->SetMainSpectrumZoom(z);
    const double step = dsp->GetMainSpectrumRate() / n;
    {
        std::lock_guard frame(frameLock_);
        std::lock_guard hold(plot_.PlotLock());
        histogram_.ResetTotal();
        // MainFFTPhasesIdx, clamped to 0..2, picks 1, 2 or 4 blocks.
        blocks_ = kBlockCounts[static_cast<size_t>(std::clamp(s.MainFFTPhasesIdx, 0, 2))];
        bins_ = n;
        step_ = step;
        // For N = 32768 the usable bins run from 3276 (floor of 3276.8) to 29491 (floor of
        // 29491.2), with the centre at 16384.
        firstBin_ = static_cast<int>(std::floor(n * 0.1));
        lastBin_ = static_cast<int>(std::floor(n * 0.9));
        centre_ = n / 2;
        for (SpectrumTrace& t : traces_) t.Resize(n);
        traces_[0].state = SpectrumTrace::kDrawn;
    }
    SetViewOffset(source_ == 0 ? 0.0 : (s.ModeShift - s.FreqOffset) / 1000.0);
    // This runs after SetViewOffset, so the lines are compared with the new step and offset.
    RescaleWaterfallLines();
    bar_.SetDraggable(source_ == 0);
    // The controller's size changes while its queue is still locked and after the traces were
    // resized, so no spectrum of the new size can meet traces of the old size.
    dsp->SetMainFFTSize(n, blocks_, width_);
    // Outside the waterfall the speed is 255.
    ApplyWaterfallSpeed(function_ == 1 ? s.WFVel : 255);
    dsp->UnlockMainSpectrum();
    // The queue is unlocked first. ClearTraces locks it on its own and then repaints.
    RedrawFilterMarks();
    UpdateFilterMarks();
    ClearTraces();
}

void CDisplay2::RescaleWaterfallLines() {
    // The waterfall's ring is redrawn while no frame is being made.
    std::lock_guard frame(frameLock_);
    std::lock_guard hold(plot_.PlotLock());
    // A pending scale is consumed once, even when the steps are unusable.
    if (!linesScale_.pending) return;
    linesScale_.pending = false;
    const double centre = settings_->CenterFreq / 1000.0 + viewOffset_;
    if (!(linesScale_.step > 0.0) || !(step_ > 0.0)) return;
    // For example, an old step of 0.5 kHz and a new one of 1.0 give a ratio of 2. A centre moved
    // by 0.25 kHz at the old 0.5 step is a shift of 0.5 bins and triggers a rescale, while 0.2 kHz
    // (0.4 bins) at an equal step does not.
    const double ratio = step_ / linesScale_.step;
    const double shift = (centre - linesScale_.centreKHz) / linesScale_.step;
    if (ratio != 1.0 || std::abs(shift) >= 0.5) plot_.ScaleWaterfall(ratio, shift);
}

void CDisplay2::UpdateScale() {
    CTolvaneDsp* dsp = dsp_.load();
    if (dsp == nullptr || settings_ == nullptr) return;
    const CStatus& s = *settings_;
    int n = 0;
    double offset = 0.0;
    if (source_ == 0) {
        n = kMainSizes[static_cast<size_t>(std::clamp(s.MainWidthIdx, 0, 8))];
    } else {
        n = kIfSizes[static_cast<size_t>(std::clamp(s.IfWidthIdx, 0, 5))];
        dsp->SetMainSpectrumZoom(s.IfWidthIdx - ifSpanIdx_);
        offset = (s.ModeShift - s.FreqOffset) / 1000.0;
    }
    // The step is computed before the queue is locked.
    const double step = dsp->GetMainSpectrumRate() / n;
    dsp->LockMainSpectrum();
    {
        std::lock_guard frame(frameLock_);
        std::lock_guard hold(plot_.PlotLock());
        // N changes only together with the traces' sizes, so the worker never indexes past
        // them; a new N waits for Reconfigure.
        if (n == bins_) {
            step_ = step;
            centre_ = n / 2;
            if (source_ == 1) {
                firstBin_ = static_cast<int>(std::floor(n * 0.1));
                lastBin_ = static_cast<int>(std::floor(n * 0.9));
            }
        }
    }
    dsp->UnlockMainSpectrum();
    SetViewOffset(offset);
    if (s.TuneMode == 1 || source_ == 1) RedrawFilterMarks();
    bar_.SetDraggable(source_ == 0);
}

void CDisplay2::SetViewOffset(double offsetKHz) {
    // settings_ must already be set, since there is no null check here.
    const double centreKHz = settings_->CenterFreq / 1000.0;
    int centre = 0;
    double step = 0.0;
    {
        std::lock_guard hold(plot_.PlotLock());
        viewOffset_ = offsetKHz;
        centreFreqKHz_ = centreKHz;
        centre = centre_;
        step = step_;
    }
    // The bar and the plot take copies made under the plot's lock, so they agree with what the
    // worker measures from.
    bar_.SetScale(centreKHz + offsetKHz, step, centre);
    plot_.SetViewCentre(centre);
}

void CDisplay2::SetBrightness(int v) {
    std::lock_guard hold(plot_.PlotLock());
    // The slider value is stored converted, and the worker copies the result into converting_.
    brightness_ = display::BrightnessOf(v);
}

void CDisplay2::SetContrast(int v) {
    std::lock_guard hold(plot_.PlotLock());
    contrast_ = display::ContrastOf(v);
}

void CDisplay2::ClearMarkers() {
    std::lock_guard hold(plot_.PlotLock());
    markers_.Clear();
}

void CDisplay2::SetMarkerDelta(int flag) {
    std::lock_guard hold(plot_.PlotLock());
    markers_.SetDelta(flag);
    markerDelta_ = flag;
}

bool CDisplay2::AddMarker(int x) {
    std::lock_guard hold(plot_.PlotLock());
    return markers_.Add(x);
}

void CDisplay2::EnableZoomBar(int flag) {
    zoomBar_ = flag;
    // Disabling does not turn the bar off again; either way, the scale is rebuilt.
    if (flag != 0) bar_.SetEnabled(1);
    Reconfigure();
}

void CDisplay2::SetNetworkSource(int flag) {
    std::lock_guard hold(plot_.PlotLock());
    networkSource_ = flag != 0;
}

void CDisplay2::SetPalette(std::span<const std::uint32_t> table) { plot_.SetColourTable(table); }

void CDisplay2::SetWaterfallSpeed(int v) {
    LockSpectrum();
    ApplyWaterfallSpeed(v);
    UnlockSpectrum();
}

void CDisplay2::ApplyWaterfallSpeed(int v) {
    double r = display::SpeedRatioOf(v);
    if (CTolvaneDsp* dsp = dsp_.load()) {
        double p = dsp->GetMainSpectrumPeriod();
        bool network = false;
        {
            std::lock_guard hold(plot_.PlotLock());
            network = networkSource_;
        }
        // For a network source the ratio is adjusted from the settings before it is handed to the
        // controller.
        if (network) r = display::NetworkRatio(r, *settings_);
        dsp->SetMainSpectrumInterval(p);
        dsp->SetMainSpectrumRatio(r);
        // period_ holds the interval the controller reports back after the ratio is set. Without a
        // controller it keeps its last value, 1.0 at first.
        p = dsp->GetMainSpectrumInterval();
        period_ = p;
    }
    ratio_ = r;
    timeLabelInterval_ = display::TimeLabelInterval(period_, ratio_);
}

void CDisplay2::UpdateTimeLabels() { UpdateTimeLabelsAt(static_cast<std::int64_t>(std::time(nullptr))); }

void CDisplay2::UpdateTimeLabelsAt(std::int64_t nowSeconds) {
    // Labels are drawn only for the waterfall with ShowdBs set.
    if (function_ != 1 || settings_->ShowdBs == 0) return;
    std::int64_t position = 0;
    // While a file is open or playing, the waterfall's time follows the playback position.
    // Otherwise the position is 0.
    if (settings_->PlaybackOpen != 0 || settings_->Playing != 0) position = display::PlaybackPosition(dsp_.load());
    const std::int64_t t = display::WaterfallTime(nowSeconds, *settings_, position);
    if (auto label = display::TimeLabelAt(t, timeLabelInterval_))
        plot_.DrawTimeLabels(Pen{false, CDisplay::kPale}, *font_, *label);
}

bool CDisplay2::WriteMarkersLog(std::FILE* file, std::int64_t startSeconds, std::int64_t elapsedMs) {
    std::lock_guard hold(plot_.PlotLock());
    return markers_.WriteLogLine(file, startSeconds, elapsedMs, settings_->MkrUnits);
}

void CDisplay2::ClearTraces() {
    LockSpectrum();
    {
        std::lock_guard frame(frameLock_);
        std::lock_guard hold(plot_.PlotLock());
        for (SpectrumTrace& t : traces_) t.Reset();
        // What was read from the traces goes with them: the markers' values and the pointer's.
        markers_.MarkUnmeasured();
        plot_.SetNoData(true);
    }
    UnlockSpectrum();
    // Drawn empty at once: the next spectrum may be seconds away (at the deepest zoom at 125
    // kS/s one comes every 4.3 s) or never come (a session that has ended, a stopped file), and
    // the bar shows the new scale already.
    if (plot_.IsCreated()) Repaint(false);
}

void CDisplay2::SetDisplayFunction(int f) {
    {
        std::lock_guard hold(plot_.PlotLock());
        function_ = f;
        // A reversed waterfall starts writing at the bottom row and a normal one at the top.
        plot_.SetWaterfallRow(settings_->RevWF != 0 ? height_ - 1 : 0);
    }
    // The waterfall takes its speed from WFVel, drops the old lines and hides the passband
    // highlight. Spectrum mode runs at 255 with the highlight on.
    if (f == 1) {
        SetWaterfallSpeed(settings_->WFVel);
        plot_.ClearWaterfall();
        plot_.SetPassbandHighlight(false);
    } else {
        SetWaterfallSpeed(255);
        plot_.SetPassbandHighlight(true);
    }
    PushPlotView();
}

void CDisplay2::SetMaxHold(bool on) {
    std::lock_guard hold(plot_.PlotLock());
    hold_ = on;
}

void CDisplay2::SetPause(bool on) {
    {
        std::lock_guard hold(plot_.PlotLock());
        pause_ = on;
    }
    PushPlotView();
}

void CDisplay2::ApplySettings() { PushPlotView(); }

void CDisplay2::CopyWorkerSettings() {
    if (settings_ == nullptr) return;
    const CStatus& s = *settings_;
    const display::LevelSettings levels = display::LevelSettingsOf(s);
    std::lock_guard hold(plot_.PlotLock());
    levels_ = levels;
    wfAgc_ = s.WFAgc;
    revWF_ = s.RevWF != 0;
    mkrUnits_ = s.MkrUnits != 0;
    centreFreqKHz_ = s.CenterFreq / 1000.0;
}

void CDisplay2::PushPlotView() {
    if (settings_ == nullptr) return;
    const CStatus& s = *settings_;
    std::lock_guard hold(plot_.PlotLock());
    CopyWorkerSettings();
    MainPlotView v = plot_.View();
    v.waterfall = function_ == 1;
    v.revWF = s.RevWF != 0;
    v.pause = pause_;
    v.showdBs = s.ShowdBs != 0;
    v.mkrUnits = s.MkrUnits != 0;
    v.peakSrc = s.PeakSrc != 0;
    v.levelBarPos = s.LevelBarPos;
    v.refLevel = s.RefLevel;
    v.dBPerDivision = display::DbPerDivision(std::clamp(s.RefScaleIdx, 0, 4));
    v.palePen = Pen{false, CDisplay::kPale};
    plot_.SetView(v);
}

void CDisplay2::CheckPointerLeft() {
    if (display::WindowUnderPointer() == &plot_) return;
    plot_.SetCursorLine(0);
    plot_.SetPointerPos({-1, -1});
    std::lock_guard hold(plot_.PlotLock());
    // Only over the waterfall does the highlight go when the pointer leaves. In spectrum mode
    // SetDisplayFunction keeps it on.
    if (function_ == 1) plot_.SetPassbandHighlight(false);
}

bool CDisplay2::OnEraseBkgnd(MemDC& dc) {
    const Rect client = ClientRect();
    dc.FillRect({0, 0, client.right - 8, client.bottom - 8}, CDisplay::kBackground);
    return true;
}

void CDisplay2::OnTimer(int id) {
    if (id != origin_.x) return;
    CopyWorkerSettings();
    CheckPointerLeft();
    plot_waits::ReportIfAsked();
}

LResult CDisplay2::OnMessage(unsigned msg, WParam wp, LParam lp) {
    if (msg == ui::controls::kWmForwardedWheel) {
        // A forwarded wheel turn becomes a tune request to the owner and is reported handled even
        // with no owner.
        if (owner_ != nullptr) owner_->WheelTune(WheelDeltaOf(wp), 0);
        return 1;
    }
    if (msg == kWmReconfigure) {
        Reconfigure();
        return 0;
    }
    if (msg == kWmRefresh) {
        Refresh();
        return 0;
    }
    return Wnd::OnMessage(msg, wp, lp);
}

double CDisplay2::PixelToFreq(int b) {
    // For example, CenterFreq 7000000 Hz, offset 0, step 0.5 kHz and centre 512 give bin 532 at
    // 7000 + 20 × 0.5 = 7010 kHz.
    return settings_->CenterFreq / 1000.0 + viewOffset_ + (b - centre_) * step_;
}

int CDisplay2::FreqToPixel(double f) {
    if (step_ == 0.0) return -1;
    // Adding 0.5 before truncating rounds results at or above zero. With the numbers above, 7010
    // kHz gives 20 + 512 + 0.5, which truncates to 532.
    return static_cast<int>((f - settings_->CenterFreq / 1000.0 - viewOffset_) / step_ + centre_ + 0.5);
}

// These two are inverses. At width 1000 and centre 16384, bin 16384 sits at x 500, and x 0 is bin
// 15884.
int CDisplay2::BinToX(int b) { return width_ / 2 + b - centre_; }
int CDisplay2::XToBin(int x) { return centre_ + x - width_ / 2; }
