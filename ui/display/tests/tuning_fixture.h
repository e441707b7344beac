#pragma once
// Both displays on one host window, bound to a controller fake that keeps the offset it is
// given and to an input fake with a settable range and span, with the recording owner.
//
// Scale: N = 1024 over 102.4 kHz on the main display, 0.1 kHz per bin, centre bin 512 at
// column 410 of 820; 256 bins over 12.8 kHz on the passband display, 50 Hz per bin, centre
// bin 128 at column 102 of 204.
#include "ui/display/tests/display_fixture.h"
#include "engine/receiver/tests/fake_dsp_input.h"

#include <QWidget>

#include "primitives/cpu_features.h"

#include "ui/display/display_sec.h"

// True while w shows the west-east sizing arrow.
inline bool ShowsSizingCursor(platform::gui::Wnd& w) { return w.Widget()->cursor().shape() == Qt::SizeHorCursor; }

// Answers GetFrequencyOffset with the offset last set, as the controller does.
class OffsetKeepingDsp : public CFakeTolvaneDsp {
public:
    using CFakeTolvaneDsp::CFakeTolvaneDsp;
    int SetFrequencyOffset(int hz) override {
        frequencyOffsetHz = hz;
        return CFakeTolvaneDsp::SetFrequencyOffset(hz);
    }
};

struct TuningHost {
    // The input fake's buffers use the dispatched primitives, selected first.
    struct StartUp {
        StartUp() { vspStartUp(); }
    } startUp;
    platform::gui::Wnd top;
    CStatus status;
    CFakeDspInput input;
    OffsetKeepingDsp dsp{&status, &input};
    FakeOwner owner;
    CDisplay2 main;
    CDisplaySec sec;

    TuningHost() {
        EXPECT_TRUE(top.Create(nullptr, {0, 0, 860, 480}, 0, "host", platform::gui::WndStyle::kTopLevel));
        status.CenterFreq = 7100000;
        status.FreqOffset = 0;
        status.TuneMode = 0;
        status.SnapIdx = 0;
        status.DemIdx = 0;
        status.ModeShift = 0.0;
        status.MainWidthIdx = 8;
        status.MainFFTIdx = 8;
        status.MainFFTPhasesIdx = 0;
        status.PeakSrc = 0;
        dsp.mainSpectrumRateKHz = 102.4;
        dsp.secSpectrumRateKHz = 12.8;
        input.spanLowHz = 0;
        input.spanHighHz = 40000000;
        owner.status = &status;
        EXPECT_TRUE(main.Create(&status, {0, 0}, {0, 0, 0, 0}, {820, 249}, &top, &owner, 102));
        EXPECT_TRUE(sec.Create(&status, {221, 300}, {0, 0, 0, 0}, {204, 147}, &top, &owner, 1013));
        main.SetSecDisplay(&sec);
        sec.SetMainDisplay(&main);
        sec.SetDsp(&dsp);
        main.SetDsp(&dsp);
        // One spectrum read under the pointer clears the main plot's no-data flag.
        main.Plot().SetPointerPos({400, 100});
        const auto s = Flat(1024, -100.0);
        CDisplay2::SpectrumCallback(s.data(), 1024, 102.4, static_cast<CDisplay2View*>(&main));
        Clear();
    }
    int Tuned() const { return status.CenterFreq - status.FreqOffset; }
    void Clear() {
        dsp.log.Clear();
        owner.log.Clear();
        input.log.Clear();
    }
};
