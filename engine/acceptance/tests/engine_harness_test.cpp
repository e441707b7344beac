// The harness itself, before it is trusted to point at the engine: a start-up that fails
// names its step and undoes what it did, and a start-up that succeeds reports the stream and
// the displays it drives.
#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <vector>

#include "engine/acceptance/tests/acceptance_rig.h"
#include "engine/dsp/demod/demodulator.h"
#include "testsupport/dsp_measure.h"

namespace acceptance {
namespace {

TEST(EngineHarness, FailedStartUpNamesItsStepAndShutsDownCleanly) {
    CFakeMainWndView window;
    HarnessOptions options;
    options.libInit = [] { return 0; };  // no receiver library
    CEngineHarness harness(&window, options);
    EXPECT_EQ(harness.Start({}), 0);
    EXPECT_EQ(harness.FailedStep(), "LibInit");
    harness.Shutdown();
    harness.Shutdown();  // twice is harmless, as the destructor runs it again
}

// The default setup listens in USB: a carrier 1 kHz above the tuned 14 MHz is heard as a
// 1 kHz tone (a synchronous AM detector would lock to it and give silence).
TEST(EngineHarness, StartUpStreamsAudioAndSpectraThenStopsInTheExitOrder) {
    platform::SimScene scene;
    scene.carriers.push_back({14001000.0, -30.0});
    AcceptanceRig rig(&scene);
    HarnessSetup setup;
    ASSERT_EQ(setup.mode, CDspDemodulator::kUsb);
    ASSERT_EQ(rig.harness->Start(setup), 1) << rig.harness->FailedStep();
    EXPECT_TRUE(rig.harness->Board().IsRunning());
    EXPECT_TRUE(rig.sim->State(0).streaming);
    constexpr std::size_t kSamples = 16384;  // 0.52 s at 31.25 kS/s
    ASSERT_TRUE(rig.harness->WaitForAudio(kSamples));
    EXPECT_TRUE(rig.harness->WaitForMainSpectra(2));
    // The main spectrum's interval was asked for before the stream announced its rate: the
    // frames are as far apart as the whole 128-sample blocks nearest to it, not the queue's
    // 40 blocks of its own.
    const double blockS = 128 / (125e3 * (1 << setup.rateIndex));
    EXPECT_NEAR(rig.harness->Dsp().GetMainSpectrumInterval(),
                std::round(setup.mainIntervalS / blockS) * blockS, 1e-12);
    const std::vector<double> audio = rig.harness->Audio();
    const auto tone = testsupport::measureTone(std::span<const double>(audio).last(kSamples / 2), 31250.0);
    EXPECT_NEAR(tone.frequencyHz, 1000.0, 0.05);
    EXPECT_GT(tone.levelDb, -40.0);
    rig.harness->Shutdown();
    EXPECT_FALSE(rig.sim->State(0).streaming);
    EXPECT_EQ(LibTable().Open, nullptr);  // the library was freed
}

}  // namespace
}  // namespace acceptance
