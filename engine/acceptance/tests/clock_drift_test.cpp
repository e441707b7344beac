// Acceptance check 7: the sound card's clock runs 300 ppm fast or slow against the receiver's,
// and the main sound output's adaptive resampler keeps its queue at the latency target with no
// block lost and the device never running dry.
//
// The figures, from the output's control loop (one update per 512-frame block, B = 31 250 / 512
// updates per second; proportional gain Kp = 4w and integral gain Ki = w^2 / pi per update,
// w = tan(pi x 0.0016384)):
// - The queue's excess q (seconds of audio) grows by what the chain hands over less what the
//   device plays: dq/dt = -offset - eps, eps the device's clock error, and offset = Kp q + I with
//   dI/dt = Ki B q. The queue's smoothing (20 blocks, 0.33 s) and the shaping e (3 e^2 + 1)
//   (a 1e-4 correction at these errors) are small beside the loop's time scales, so
//   q'' + Kp q' + Ki B q = 0 with q(0) = 0, q'(0) = -eps: q(t) = -(eps / wd) e^(-s t) sin(wd t),
//   s = Kp / 2, wd = sqrt(Ki B - s^2). Its largest excursion, at wd t = atan(wd / s), is
//   0.0076 s (0.46 of a buffer) for 300 ppm, about 54 s in: within the minute checked.
// - The queue is counted in whole buffers at the moment the chain writes a block, one buffer
//   being filled and one being played, so the count sits up to one buffer either side of the
//   loop's q: the count stays within target +- (excursion + 1) buffers, and the smoothed count
//   that the loop sees within the same bound.
// - Drops need 40 - 9 = 31 buffers of excess and the device runs dry only with 9 buffers
//   missing: neither may happen, from the first block on.
// The receiver and the device run on simulated clocks in lockstep (16.384 ms steps), so the
// minute of signal takes seconds and the figures do not depend on the machine's load.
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

// The loop's largest queue excursion, seconds, for a device clock error `eps`, and when it
// comes (seconds from the start).
struct Excursion {
    double seconds;
    double atS;
};
Excursion LoopExcursion(double eps) {
    const double w = std::tan(std::numbers::pi * 0.0016384);
    const double kp = 4.0 * w;
    const double ki = w * w / std::numbers::pi;
    const double updatesPerS = 31250.0 / 512.0;
    const double s = kp / 2.0;
    const double wd = std::sqrt(ki * updatesPerS - s * s);
    const double t = std::atan(wd / s) / wd;
    return {std::fabs(eps) / wd * std::exp(-s * t) * std::sin(wd * t), t};
}

TEST(ClockDrift, LoopExcursionIsHalfABufferAt300Ppm) {
    const Excursion e = LoopExcursion(300e-6);
    EXPECT_NEAR(e.seconds / CWaveOutLoop::kBufferSeconds, 0.46, 0.01);
    EXPECT_NEAR(e.atS, 54.0, 1.0);
}

TEST(ClockDrift, QueueStaysAtTheLatencyTargetWithoutDropsAtPlusAndMinus300Ppm) {
    const double seconds = SignalSeconds(60.0, 60.0);
    for (const double ppm : {300.0, -300.0}) {
        SCOPED_TRACE(testing::Message() << ppm << " ppm");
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
        const double bound = LoopExcursion(ppm * 1e-6).seconds / CWaveOutLoop::kBufferSeconds + 1.0;

        int lowest = target;
        int highest = target;
        double smoothedLow = target;
        double smoothedHigh = target;
        bool started = false;
        ASSERT_TRUE(rig.RunSignal(seconds, [&] {
            // Between steps the stream thread is idle; the loop is read under the chain's lock.
            CDspLockGuard hold(out.GetConsumerLock());
            if (!started && rig.harness->MainSink()->GetFramesPlayed() == 0) return;
            started = true;
            lowest = std::min(lowest, out.GetQueued());
            highest = std::max(highest, out.GetQueued());
            smoothedLow = std::min(smoothedLow, out.GetLoop().GetSmoothedQueue());
            smoothedHigh = std::max(smoothedHigh, out.GetLoop().GetSmoothedQueue());
        }));
        EXPECT_TRUE(started);
        EXPECT_EQ(out.GetDropped(), 0);
        EXPECT_GE(lowest, target - bound);
        EXPECT_LE(highest, target + bound);
        EXPECT_GE(smoothedLow, target - bound);
        EXPECT_LE(smoothedHigh, target + bound);
        const std::string clock = ppm > 0 ? "fast" : "slow";
        RecordProperty(clock + "_queue_range", std::to_string(lowest) + ".." + std::to_string(highest));
        RecordProperty(clock + "_smoothed_queue_range",
                       std::to_string(smoothedLow) + ".." + std::to_string(smoothedHigh));
        // The device played a minute by its own clock, less the chain's first block.
        const double played = static_cast<double>(rig.harness->MainSink()->GetFramesPlayed());
        EXPECT_NEAR(played / 31250.0, seconds * (1.0 + ppm * 1e-6), 0.1);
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
