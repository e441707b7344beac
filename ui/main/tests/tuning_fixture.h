#pragma once
// The main window over the recording controller fake and an input fake that stores the
// clamped centre in the settings, as the receiver's input does.
#include <string>
#include <string_view>

#include "engine/receiver/tests/fake_dsp_input.h"
#include "primitives/cpu_features.h"
#include "ui/main/tests/main_wnd_fixture.h"

namespace ui::mainwnd::testing {

class StoringInput : public CFakeDspInput {
public:
    CStatus* status = nullptr;
    int ClampFrequency(int hz) override {
        const int f = CFakeDspInput::ClampFrequency(hz);
        status->CenterFreq = f;
        return f;
    }
};

struct TuningTest : MainWndTest {
    struct StartUp {
        StartUp() { vspStartUp(); }
    } startUp;
    StoringInput input;

    void SetUp() override {
        MainWndTest::SetUp();
        input.status = &s;
        input.maxHz = 40000000;
        dsp->input = &input;
        s.FreqOffset = 0;
        s.TuneMode = 0;
        s.DemIdx = 4;  // USB
        s.DemWhStepIdx = {4, 1, 1, 2, 7, 4, 4};
        s.MouseWheelReverse = 0;
        s.Recording = s.Playing = s.PlaybackOpen = 0;
        s.FileMode = 0;
        s.InputSource = 0;
        s.ExtDCOffsetIdx = 0;
        s.ConverterOffset = 0;
        s.AdcSamplingRate = 80000000;
        Clear();
    }
    void Clear() {
        dsp->log.Clear();
        input.log.Clear();
    }
    // The last call of the operation `name` in the controller's log, or "".
    std::string LastDspCall(std::string_view name) const {
        const auto calls = dsp->log.Calls();
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->rfind(std::string(name) + "(", 0) == 0) return *it;
        return {};
    }
    int Tuned() const { return s.CenterFreq - s.FreqOffset; }
};

}  // namespace ui::mainwnd::testing
