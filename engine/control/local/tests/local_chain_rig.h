// A local controller on the fake chain head, for the controller's suites: settings at their
// defaults (rate index r), the shared sine table, the fake input at 125 x 2^r kS/s, the chain
// built. Optionally a fake main window attached through a fake output stage whose consumer
// captures the audio.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/control/local/tolvane_dsp_local.h"
#include "engine/control/status.h"
#include "engine/control/tests/fake_dsp.h"
#include "engine/dsp/filters/sin_cos_table.h"
#include "engine/receiver/tests/fake_dsp_input.h"
#include "primitives/vsp_types.h"

namespace localtest {

// Keeps the real parts of every sample that reaches it (the output shifter writes real
// audio into both components).
class CaptureConsumer : public CDspConsumer {
public:
    CaptureConsumer() : CDspConsumer(kDspType64fc, 0, 512) {}
    std::vector<double> audio;
    void OnSampleRateChanged() override {}
    void Consume() override {
        const auto* x = static_cast<const Vsp64fc*>(InputBuffer().GetData());
        for (int i = 0; i < InputBuffer().GetBlockLength(); ++i) audio.push_back(x[i].re);
        CDspConsumer::Consume();
    }
    const char* GetName() const override { return "CaptureConsumer"; }
};

// An output stage whose consumer captures the audio.
class CaptureOut : public CTolvaneOut {
public:
    explicit CaptureOut(CMainWndView* window) : CTolvaneOut(window, nullptr) {}
    CaptureConsumer consumer;
    CDspConsumer* GetConsumer() override { return &consumer; }
};

inline double InputRateKHz(int r) { return 125.0 * (1 << r); }
// The IF rate of bandwidth class t, kS/s.
inline double IfRateKHz(int t) { return 62.5 / (1 << t); }

struct LocalRig {
    // `filterTaps`: the passband filter's length (a short one settles quickly at low rates).
    explicit LocalRig(int r = 0, bool attach = false, int filterTaps = 128)
        : input(1024, InputRateKHz(r)) {
        settings.DdcSamplingRateIdx = r;
        settings.VBFilterTaps = filterTaps;
        built = dsp.BuildChain(&input, &table);
        if (attach) dsp.AttachOutput(&out);
    }
    const CLocalChainBlocks& b() const { return *dsp.GetBlocks(); }
    void Push(const std::vector<Vsp64fc>& x) { input.Push(x.data(), x.size()); }

    CStatus settings;
    CSinCosTable table;
    CFakeDspInput input;
    CFakeMainWndView window;
    CaptureOut out{&window};
    CTolvaneDspLocal dsp{&settings};
    int built = 0;
};

// Every processing block of the chain (the recorder, which the input feeds itself, aside).
inline std::vector<CDspConsumer*> ChainBlocks(const CLocalChainBlocks& b) {
    std::vector<CDspConsumer*> all = {
        b.mainQueue.get(),        b.passbandQueue.get(),   b.wideBlanker.get(),
        b.tuningShifter.get(),    b.inputShifter.get(),    b.zoomSwitch.get(),
        b.channelSwitch.get(),    b.narrowBlanker.get(),   b.predictiveBlanker.get(),
        b.delay.get(),            b.amRejectSwitch.get(),  b.amReject.get(),
        b.notchSwitch.get(),      b.notch.get(),           b.ifTap.get(),
        b.passbandTap.get(),      b.bandPass.get(),        b.autoNotch.get(),
        b.cwPeak.get(),           b.mainAgc.get(),         b.preDemodSwitch.get(),
        b.preDemodInterpolator.get(), b.demodulator.get(), b.postDemodSwitch.get(),
        b.postDemodDecimator.get(), b.amAudioSwitch.get(), b.amHighPass.get(),
        b.amLowPass.get(),        b.postAgcSwitch.get(),   b.postAgc.get(),
        b.audioTap.get(),         b.spectrumIfSwitch.get(), b.widebandSpectrumSwitch.get(),
        b.outputShifter.get(),
    };
    for (const auto& z : b.zoomDecimators) all.push_back(z.get());
    for (const auto& d : b.channelDecimators) all.push_back(d.get());
    for (const auto& i : b.outputInterpolators) all.push_back(i.get());
    for (const auto& s : b.interpolationSwitches) all.push_back(s.get());
    return all;
}

}  // namespace localtest
