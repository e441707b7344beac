// The user-interface objects as the engine sees them: the few operations that DSP
// controllers and the output stage call on the main window, the main (panoramic) display,
// the passband display and the S-meter. The windows implement these; the null versions let
// the engine run, and be tested, without a user interface.
//
// Unless a line says otherwise they are called on the user-interface thread (in the server,
// the session's command thread); a controller that holds a window pointer may call it at
// any time after AttachOutput.
#pragma once

#include "engine/dsp/spectrum/spectrum_queue.h"
#include "engine/receiver/notifier.h"

class CTolvaneDsp;

// The main panoramic display.
class CDisplay2View {
public:
    virtual ~CDisplay2View() = default;
    // Redraws after a change of tuning or spectrum source; the caller holds the chain lock.
    virtual void Refresh() = 0;
    // Rebuilds scale, sizes and traces after a change of rate, span, FFT size or source. The
    // remote controller also calls it on its receive thread, holding the chain lock, when the
    // scale of the server's spectrum changes.
    virtual void Reconfigure() = 0;
    // Moves the passband marks to the current filter edges.
    virtual void UpdateFilterMarks() = 0;
    // The function the main spectrum queue calls with each spectrum, this display being its
    // user value; it runs on the queue's worker thread.
    virtual SpectrumCallback GetSpectrumCallback() = 0;
    // Binds the display to the controller now attached to the output (null: none).
    virtual void SetDsp(CTolvaneDsp* dsp) = 0;
};

// The passband display.
class CDisplaySecView {
public:
    virtual ~CDisplaySecView() = default;
    // Recomputes the frequency scale after a change of bandwidth class or demodulator.
    virtual void UpdateScale() = 0;
    // Rebuilds the scale and the spectrum size; the caller holds the chain lock (the remote
    // controller calls it on its receive thread as well, as for the main display).
    virtual void Reconfigure() = 0;
    // As CDisplay2View's, for the passband spectrum queue.
    virtual SpectrumCallback GetSpectrumCallback() = 0;
    virtual void SetDsp(CTolvaneDsp* dsp) = 0;
    // New filter edges as fractions of the passband spectrum's rate (cycles per sample,
    // -0.4..0.4): the display moves its marks and applies them with CTolvaneDsp::SetPassband.
    virtual void SetPassband(double low, double high) = 0;
    // The filter width shown, in Hz.
    virtual void SetBandwidthText(double widthHz) = 0;
    // Shows (1) or hides (0) that AM splatter rejection is on.
    virtual void SetAmRejection(int on) = 0;
};

// The S-meter.
class CSMeterView {
public:
    // The level of no signal at all: the meter's level before its first reading, which draws
    // no bar and which the control port reads as 0.
    static constexpr double kNoSignalDbm = -200.0;

    virtual ~CSMeterView() = default;
    // One reading (every 100 ms): converter overload 0/1, demodulator lock 0/1, calibrated
    // level in dBm. The meter keeps the level in whole tenths of a dB, truncated.
    virtual void SetLevel(int overload, int locked, double levelDbm) = 0;
    // The last level kept, in dBm (-200 before the first reading).
    virtual double GetLevel() = 0;
    // 1 while a down-converter is in use: the scale moves 20 dB down and the squelch and
    // upper-mute marks are switched off.
    virtual void SetConverterScale(int on) = 0;
};

// The main window.
class CMainWndView {
public:
    virtual ~CMainWndView() = default;
    // The window's displays and meter: they live as long as the window.
    virtual CDisplay2View* GetMainDisplay() = 0;
    virtual CDisplaySecView* GetSecDisplay() = 0;
    virtual CSMeterView* GetSMeter() = 0;
    // Where engine failures the user must see are told.
    virtual CNotifier& GetNotifier() = 0;
    // Switches the automatic-notch and CW-peak controls (1 on, 0 off), which apply the state
    // to the active controller.
    virtual void SetAutoNotch(int on) = 0;
    virtual void SetCwPeak(int on) = 0;
};

// ---- Null versions: they draw nothing and show nothing. ----

class CNullDisplay2View final : public CDisplay2View {
public:
    void Refresh() override {}
    void Reconfigure() override {}
    void UpdateFilterMarks() override {}
    // A callback that ignores every spectrum.
    SpectrumCallback GetSpectrumCallback() override;
    void SetDsp(CTolvaneDsp*) override {}
};

class CNullDisplaySecView final : public CDisplaySecView {
public:
    void UpdateScale() override {}
    void Reconfigure() override {}
    SpectrumCallback GetSpectrumCallback() override;
    void SetDsp(CTolvaneDsp*) override {}
    void SetPassband(double, double) override {}
    void SetBandwidthText(double) override {}
    void SetAmRejection(int) override {}
};

// Keeps the level as the meter does, so that the controller's reading works headless.
class CNullSMeterView final : public CSMeterView {
public:
    void SetLevel(int overload, int locked, double levelDbm) override;
    double GetLevel() override { return levelTenths_ * 0.1; }
    void SetConverterScale(int) override {}

private:
    int levelTenths_ = -2000;
};

// Owns a null display, passband display and meter; messages go to the null notifier unless
// another is given.
class CNullMainWndView final : public CMainWndView {
public:
    CNullMainWndView() = default;
    explicit CNullMainWndView(CNotifier& notifier) : notifier_(&notifier) {}

    CDisplay2View* GetMainDisplay() override { return &mainDisplay_; }
    CDisplaySecView* GetSecDisplay() override { return &secDisplay_; }
    CSMeterView* GetSMeter() override { return &sMeter_; }
    CNotifier& GetNotifier() override { return *notifier_; }
    void SetAutoNotch(int) override {}
    void SetCwPeak(int) override {}

private:
    CNullDisplay2View mainDisplay_;
    CNullDisplaySecView secDisplay_;
    CNullSMeterView sMeter_;
    CNotifier* notifier_ = &NullNotifier();
};
