// Acceptance check 7: the sound card's clock runs 300 ppm fast or slow against the receiver's,
// and the main sound output's adaptive resampler keeps its queue at the latency target
// (AudioLatency, 9 buffers of 16.384 ms) with no block lost and the device never running dry.
//
// The figures, from the output's control loop: once per 512-frame block the queue count (whole
// buffers handed to the device and not yet played) is smoothed, its excess e over the target in
// seconds is shaped to a = e (3 e^2 + 1), and the rate offset (input frames consumed per output
// frame, less 1) is Kp a + I, with Kp = 4w, I += w^2 / pi x a, w = tan(pi x 0.0016384).
// - The count moves in whole buffers, so the loop sees nothing until the drift has moved the
//   queue across a buffer's edge: within Tb / eps = 0.016384 / 300e-6 = 54.6 s. A minute of
//   drift is 18.0 ms, more than a buffer, so within the minute the count leaves the target, in
//   the drift's direction (down for a fast device).
// - With the count one buffer off, the proportional term alone corrects by Kp Tb = 3.37e-4,
//   more than the 3.0e-4 drift: the queue turns back before a second buffer. So the count
//   stays within one buffer of the target, and the largest correction seen exceeds the drift.
// - Drops need 40 - 9 = 31 buffers of excess, and the device runs dry only with 9 missing:
//   neither may happen, from the first block on.
// - The long form (10 minutes) sees the loop settle: its integrator then holds the drift
//   itself, I = -eps. A count one buffer off for a second moves I by w^2 / pi x Tb x 61.04
//   = 8.4e-6 (2.8 % of the drift), so over the last minute I stays within 5 % of -eps.
// The receiver and the device run on simulated clocks in lockstep (16.384 ms steps), so the
// minute of signal takes a second or two and the figures do not depend on the machine's load.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "engine/acceptance/tests/acceptance_rig.h"
#include "engine/dsp/demod/demodulator.h"
#include "engine/receiver/wave_out_loop.h"

namespace acceptance {
namespace {

constexpr int kTunedHz = 14000000;
constexpr double kErrorPpm = 300.0;

TEST(ClockDrift, QueueStaysAtTheLatencyTargetWithoutDropsAtPlusAndMinus300Ppm) {
    const double seconds = SignalSeconds(60.0, 600.0);
    const double w = std::tan(std::numbers::pi * 0.0016384);
    const double oneBufferCorrection = 4.0 * w * CWaveOutLoop::kBufferSeconds;
    ASSERT_GT(oneBufferCorrection, kErrorPpm * 1e-6);  // the premise of the bound
    ASSERT_GT(seconds * kErrorPpm * 1e-6, CWaveOutLoop::kBufferSeconds);
    for (const double ppm : {kErrorPpm, -kErrorPpm}) {
        SCOPED_TRACE(testing::Message() << ppm << " ppm");
        const double eps = ppm * 1e-6;
        const int toward = ppm > 0 ? -1 : 1;  // where the drift takes the queue
        platform::SimScene scene;
        platform::SimCarrier am;
        am.frequencyHz = kTunedHz;
        am.levelDbfs = -30.0;
        am.modulation = platform::SimModulation::kAm;
        am.toneHz = 1000;
        am.amDepth = 0.5;
        scene.carriers = {am};
        HarnessOptions options;
        options.audio = HarnessAudio::kNullSinks;
        options.sinkErrorPpm = ppm;
        AcceptanceRig rig(&scene, options, RigClock::kSimulated);
        HarnessSetup setup;
        setup.centerHz = kTunedHz;
        setup.mode = CDspDemodulator::kAm;
        setup.passbandWidthHz = 6000;
        ASSERT_EQ(rig.harness->Start(setup), 1) << rig.harness->FailedStep();
        CWaveOut& out = *rig.harness->Out()->GetWaveOut();
        const int target = out.GetLatency();
        ASSERT_EQ(target, setup.audioLatencyBuffers);

        int lowest = target;
        int highest = target;
        int firstMove = 0;               // the count's first step off the target
        double largestCorrection = 0.0;  // of the rate offset against the drift
        double integratorLow = 1.0;      // over the last minute
        double integratorHigh = -1.0;
        long step = 0;
        const long lastMinute = std::lround((seconds - 60.0) / AcceptanceRig::kStepSeconds);
        ASSERT_TRUE(rig.RunSignal(seconds, [&] {
            // Between steps the stream thread is done; the loop is read under the chain's lock.
            CDspLockGuard hold(out.GetConsumerLock());
            const int queued = out.GetQueued();
            lowest = std::min(lowest, queued);
            highest = std::max(highest, queued);
            if (firstMove == 0 && queued != target) firstMove = queued - target;
            largestCorrection = std::max(largestCorrection, toward * out.GetLoop().GetRateOffset());
            if (step++ >= lastMinute) {
                integratorLow = std::min(integratorLow, out.GetLoop().GetIntegrator());
                integratorHigh = std::max(integratorHigh, out.GetLoop().GetIntegrator());
            }
        }));
        EXPECT_EQ(out.GetDropped(), 0);
        EXPECT_GE(lowest, target - 1);
        EXPECT_LE(highest, target + 1);
        EXPECT_EQ(firstMove, toward);
        EXPECT_GT(largestCorrection, std::fabs(eps));
        if (seconds >= 600.0) {
            EXPECT_NEAR(integratorLow, -eps, 0.05 * std::fabs(eps));
            EXPECT_NEAR(integratorHigh, -eps, 0.05 * std::fabs(eps));
        }
        const std::string clock = ppm > 0 ? "fast" : "slow";
        RecordProperty(clock + "_queue_range",
                       std::to_string(lowest) + ".." + std::to_string(highest));
        RecordProperty(clock + "_largest_correction", std::to_string(largestCorrection));
        // The device played the run by its own clock, less what passed before the chain's
        // first audio block started it (under 0.1 s).
        const double played = static_cast<double>(rig.harness->MainSink()->GetFramesPlayed());
        EXPECT_NEAR(played / 31250.0, seconds * (1.0 + eps), 0.1);
        // The receiver's side lost nothing either.
        const TolvaneStreamStatus status = rig.harness->Board().GetStreamStatus();
        EXPECT_EQ(status.shortTransfers, 0u);
        EXPECT_EQ(status.failed, 0u);
        EXPECT_EQ(rig.harness->Board().GetHeldDrops(), 0u);
        EXPECT_EQ(rig.sim->State(0).droppedBlocks, 0u);
    }
}

}  // namespace
}  // namespace acceptance
