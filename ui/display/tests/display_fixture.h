#pragma once
// A main display on a host window, bound to a recording fake controller, with a fake owner
// and a pointer probe the test moves.
//
// The controller fake comes first: the receiver's headers use a name that the toolkit's
// headers define as a macro.
#include "engine/control/tests/fake_dsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "platform/gui/wnd.h"
#include "ui/display/display2.h"
#include "ui/display/pointer_probe.h"

// Records the main window's operations. SetCenterFrequencyKhz and SetCenterFrequency store
// the centre as the main window does (kHz rounded to the nearest hertz).
struct FakeOwner : DisplayOwner {
    CStatus* status = nullptr;
    std::vector<int> wheel;
    CCallLog log;
    bool fileMode = false;
    bool retuning = false;
    void WheelTune(int delta, unsigned flags) override {
        EXPECT_EQ(flags, 0u);
        wheel.push_back(delta);
    }
    void SetFrequencyOffset(int hz) override { log.Add("SetFrequencyOffset", hz); }
    void SetCenterFrequencyKhz(double kHz) override {
        log.Add("SetCenterFrequencyKhz", kHz);
        if (status != nullptr) status->CenterFreq = static_cast<int>(std::lround(kHz * 1000.0));
    }
    void SetCenterFrequency(int hz, bool rescale) override {
        log.Add("SetCenterFrequency", hz, rescale);
        if (status != nullptr) status->CenterFreq = hz;
    }
    bool IsFileModeActive() override { return fileMode; }
    bool IsRetuning() override { return retuning; }
    // The controller's answer to the switch (it shows the state on the passband display).
    std::function<void(int)> amRejectionShown;
    void SetAmSplatterRejection(int on) override {
        log.Add("SetAmSplatterRejection", on);
        if (amRejectionShown) amRejectionShown(on);
    }
    void RestartFadeIn() override { log.Add("RestartFadeIn"); }
};

// The pointer is over the plot while `overPlot` is set.
struct PointerOverPlot {
    platform::gui::Wnd* plot = nullptr;
    bool overPlot = true;
    explicit PointerOverPlot(platform::gui::Wnd* p) : plot(p) {
        display::SetPointerProbe([this] { return overPlot ? plot : nullptr; });
    }
    ~PointerOverPlot() { display::SetPointerProbe({}); }
};

struct MainDisplayHost {
    platform::gui::Wnd top;
    CStatus status;
    CFakeTolvaneDsp dsp{&status};
    FakeOwner owner;
    CDisplay2 display;

    // N = 1024 (width index 8) over 125 kHz: 0.1220703125 kHz per bin, centre bin 512.
    explicit MainDisplayHost(platform::gui::Size plot = {820, 249}) {
        EXPECT_TRUE(top.Create(nullptr, {0, 0, plot.cx + 40, plot.cy + 60}, 0, "host",
                               platform::gui::WndStyle::kTopLevel));
        status.CenterFreq = 7100000;
        status.MainWidthIdx = 8;
        status.MainFFTIdx = 8;
        status.MainFFTPhasesIdx = 0;  // one block per frame
        EXPECT_TRUE(display.Create(&status, {0, 0}, {0, 0, 0, 0}, plot, &top, &owner, 102));
        display.SetDsp(&dsp);
    }
};

// A spectrum of n bins at level db.
inline std::vector<double> Flat(int n, double db) { return std::vector<double>(static_cast<size_t>(n), db); }
