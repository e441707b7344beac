#pragma once
// CDisplaySec: the passband display. The spectrum of the demodulator's passband (after the
// notch, before the passband filter) on a 204 x 147 compact plot, with the filter edges, the
// notch and AM-rejection marks, the bandwidth text and the "AMRej" label. On it the user sets
// the filter edges, moves or widens the passband, places and sizes the notch, sets the AM
// splatter-rejection level, and tunes by dragging or double-clicking.
//
// Units: frequencies are Hz relative to the tuned frequency, PixelToFreq(b) = ModeShift +
// (b - c) x k with k = passband rate / N. Filter edges, notch and AM-rejection positions are
// fractions of the passband rate (cycles per sample); fraction v lies at column
// col(v) = trunc(N v + W / 2).
//
// Threads: OnSpectrum and the repaint run on the passband spectrum worker, holding the frame
// lock for the whole frame and the plot's lock while it converts the spectrum; everything else
// on the GUI thread. N, scale and trace sizes change while the passband queue's lock, the frame
// lock and the plot's lock are held.

#include <string>

#include "engine/control/ui_views.h"
#include "engine/dsp/filters/kaiser_filter.h"
#include "ui/display/display.h"

class CDisplay2;

class CDisplaySec : public CDisplay, public CDisplaySecView {
public:
    // The passband spectrum's size: index 4 of the table 8192, 4096, 2048, 1024, 256.
    static constexpr int kBins = 256;
    // The band-pass's own passband until one is set, cycles per sample.
    static constexpr double kInitialEdge = CDspKaiserBPFFir::kInitialEdge;
    // Edges stay within +-kEdgeLimit and at least kMinWidth apart.
    static constexpr double kEdgeLimit = 0.4;
    static constexpr double kMinWidth = 0.02;
    // An edge is hit within this many columns; the high edge wins when both are.
    static constexpr int kEdgeHitColumns = 5;
    static constexpr int kNotchMinWidth = 20;
    static constexpr int kTimerMs = 100;
    // Posted to the display by Reconfigure called off the GUI thread.
    static constexpr unsigned kWmReconfigure = platform::gui::kWmApp + 20;

    CDisplaySec();

    void ApplyFftSize(int) override {}
    void SetTunedFrequency(double) override {}
    void OnPlotDoubleClick(unsigned flags, int x, int y) override;
    void OnPlotRButtonUp(unsigned flags, int x, int y) override;
    void OnPlotDragStart(unsigned flags, int x, int y) override;
    void OnPlotLButtonUp(unsigned flags, int x, int y) override;
    void OnPlotMouseMove(unsigned flags, int x, int y) override;
    void OnPlotRButtonDown(unsigned flags, int x, int y) override;
    // Scale, bar, trace sizes and the passband FFT size, under the passband queue's lock. Off
    // the GUI thread it is posted to the display's window.
    void Reconfigure() override;
    // The scale again, except while the passband is being dragged.
    void UpdateScale() override;
    // As CDisplay's, then the bar is disabled, the passband columns set and the notch mark
    // shown (off the plot until placed).
    bool Create(CStatus* settings, platform::gui::Point origin, const platform::gui::Rect& margins,
                platform::gui::Size plot, platform::gui::Wnd* parent, DisplayOwner* owner, int id) override;
    const char* GetName() const override { return "CDisplaySec"; }
    void OnSpectrum(const double* db, int n, double rateKHz) override;
    double PixelToFreq(int b) override;
    void UpdateTrace(int row, const double* db) override;
    void DrawPlot(platform::gui::MemDC& dc) override;

    // The passband queue's callback: user is the display as a CDisplaySecView*, as the
    // controller registers it.
    ::SpectrumCallback GetSpectrumCallback() override { return &CDisplaySec::SecSpectrumCallback; }
    static void SecSpectrumCallback(const double* db, int n, double rateKHz, void* user);
    void SetDsp(CTolvaneDsp* dsp) override { CDisplay::SetDsp(dsp); }
    // Edges as fractions of the passband rate: marks, then CTolvaneDsp::SetPassband.
    void SetPassband(double low, double high) override;
    // "%.1f Hz" below 1000 Hz, else "%.2f kHz".
    void SetBandwidthText(double widthHz) override;
    // The "AMRej" label and the AM-rejection mark on (1) or off (0).
    void SetAmRejection(int on) override;
    // The main window's PBT/Notch buttons: the mouse and wheel place and size the notch.
    void SetNotchMode(int on) { notchMode_ = on != 0; }
    // The notch mark goes off the plot.
    void HideNotch();
    // The edges in kHz relative to the tuned frequency (both 0 before settings are bound).
    void GetPassbandKhz(double& highKHz, double& lowKHz);
    // The main display that shows the tuning this display moves.
    void SetMainDisplay(CDisplay2* main) { main_ = main; }

    // The forwarded wheel: sizes the notch, or widens (delta > 0) or narrows the passband by
    // 4 columns a side (1 with Shift). flags are the kMk* key flags.
    void OnWheel(int delta, unsigned flags);

    // Read-outs (GUI thread; tests).
    double LowEdge() const { return low_; }
    double HighEdge() const { return high_; }
    int NotchWidth() const { return notchWidth_; }
    int NotchColumn() const { return notchX_; }
    int AmRejectColumn() const { return amRejectX_; }
    bool AmRejectLabel();
    std::string BandwidthText();
    double PendingCentreKhz() const { return pendingCentre_; }
    bool IsPassbandDragging() const { return passbandDrag_; }
    int Column(double v) const;
    double Fraction(int x) const;

protected:
    void OnTimer(int id) override;
    platform::gui::LResult OnMessage(unsigned msg, platform::gui::WParam wp, platform::gui::LParam lp) override;

    void KeepDrawnState() override;

private:
    enum Edge { kNone = -1, kHigh = 0, kLow = 1 };
    bool NotchHandling(unsigned flags) const;
    // Which edge is under column x; sets the cursor unless the left button is held.
    Edge HitTest(unsigned flags, int x);
    void MoveEdge(Edge edge, int x);
    void ApplyScale();

    CDisplay2* main_ = nullptr;
    double low_ = -kInitialEdge, high_ = kInitialEdge;
    // Under the plot's lock: the worker draws them.
    std::string bandwidthText_;
    bool amRejectLabel_ = false;
    // What the frame being made is drawn with (under the frame lock).
    struct DrawnState {
        std::string bandwidthText;
        bool amRejectLabel = false;
        int centre = 0;
    } drawn_;

    int notchWidth_ = 10;
    bool notchMode_ = false;
    bool notchDrag_ = false;
    int notchX_ = -10;
    int amRejectX_ = 0;
    bool passbandDrag_ = false;
    bool scroll_ = false;
    bool edgeDrag_ = false;
    Edge dragEdge_ = kNone;
    int dragColumn_ = 0;
    double pendingCentre_ = 0.0;  // kHz
};
