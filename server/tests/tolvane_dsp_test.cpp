/*
 * Tests CTolvaneDsp's server chain on a fake input. BuildChain wires the input to the chain and
 * leaves the server-only blocks absent. SetBandwidthIndex sets each block's lengths, switch
 * positions, coefficients and rates for every rate index 0 to 4 and bandwidth index 0 to 6.
 * Destroying the controller detaches it from the input. ServerRig builds the chain once in its
 * constructor. The tests then read the blocks through GetBlocks.
 */
#include "server/tolvane_dsp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/control/controller_tables.h"
#include "engine/dsp/filters/sin_cos_table.h"
#include "engine/receiver/acq_board_tables.h"
#include "engine/receiver/tests/fake_dsp_input.h"
#include "server/status.h"

namespace {

// Input rate in kS/s: r = 2 gives 500.
double InputRateKHz(int r) { return 125.0 * (1 << r); }
// IF rate after the cascade, independent of the input rate: t = 3 gives 7.8125.
double IfRateKHz(int t) { return 62.5 / (1 << t); }

// The server controller on the fake chain head at rate index r, the chain built; log lines
// collected.
struct ServerRig {
    // The settings are filled in before BuildChain runs in the body. The fake input delivers
    // blocks of 1024 samples at the rate for r.
    explicit ServerRig(int r = 0) : input(1024, InputRateKHz(r)) {
        settings.DdcSamplingRateIdx = r;
        settings.VBFilterTaps = 128;
        built = dsp.BuildChain(&input, &table);
    }
    const CLocalChainBlocks& b() const { return *dsp.GetBlocks(); }

    // settings, table and input are declared before dsp, so they are built before it and destroyed
    // after it. The controller's destructor can therefore still detach from a live input.
    server::CStatus settings{server::MinimumHashLimits()};
    CSinCosTable table;
    CFakeDspInput input;
    std::vector<std::string> logLines;
    // The log callback captures this and appends to logLines, which is declared, and so
    // constructed, before dsp.
    server::CTolvaneDsp dsp{&settings, [this](std::string_view line) {
                                logLines.emplace_back(line);
                            }};
    // Holds BuildChain's result: 1 on a first build. A second call returns 0.
    int built = 0;
};

// What each bandwidth index sets besides block lengths, and the rates it gives.
struct IndexCase {
    // Expected results of one bandwidth index: the narrow blanker's averaging coefficient, the
    // pre-demodulation and post-demodulation switch positions, the demodulator's FM gain, and the
    // output rate in kS/s.
    double ifBlankerCoeff;
    int interpSwitch;
    double fmGain;
    int demodDecimSwitch;
    double outputRateKHz;
};
// Indexed by t. From t = 2 on, the output rate halves with each step: 31.25 / 2^(t - 2).
const IndexCase kIndices[7] = {
    {0.00125, 1, 0.5, 1, 31.25}, {0.0001, 1, 0.5, 0, 31.25},  {0.00125, 0, 1.0, 0, 31.25},
    {0.00125, 0, 1.0, 0, 15.625}, {0.0025, 0, 1.0, 0, 7.8125}, {0.005, 0, 1.0, 0, 3.90625},
    {0.01, 0, 1.0, 0, 1.953125},
};

TEST(ServerDspChain, EveryRateAndIndexGivesItsLengthsSwitchesAndRates) {
    for (int r = 0; r < 5; ++r) {
        for (int t = 0; t < 7; ++t) {
            SCOPED_TRACE(testing::Message() << "r=" << r << " t=" << t);
            ServerRig rig(r);
            ASSERT_EQ(rig.built, 1);
            ASSERT_EQ(rig.dsp.SetBandwidthIndex(t), 1);
            rig.input.AnnounceRate();
            const CLocalChainBlocks& b = rig.b();
            // The first cascade stage used. r = 0, t = 0 selects 10, the last stage alone. r = 4,
            // t = 0 selects 6.
            const int p = 10 - r - t;
            EXPECT_EQ(b.channelSwitch->GetSelected(), p);
            // Stage k of the IF cascade is given 512 x 2^r / 2^(k - p); a decimator given n
            // reports 2n.
            for (int k = p; k <= 10; ++k) {
                // For example, r = 1 and t = 2 give p = 7. Stage 7 is given 1024 and reports 2048.
                // Stage 10 is given 1024 >> 3 = 128 and reports 256.
                EXPECT_EQ(b.channelDecimators[k]->GetOutputBlockLength(), 2 * ((512 << r) >> (k - p)))
                    << k;
            }
            // Equals what stage 10 is given in the loop above, since (512 * 2^r) >> (r + t) = 512
            // >> t.
            const int f = 512 >> t;  // given to the last stage
            const std::vector<CDsp*> ifBlocks = {
                b.narrowBlanker.get(), b.amReject.get(),  b.notch.get(),  b.ifTap.get(),
                b.bandPass.get(),      b.autoNotch.get(), b.cwPeak.get(), b.predictiveBlanker.get(),
                b.mainAgc.get(),       b.preDemodInterpolator.get()};
            for (CDsp* block : ifBlocks) EXPECT_EQ(block->GetOutputBlockLength(), f) << block->GetName();
            const std::vector<CDsp*> audioBlocks = {b.demodulator.get(), b.amHighPass.get(),
                                                    b.amLowPass.get(),   b.postAgc.get(),
                                                    b.audioTap.get(),    rig.dsp.GetOutput()};
            // Every block from the demodulator to the output reports twice the IF block length.
            for (CDsp* block : audioBlocks) {
                EXPECT_EQ(block->GetOutputBlockLength(), 2 * f) << block->GetName();
            }

            const IndexCase& c = kIndices[t];
            EXPECT_EQ(b.narrowBlanker->GetAverageCoeff(), c.ifBlankerCoeff);
            EXPECT_EQ(b.preDemodSwitch->GetSelected(), c.interpSwitch);
            EXPECT_EQ(b.demodulator->GetFmGain(), c.fmGain);
            EXPECT_EQ(b.postDemodSwitch->GetSelected(), c.demodDecimSwitch);
            EXPECT_DOUBLE_EQ(b.bandPass->GetSampleRate(), IfRateKHz(t));
            EXPECT_DOUBLE_EQ(rig.dsp.GetOutput()->GetSampleRate(), c.outputRateKHz);
            EXPECT_DOUBLE_EQ(rig.dsp.GetSecSpectrumRate(), IfRateKHz(t));
            // The settings record t as the bandwidth index of the current demodulator's group.
            EXPECT_EQ(rig.settings.DemBwIdx[controllertables::DemodulatorGroup(rig.settings.DemIdx)], t);
            // The output and the main queue are consumed under the input's lock, so the streaming
            // thread and readers share one lock.
            EXPECT_EQ(rig.dsp.GetOutput()->GetConsumerLock(), rig.input.GetLock());
            EXPECT_EQ(b.mainQueue->GetConsumerLock(), rig.input.GetLock());
        }
    }
}

// A default rig at rate index 0, checked right after BuildChain, before any bandwidth index is
// set.
TEST(ServerDspChain, BuildChainWiresTheServerEndsAndInitialPositions) {
    ServerRig rig;
    ASSERT_EQ(rig.built, 1);
    const CLocalChainBlocks& b = rig.b();
    // The server's chain has no first input shifter and no output stages of its own.
    EXPECT_EQ(b.inputShifter, nullptr);
    EXPECT_EQ(b.outputShifter, nullptr);
    for (const auto& s : b.interpolationSwitches) EXPECT_EQ(s, nullptr);
    EXPECT_EQ(rig.input.GetDownstream(), b.wideBlanker.get());
    EXPECT_EQ(rig.input.recorder, b.recorder.get());
    EXPECT_NE(rig.dsp.GetOutput(), nullptr);
    EXPECT_EQ(b.zoomSwitch->GetSelected(), 8);
    EXPECT_EQ(b.channelSwitch->GetSelected(), 0);
    EXPECT_EQ(b.widebandSpectrumSwitch->GetSelected(), -1);
    EXPECT_EQ(b.spectrumIfSwitch->GetSelected(), 0);
    EXPECT_EQ(b.postDemodSwitch->GetSelected(), 1);
    EXPECT_EQ(b.amAudioSwitch->GetSelected(), 1);
    EXPECT_EQ(b.demodulator->GetMode(), CDspDemodulator::kAm);
    EXPECT_EQ(rig.dsp.GetMainPoints(), 822);
    // Building a second time on an already built controller is refused with 0.
    EXPECT_EQ(rig.dsp.BuildChain(&rig.input, &rig.table), 0);
}

TEST(ServerDspChain, DeletingTheControllerLetsGoOfTheInput) {
    server::CStatus settings{server::MinimumHashLimits()};
    CSinCosTable table;
    CFakeDspInput input;
    {
        // A null log callback is accepted. The controller is destroyed at the end of this block.
        server::CTolvaneDsp dsp(&settings, nullptr);
        ASSERT_EQ(dsp.BuildChain(&input, &table), 1);
    }
    // Once the controller is gone, the input no longer points at the chain's first block or at its
    // recorder.
    EXPECT_EQ(input.GetDownstream(), nullptr);
    EXPECT_EQ(input.recorder, nullptr);
}

// Bandwidth index 0 at 2000 kS/s: output 6 and the five stages' lengths.
TEST(ServerDspChain, IndexZeroAtTheTopRateUsesTheLastFiveStages) {
    // At r = 4 and t = 0, p = 10 - 4 - 0 = 6. Stage 6 is given 512 << 4 = 8192, and each later
    // stage is given half of that.
    ServerRig rig(4);
    ASSERT_EQ(rig.dsp.SetBandwidthIndex(0), 1);
    EXPECT_EQ(rig.b().channelSwitch->GetSelected(), 6);
    const int given[] = {8192, 4096, 2048, 1024, 512};
    for (int k = 6; k <= 10; ++k) {
        EXPECT_EQ(rig.b().channelDecimators[k]->GetOutputBlockLength(), 2 * given[k - 6]);
    }
}

}  // namespace
