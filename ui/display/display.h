#pragma once
// CDisplay: the base of the spectrum displays built on the compact plot (the passband display):
// a child window that holds one CPlotWnd and, under it, a CSlideBar. Spectra arrive through
// SpectrumCallback on the feeding queue's worker, which converts, draws into the plot's bitmap
// and hands the frame to the screen (Repaint), all under the plot's lock.
//
// Bin coordinates: one bin is one plot column; bin b is drawn at column W/2 + b - c, c being
// the centre bin. Only the usable bins floor(0.1 N)..floor(0.9 N) are drawn.
//
// Threads: SpectrumCallback, OnSpectrum, UpdateTrace, DrawPlot and Repaint run on the worker;
// everything else on the GUI thread. The worker holds the feeding queue's lock and then the
// display's frame lock for the whole frame, and the plot's lock only to convert the spectrum
// into the traces and to copy what the frame is drawn with; the drawing is done without it.
// Trace sizes, N and the scale change only while the feeding queue is locked (LockSpectrum),
// the frame lock and the plot's lock are held, in that order, which is the order the worker
// takes them in. The worker never reads the settings record, which the GUI thread writes: the
// calibration and reference level it converts with are a copy taken under the plot's lock
// (ApplyLevels).

#include <array>
#include <atomic>
#include <mutex>

#include "engine/control/status.h"
#include "engine/control/tolvane_dsp.h"
#include "engine/dsp/spectrum/spectrum_queue.h"
#include "platform/gui/gui_font.h"
#include "platform/gui/wnd.h"
#include "ui/display/display_owner.h"
#include "ui/display/level_scale.h"
#include "ui/display/marker_list.h"
#include "ui/display/spectrum_trace.h"
#include "ui/plot/plot_display.h"
#include "ui/plot/plot_wnd.h"
#include "ui/plot/slide_bar.h"

// Which spectrum queue feeds a display.
enum class SpectrumFeed { kMain, kSec };

class CDisplay : public platform::gui::Wnd, public PlotDisplay {
public:
    // Colours (0x00BBGGRR) of the displays.
    static constexpr platform::gui::ColorRef kRed = 0x0000FF;     // cursor line
    static constexpr platform::gui::ColorRef kOrange = 0x0080FF;  // tuning line, notch mark
    static constexpr platform::gui::ColorRef kGrey = 0x606060;    // peak-hold trace
    static constexpr platform::gui::ColorRef kPale = 0xE8FFE8;    // live trace, markers
    static constexpr platform::gui::ColorRef kAmber = 0x38CBF5;   // passband labels
    static constexpr platform::gui::ColorRef kBackground = 0x000000;
    static constexpr platform::gui::ColorRef kGrid = 0x202020;
    static constexpr int kPointerCheckMs = 100;
    static constexpr int kBarHeight = 20;

    explicit CDisplay(SpectrumFeed feed) : feed_(feed) {}
    ~CDisplay() override;

    // The operations a display adds to its window, in the order of their slots.
    virtual ::SpectrumCallback GetSpectrumCallback() { return &CDisplay::SpectrumCallback; }
    virtual void ApplyFftSize(int n) = 0;
    virtual void SetDisplayFunction(int f) { function_ = f; }
    // The tuned frequency in the display's unit.
    virtual void SetTunedFrequency(double f) = 0;
    void OnPlotDoubleClick(unsigned flags, int x, int y) override = 0;
    void OnPlotRButtonUp(unsigned, int, int) override {}
    void OnPlotDragStart(unsigned flags, int x, int y) override = 0;
    void OnPlotLButtonUp(unsigned flags, int x, int y) override = 0;
    void OnPlotMouseMove(unsigned flags, int x, int y) override = 0;
    void OnPlotRButtonDown(unsigned flags, int x, int y) override = 0;
    // The bar's notifications: the passband display's bar stays disabled, so nothing slides.
    virtual bool CanSlideBy(int) { return false; }
    // The plot reports each copy to the screen; nothing to do.
    void SetPlotPainted(int) override {}
    virtual void OnSlideBegin(int) {}
    virtual void OnSlideEnd() {}
    virtual void OnSlideMove(int, unsigned) {}
    virtual void Reconfigure() = 0;
    virtual void UpdateScale() = 0;
    // The window (origin, margins left/top/right/bottom, plot W x H, 23 pixels for the bar),
    // the plot at (left, top), the bar under it, and the 100 ms pointer-leave timer whose id is
    // the x origin. False when a window cannot be made.
    virtual bool Create(CStatus* settings, platform::gui::Point origin, const platform::gui::Rect& margins,
                        platform::gui::Size plot, platform::gui::Wnd* parent, DisplayOwner* owner, int id);
    virtual const char* GetName() const { return "CDisplay"; }
    virtual void OnSpectrum(const double* db, int n, double rateKHz) = 0;
    // True when the first and last usable bins are on the plot, give or take 10 columns.
    virtual bool IsFullSpanVisible();
    virtual int BinToX(int b) { return width_ / 2 + b - centre_; }
    virtual double PixelToFreq(int b) = 0;
    virtual void UpdateTrace(int row, const double* db) = 0;
    virtual void DrawPlot(platform::gui::MemDC& dc) = 0;

    int XToBin(int x) const { return centre_ + x - width_ / 2; }
    // Moves the window down by dy (main-window layout) and repaints the bar.
    void Reposition(int dy);
    // Binds the controller (again on every change of controller), reconfigures, repaints.
    void SetDsp(CTolvaneDsp* dsp);
    bool IsCreated() const { return settings_ != nullptr; }
    // The queue's callback: user is the display.
    static void SpectrumCallback(const double* db, int n, double rateKHz, void* user);
    // Background, grid and marks, then DrawPlot, then the frame to the screen; the frame
    // lock held across the three.
    void Repaint();
    // Both traces back to no data, holding the feeding queue's lock.
    void ClearTraces();
    // ClearTraces, and the plot drawn at once without them: for when no spectrum is coming to
    // redraw it (the session that fed the display has ended).
    void ClearTracesAndRedraw() {
        ClearTraces();
        Repaint();
    }
    // The rows of trace `index` from levels db (N values) with the copied calibration and
    // reference level.
    void LevelsToRows(int index, const double* db);
    // Copies the calibration and reference level from the settings record for the worker
    // (GUI thread). The main window calls it after changing them; the 100 ms timer calls it
    // as well, for what changes them elsewhere (a retune's preselector band, a played file's
    // front end, a server's converter).
    void ApplyLevels();
    // The pointer-leave check (the 100 ms timer): off the plot, the cursor line and readout go.
    void CheckPointerLeft();

    CPlotWnd& Plot() { return plot_; }
    CSlideBar& Bar() { return bar_; }
    SpectrumTrace& Trace(int i) { return traces_[static_cast<size_t>(i)]; }

protected:
    bool OnEraseBkgnd(platform::gui::MemDC& dc) override;
    void OnTimer(int id) override;
    void LockSpectrum();
    void UnlockSpectrum();
    // Copies what the frame is drawn with of the state the GUI thread changes (plot's lock
    // held); the drawing then reads only the copy.
    virtual void KeepDrawnState() {}
    // Repaint's drawing, with the frame lock held and the drawn state kept.
    void DrawFrame();

    SpectrumFeed feed_;
    // Held across the making of a frame, and by the GUI thread where it changes what frames
    // are made from (sizes, scale, traces). Recursive.
    std::recursive_mutex frameLock_;
    CStatus* settings_ = nullptr;
    DisplayOwner* owner_ = nullptr;
    std::atomic<CTolvaneDsp*> dsp_{nullptr};
    platform::gui::Point origin_;
    CPlotWnd plot_;
    CSlideBar bar_;
    // Scale: written under the queue's, the frame and the plot's locks, read on the worker.
    int width_ = 0, height_ = 0;
    double step_ = 0.0;  // per bin: kHz on a main-spectrum display, Hz on the passband display
    int bins_ = 0, firstBin_ = 0, lastBin_ = 0, blocks_ = 1;
    int centre_ = 0, originY_ = 0;
    std::array<SpectrumTrace, 2> traces_;  // 0 live, 1 peak hold
    int liveTrace_ = 0;
    display::LevelSettings levels_;  // under the plot's lock
    int function_ = 0;
    MarkerList markers_;
    std::unique_ptr<platform::gui::GuiFont> font_;
};
