#pragma once
// CDisplay2: the main panoramic display. The spectrum of the whole sampled band (source 0) or
// of the band around the tuned signal (source 1, the IF), drawn as the live trace with an
// optional peak-hold trace, or as a waterfall with UTC time labels; up to eight markers with
// readouts; a CPlotWnd2 with a CSlideBar3 under it. It follows CDisplay's design (bin
// coordinates, traces, markers, calibration) without deriving from it.
//
// Frequencies are kHz: bin b is at CenterFreq/1000 + V + (b - c) x k, k = rate / N.
//
// Threads: OnSpectrum, UpdateTrace, DrawPlot and Repaint run on the main spectrum worker,
// which holds the main queue's lock, then the display's frame lock for the whole frame. It
// takes the plot's lock only for moments: to copy what it converts and draws with, to swap the
// converted traces in (readers of the traces hold it) and measure the readout and markers,
// and within the plot's own Draw, AddWaterfallLine and Blit; the conversion and the drawing
// are done without it. Everything else runs on the GUI thread, which also makes a frame
// (under the same frame lock) where it empties the traces or binds a controller. N, the
// scale, the trace sizes and the update speed change while the queue's lock and the frame
// lock are held (a controller bound before may still be delivering a frame under a queue lock
// of its own); the display's own state that the worker reads (function, hold, pause,
// brightness, contrast, markers) changes under the plot's lock. The worker never reads the
// settings record, which the GUI thread writes: what it needs of it (calibration, reference
// level and scale, waterfall AGC, reversed waterfall, marker units, and the centre frequency
// its markers are measured from) is a copy taken under the plot's lock by ApplySettings and by
// the 100 ms timer; the centre frequency also by every change of the view's scale
// (SetViewOffset), so that the markers follow a retune together with the bar. Lock order:
// queue, then frame, then plot.

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <span>

#include "engine/control/status.h"
#include "engine/control/tolvane_dsp.h"
#include "engine/control/ui_views.h"
#include "platform/gui/gui_font.h"
#include "platform/gui/wnd.h"
#include "ui/display/display_owner.h"
#include "ui/display/level_scale.h"
#include "ui/display/marker_list.h"
#include "ui/display/noise_floor.h"
#include "ui/display/spectrum_trace.h"
#include "ui/plot/plot_display.h"
#include "ui/plot/plot_wnd2.h"
#include "ui/plot/slide_bar.h"

class CDisplaySec;

class CDisplay2 : public platform::gui::Wnd, public PlotDisplay2, public CDisplay2View {
public:
    // FFT sizes of the wideband source by width index 0..8 and of the IF source by 0..5.
    static constexpr std::array<int, 9> kMainSizes = {262144, 131072, 65536, 32768, 16384, 8192, 4096, 2048, 1024};
    static constexpr std::array<int, 6> kIfSizes = {32768, 16384, 8192, 4096, 2048, 1024};
    static constexpr std::array<int, 3> kBlockCounts = {1, 2, 4};
    // The band a legacy server sends: 822 bins around the centre.
    static constexpr int kLegacyServerBins = 822;
    static constexpr int kPointerCheckMs = 100;
    static constexpr int kBarHeight = 20;
    // Posted to the display by Reconfigure and Refresh called off the GUI thread.
    static constexpr unsigned kWmReconfigure = platform::gui::kWmApp + 20;
    static constexpr unsigned kWmRefresh = platform::gui::kWmApp + 21;

    CDisplay2();
    ~CDisplay2() override;

    virtual const char* GetName() const { return "CDisplay2"; }
    // As CDisplay::Create, with the main plot and bar; the bar is enabled.
    virtual bool Create(CStatus* settings, platform::gui::Point origin, const platform::gui::Rect& margins,
                        platform::gui::Size plot, platform::gui::Wnd* parent, DisplayOwner* owner, int id);
    ::SpectrumCallback GetSpectrumCallback() override { return &CDisplay2::SpectrumCallback; }
    // Rebuilds N, span, scale and trace sizes for the current source, rate, width and block
    // count, then clears the traces. Called on another thread (a network controller's receive
    // thread), it is carried out on the GUI thread, where the windows it rescales live.
    void Reconfigure() override;
    // After a retune: the scale of the current source.
    virtual void UpdateScale();
    virtual void OnSpectrum(const double* db, int n, double rateKHz);
    virtual void DrawPlot(platform::gui::MemDC& dc);
    // Row's next levels (row 0 keeps maxima with hold on; the same while paused) and their
    // rows or colours, beside the trace shown: the worker swaps them in, and then feeds the
    // pointer readout and measures the markers from trace 0.
    virtual void UpdateTrace(int row, const double* db);
    // The frequency of bin b (kHz) with the centre frequency as the settings record holds it
    // now (GUI thread).
    virtual double PixelToFreq(int b);
    // The bin of frequency f (kHz), rounded; -1 while the step is 0.
    virtual int FreqToPixel(double f);
    virtual int BinToX(int b);
    virtual int XToBin(int x);
    // 0 spectrum traces, 1 waterfall.
    virtual void SetDisplayFunction(int f);
    void SetPlotPainted(int) override {}

    // Tuning by mouse and bar (display2_tuning.cpp). TuneMode 0 is offset tuning (the tuned
    // frequency moves inside the band, CenterFreq stays), 1 centre tuning (FreqOffset 0).
    // Requests the input refuses, or that would take the tuning line off the plot, are
    // dropped silently.
    //
    // A drag inside the passband (or on the tuning line) in offset tuning on the wideband
    // source; with Ctrl held the drag pans the view instead.
    void OnPlotDragStart(unsigned flags, int x, int y) override;
    void OnPlotLButtonUp(unsigned flags, int x, int y) override;
    // Tunes to the frequency under x, snapped by SnapIdx outside the IF source, CW and USER.
    void OnPlotDoubleClick(unsigned flags, int x, int y) override;
    void OnPlotMouseMove(unsigned flags, int x, int y) override;
    // A marker at the peak column near the pointer with PeakSrc, else at x.
    void OnPlotRButtonDown(unsigned flags, int x, int y) override;
    void OnPlotRButtonUp(unsigned, int, int) override {}
    virtual bool CanSlideBy(int) { return true; }
    void OnSlideBegin(int knob) override;
    // knob: the bin that comes to the centre. Ctrl pans; otherwise the centre moves there and
    // the tuning line keeps its column.
    void OnSlideMove(int knob, unsigned flags) override;
    void OnSlideEnd() override {}
    // Moves the view so that bin `knob` becomes the centre while the tuned frequency stays.
    void PanView(int knob);
    virtual void RedrawFilterMarks() { UpdateFilterMarks(); }
    // After a retune: FollowTuning while the main window is retuning, else Reconfigure.
    void Refresh() override;
    // The passband marks from the passband display's edges around the tuned frequency.
    void UpdateFilterMarks() override;
    // Edges low and high in kHz relative to the tuned frequency.
    void SetFilterMarks(double lowKHz, double highKHz);
    // The tuning line to the bin of f (kHz), then the filter marks.
    void SetTunedFrequency(double fKHz);
    // True when the tuning at this FreqOffset (Hz) lies in columns 2..W - 3.
    bool IsFrequencyVisible(int offsetHz);
    // Re-centres so that the tuning line keeps its column after a retune (wideband source);
    // during file activity the view stays inside the recorded span.
    void FollowTuning();
    // After the main window changed size (flag 1): as FollowTuning with the line's distance
    // from the centre scaled to the new width.
    void KeepTuningVisible(int flag);
    // The passband display that gives the filter edges (null: edges on the tuning line).
    void SetSecDisplay(CDisplaySec* sec) { sec_ = sec; }

    // Keeps the origin; plot (W0 + dw) x (H0 + dh), window 20 pixels higher, bar moved down by
    // dh and widened by dw.
    void Reposition(int dw, int dh);
    void SetDsp(CTolvaneDsp* dsp) override;
    bool IsCreated() const { return settings_ != nullptr; }
    // The main spectrum queue's callback: user is the display as a CDisplay2View*.
    static void SpectrumCallback(const double* db, int n, double rateKHz, void* user);
    void SetViewOffset(double offsetKHz);
    void SetBrightness(int v);
    void SetContrast(int v);
    void ClearMarkers();
    void SetMarkerDelta(int flag);
    // A marker at plot column x; false when eight exist.
    bool AddMarker(int x);
    void EnableZoomBar(int flag);
    void SetNetworkSource(int flag);
    // 256 waterfall colours 0x00RRGGBB.
    void SetPalette(std::span<const std::uint32_t> table);
    // Speed slider 0..255 (255 in spectrum mode): the share of spectra shown, and the
    // time-label interval that follows from it.
    void SetWaterfallSpeed(int v);
    // Main-window timer 8 (every second): a time label on the newest waterfall line.
    void UpdateTimeLabels();
    void UpdateTimeLabelsAt(std::int64_t nowSeconds);
    // Main-window timer 7: one markers-log line.
    bool WriteMarkersLog(std::FILE* file, std::int64_t startSeconds, std::int64_t elapsedMs);
    // Empties both traces and marks every marker unmeasured (their readouts and log values go
    // until a spectrum measures them again), and draws the plot so at once.
    void ClearTraces();
    // The pointer-leave check (the 100 ms timer): off the plot, the cursor line and readout go,
    // and over the waterfall the passband overlay too.
    void CheckPointerLeft();

    // Switches the main window keeps for the display: max hold, pause, the spectrum source
    // (0 wideband, 1 IF) and the IF span index.
    void SetMaxHold(bool on);
    void SetPause(bool on);
    void SetSpectrumSource(int source) { source_ = source; }
    int SpectrumSource() const { return source_; }
    void SetIfSpanIndex(int index) { ifSpanIdx_ = index; }
    // Hands the settings the plot draws with (reference level, scale, RevWF, Labels, units,
    // peak readout, level-bar place) to the plot, and those the worker converts with
    // (calibration, reference level and scale, WFAgc, RevWF, units) to the display; after any
    // change of them. The 100 ms timer takes the worker's copy again, for what changes the
    // calibration elsewhere (a retune's preselector band, a played file's front end, a
    // server's converter).
    void ApplySettings();

    // Read-outs (GUI thread; tests).
    CPlotWnd2& Plot() { return plot_; }
    CSlideBar3& Bar() { return bar_; }
    SpectrumTrace& Trace(int i) { return traces_[static_cast<size_t>(i)]; }
    const MarkerList& Markers() const { return markers_; }
    NoiseFloorHistogram& Histogram() { return histogram_; }
    int Bins() const { return bins_; }
    int CentreBin() const { return centre_; }
    int FirstBin() const { return firstBin_; }
    int LastBin() const { return lastBin_; }
    double Step() const { return step_; }
    double ViewOffset() const { return viewOffset_; }
    double Brightness() const { return brightness_; }
    double Contrast() const { return contrast_; }
    double SpeedRatio() const { return ratio_; }
    double SpectrumPeriod() const { return period_; }
    int TimeLabelInterval() const { return timeLabelInterval_; }
    int DisplayFunction() const { return function_; }
    int TuneBin() const { return tuneBin_; }
    int LowEdgeBin() const { return lowEdgeBin_; }
    int HighEdgeBin() const { return highEdgeBin_; }
    bool IsDragging() const { return dragging_; }
    double SmoothedLevel() const { return smoothedLevel_; }
    // The pointer readout last handed to the plot.
    CPlotWnd::Readout LastReadout();

protected:
    bool OnEraseBkgnd(platform::gui::MemDC& dc) override;
    void OnTimer(int id) override;
    platform::gui::LResult OnMessage(unsigned msg, platform::gui::WParam wp, platform::gui::LParam lp) override;

private:
    void LevelsToColours(SpectrumTrace& t);
    double EstimateNoiseFloor(std::span<const double> values);
    void ReadoutAndMarkers(double calibrationDb);
    // PixelToFreq from the worker's copy of the centre frequency (plot's lock held).
    double CopiedPixelToFreq(int b) const;
    // The update speed with the queue's lock already held.
    void ApplyWaterfallSpeed(int v);
    // After a resize, once the new scale is set: the waterfall's lines redrawn at their
    // frequencies (queue's lock held).
    void RescaleWaterfallLines();
    void PushPlotView();
    // The worker's copy of the settings, from the record (GUI thread).
    void CopyWorkerSettings();
    // The frame: the plot, then the traces or the waterfall, then the markers. newSpectrum:
    // trace 0 holds a spectrum just received, whose colours become the waterfall's newest
    // line. Without one (the first frame for a new controller, its traces just reset to row
    // 500, which reads as the colour table's last, brightest colour) the waterfall shows
    // only the lines it has. Takes the frame lock.
    void Repaint(bool newSpectrum);
    // Repaint's drawing, with the frame lock held and drawn_ taken.
    void DrawFrame(bool newSpectrum);
    // What the frame is drawn with of the state the GUI thread changes (plot's lock held).
    void KeepDrawnState();
    void LockSpectrum();
    void UnlockSpectrum();
    // The centre g (Hz) that keeps the tuning line `distanceBins` from the centre with `width`
    // columns shown; moves the tuned frequency onto the view's edge during file activity, or
    // to the centre when centreOutside.
    void KeepTuning(double distanceBins, int width, bool centreOutside);
    // True when f +- W x k / 2 (kHz) lies strictly inside the input's span.
    bool ViewInsideSpan(double fKHz);
    // Stores FreqOffset and applies it to the controller and, with toOwner, to the main window.
    void ApplyOffset(int hz, bool toOwner);

    CStatus* settings_ = nullptr;
    DisplayOwner* owner_ = nullptr;
    // Held across the making of a frame, and by the GUI thread where it changes what frames
    // are made from (sizes, scale, traces) or resizes the plot. Recursive.
    std::recursive_mutex frameLock_;
    // A copy, for the frame being made, of the state it is drawn with (under frameLock_).
    struct DrawnState {
        int function = 0;
        MarkerList markers;
        bool mkrUnits = false;
    } drawn_;
    std::atomic<CTolvaneDsp*> dsp_{nullptr};
    platform::gui::Point origin_;
    platform::gui::Size size0_, previousSize_;
    CPlotWnd2 plot_;
    CSlideBar3 bar_;
    std::unique_ptr<platform::gui::GuiFont> font_;

    // Scale, under the queue's, the frame and the plot's locks.
    int width_ = 0, height_ = 0;
    int bins_ = 0, firstBin_ = 0, lastBin_ = 0, blocks_ = 1, centre_ = 0;
    double step_ = 0.0;        // kHz per bin
    double viewOffset_ = 0.0;  // kHz
    std::array<SpectrumTrace, 2> traces_;  // 0 live, 1 peak hold

    // The display's own state, under the plot's lock.
    int function_ = 0;
    bool hold_ = false;
    bool pause_ = false;
    bool networkSource_ = false;
    double brightness_ = 20.0;
    double contrast_ = 2.0;
    MarkerList markers_;
    int markerDelta_ = 0;
    NoiseFloorHistogram histogram_;
    double smoothedLevel_ = 0.0;  // worker only
    // What the worker converts the spectrum with, copied under the plot's lock, and the traces
    // it converts it into (under the frame lock).
    struct Converting {
        bool hold = false;
        bool pause = false;
        int function = 0;
        bool network = false;
        int wfAgc = 0;
        double brightness = 20.0;
        double contrast = 2.0;
        display::LevelSettings levels;
    } converting_;
    std::array<SpectrumTrace, 2> next_;
    // The worker's copy of the settings, under the plot's lock.
    display::LevelSettings levels_;
    int wfAgc_ = 0;
    bool revWF_ = false;
    bool mkrUnits_ = false;
    double centreFreqKHz_ = 0.0;  // CenterFreq / 1000
    CPlotWnd::Readout readout_;   // under the plot's lock
    // Where the bins lie in frequency: bin c's frequency (kHz), c and the step (kHz per bin).
    struct BinScale {
        double centreKHz = 0.0;
        int centre = 0;
        double step = 0.0;
        bool operator==(const BinScale&) const = default;
    };
    // The scale of the view now, and the one trace 0's levels were measured at: each spectrum
    // taken sets it, the frames under Pause keep it (plot's lock, worker).
    BinScale ViewScale() const { return {centreFreqKHz_ + viewOffset_, centre_, step_}; }
    BinScale measuredAt_;
    // The scale the waterfall's lines were drawn at, from a resize until Reconfigure redraws
    // them at the new one (centre frequency of bin c, kHz; kHz per bin). Under the plot's lock.
    struct LinesScale {
        bool pending = false;
        double centreKHz = 0.0;
        double step = 0.0;
    } linesScale_;

    // GUI thread.
    int source_ = 0;
    int ifSpanIdx_ = 5;
    int zoomBar_ = 1;
    int tuneBin_ = 0, lowEdgeBin_ = 0, highEdgeBin_ = 0;
    bool dragging_ = false;
    int dragColumn_ = 0;
    unsigned dragFlags_ = 0;
    CDisplaySec* sec_ = nullptr;
    int timeLabelInterval_ = 60;
    double period_ = 1.0;
    double ratio_ = 1.0;
};
