#pragma once
// A main display on a host window, bound to a recording fake controller, with a fake owner
// and a pointer probe the test moves.
//
// The controller fake comes first: the receiver's headers use a name that the toolkit's
// headers define as a macro.
#include "engine/control/tests/fake_dsp.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/gui/wnd.h"
#include "ui/display/display2.h"
#include "ui/display/pointer_probe.h"

struct FakeOwner : DisplayOwner {
    std::vector<int> wheel;
    void WheelTune(int delta, unsigned flags) override {
        EXPECT_EQ(flags, 0u);
        wheel.push_back(delta);
    }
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
