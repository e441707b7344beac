// The sound output's settings, loop arithmetic, device failures, full queue, restart and
// listener, on a null device with a simulated clock.
#include "engine/receiver/wave_out.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/receiver/tests/wave_out_rig.h"

namespace {

using waveouttest::kBlockSeconds;
using waveouttest::RampBlock;
using waveouttest::Rig;
using waveouttest::SimulatedDevice;

TEST(CWaveOut, ClampsTheLatencyTo3To20BuffersOf16384Microseconds) {
    const struct {
        int asked, kept;
    } kCases[] = {{-5, 3}, {2, 3}, {3, 3}, {15, 15}, {20, 20}, {25, 20}};
    CWaveOut out(NullNotifier(), std::make_unique<platform::NullAudioSink>(SimulatedDevice()));
    EXPECT_EQ(out.GetLatency(), 15);
    EXPECT_DOUBLE_EQ(out.GetTargetSeconds(), 15 * 0.016384);
    for (const auto& c : kCases) {
        EXPECT_EQ(out.SetLatency(c.asked), c.kept) << c.asked;
        EXPECT_EQ(out.GetLatency(), c.kept);
        EXPECT_DOUBLE_EQ(out.GetTargetSeconds(), c.kept * 0.016384) << c.asked;
    }
}

TEST(CWaveOutLoop, ShapesTheExcessAndKeepsTheIntegratedOffsetWhenTheQueueIsSteady) {
    const double w = std::tan(3.14159265358979323846 * 0.0016384);
    CWaveOutLoop loop;
    loop.Reset(17);
    EXPECT_DOUBLE_EQ(loop.GetProportionalGain(), 4.0 * w);
    EXPECT_DOUBLE_EQ(loop.GetIntegralGain(), w * w / 3.14159265358979323846);

    // Two buffers above a target of 15: e = 0.032768 s.
    const double e = 0.032768;
    const double a = e * (3.0 * e * e + 1.0);
    EXPECT_NEAR(a, 0.032768 * (1.0 + 3.0 * 0.001074), 1e-7);
    EXPECT_DOUBLE_EQ(CWaveOutLoop::Shape(e), a);
    const double target15 = 15 * 0.016384;
    double offset = 0.0;
    for (int i = 0; i < 10; ++i) offset = loop.Update(17, target15);
    EXPECT_NEAR(loop.GetSmoothedQueue(), 17.0, 1e-12);
    EXPECT_NEAR(loop.GetIntegrator(), 10 * loop.GetIntegralGain() * a, 1e-15);
    EXPECT_NEAR(offset, loop.GetIntegrator() + loop.GetProportionalGain() * a, 1e-15);

    // The queue now steady at its target: the offset stays at the integrated value.
    const double integrated = loop.GetIntegrator();
    for (int i = 0; i < 100; ++i) offset = loop.Update(17, 17 * 0.016384);
    EXPECT_NEAR(loop.GetIntegrator(), integrated, 1e-15);
    EXPECT_NEAR(offset, integrated, 1e-15);
}

TEST(CWaveOutLoop, HoldsTheOffsetWithinLimitsWhenTheQueueStaysFullOrEmpty) {
    // An hour of blocks with the queue full (device stalled), then with it empty.
    for (const int queued : {40, 0}) {
        CWaveOutLoop loop;
        loop.Reset(15);
        double offset = 0.0;
        for (int i = 0; i < 220000; ++i) offset = loop.Update(queued, 15 * 0.016384);
        EXPECT_LE(std::fabs(loop.GetIntegrator()), CWaveOutLoop::kMaxIntegrator) << queued;
        EXPECT_LE(std::fabs(offset), CWaveOutLoop::kMaxRateOffset) << queued;
        EXPECT_GT(std::fabs(offset), 0.01) << queued;  // still pushing hard the right way
        EXPECT_EQ(offset > 0.0, queued > 15);
    }
}

TEST(CWaveOut, OpensNothingForANameNoDeviceHasAndSaysNothing) {
    Rig rig(SimulatedDevice());
    EXPECT_EQ(rig.out->Open("Virtual Audio Cable"), 0);
    EXPECT_EQ(rig.sink->GetRateHz(), 0);
    EXPECT_EQ(rig.out->GetDeviceRateHz(), 0);
    EXPECT_TRUE(rig.notifier.Messages().empty());
    const auto block = RampBlock(0);
    rig.out->Write(block.data());  // ignored: nothing is open
    EXPECT_EQ(rig.out->GetQueued(), 0);
    EXPECT_EQ(rig.sink->GetFramesPlayed(), 0u);
}

// The null device told to fail as a sound card can, at open or at the start of its stream:
// each way the user is told in the output's own words (only what has none keeps the sound
// system's), once, and the output is left closed.
TEST(CWaveOut, TellsOpenAndStartFailuresInTheirOwnWords) {
    using platform::AudioStatus;
    const struct {
        AudioStatus status;
        const char* shown;
    } kCases[] = {
        {AudioStatus::kBadDevice, "Bad SoundCard Device"},
        {AudioStatus::kDeviceInUse,
         "Windows reports that your SoundCard is already in use by another program\r"
         "                  Please check if you did set fullduplex ON"},
        {AudioStatus::kNoDriver, "No SoundCard driver!"},
        {AudioStatus::kNoMemory, "Not Enough Memory for SoundCard"},
        {AudioStatus::kFormatNotSupported, "Your SoundCard does not support this Wave Format"},
        {AudioStatus::kStreamSetupFailed, "Errors during Out_Buffers prepare"},
    };
    for (const auto& c : kCases) {
        for (const bool atStart : {false, true}) {
            SCOPED_TRACE(std::string(c.shown) + (atStart ? ", at start" : ", at open"));
            auto options = SimulatedDevice();
            (atStart ? options.startFailure : options.openFailure) = c.status;
            Rig rig(options);
            EXPECT_EQ(rig.out->Open(), atStart ? 1 : 0);
            const auto block = RampBlock(0);
            rig.WriteAndPlay(block.data());  // the first block starts the device
            rig.WriteAndPlay(block.data());  // after a failed start the output stays closed
            const auto messages = rig.notifier.Messages();
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].caption, "WaveOut");
            EXPECT_EQ(messages[0].text, c.shown);
            EXPECT_EQ(rig.out->GetDeviceRateHz(), 0);
            EXPECT_EQ(rig.sink->GetFramesPlayed(), 0u);
        }
    }
    // A failure the output has no words for is told in the sound system's.
    auto options = SimulatedDevice();
    options.startFailure = AudioStatus::kFailed;
    Rig rig(options);
    ASSERT_EQ(rig.out->Open(), 1);
    rig.WriteAndPlay(RampBlock(0).data());
    ASSERT_EQ(rig.notifier.Messages().size(), 1u);
    EXPECT_EQ(rig.notifier.Messages()[0].text, "the null output fails to start");
}

TEST(CWaveOut, PlaysBlocksAfterTheLatencyOfSilence) {
    // Without adaptive mode a block is queued as it is; the linear resampler at a zero
    // offset delays it by one frame, carrying the last frame over to the next block.
    for (const int adaptive : {0, 1}) {
        Rig rig(SimulatedDevice());
        ASSERT_EQ(rig.out->Open(), 1);
        rig.out->SetLatency(4);
        if (adaptive == 1) {
            ASSERT_EQ(rig.out->Start(), 1);  // rate offset 0 after a start
        }
        for (int b = 0; b < 10; ++b) {
            const auto block = RampBlock(b);
            if (adaptive == 1) {
                rig.out->WriteResampled(block.data());
            } else {
                rig.out->Write(block.data());
            }
        }
        rig.sink->AdvanceClock(14 * kBlockSeconds);
        const auto& f = rig.sink->frames;
        ASSERT_GE(f.size(), 2u * 512 * 13) << adaptive;
        for (size_t i = 0; i < 2 * 512 * 4; ++i) ASSERT_EQ(f[i], 0) << adaptive << " " << i;
        for (int n = 0; n < 512 * 9; ++n) {
            const int source = n - adaptive;  // input frame played as output frame n
            const int16_t left = source < 0 ? 0 : static_cast<int16_t>(source);
            ASSERT_EQ(f[2 * (512 * 4 + n)], left) << adaptive << " " << n;
            ASSERT_EQ(f[2 * (512 * 4 + n) + 1], static_cast<int16_t>(-left)) << adaptive << " " << n;
        }
    }
}

TEST(CWaveOut, DropsBlocksOnAStalledDeviceAndStartsAgainAfterStop) {
    for (const int adaptive : {0, 1}) {
        Rig rig(SimulatedDevice());
        ASSERT_EQ(rig.out->Open(), 1);
        rig.out->SetAdaptive(adaptive);
        const auto block = RampBlock(1);
        // The device plays nothing: the queue fills to its 40 buffers, then every further
        // block (or its tail) is lost, and Write never waits.
        int blocks = 0;
        while (rig.out->GetQueued() < CAudioRing::kSlots && blocks < 100) {
            rig.out->Write(block.data());
            ++blocks;
        }
        ASSERT_EQ(rig.out->GetQueued(), CAudioRing::kSlots) << adaptive;
        const int droppedWhenFull = rig.out->GetDropped();
        for (int i = 0; i < 10; ++i) rig.out->Write(block.data());
        EXPECT_EQ(rig.out->GetDropped(), droppedWhenFull + 10) << adaptive;
        EXPECT_EQ(rig.out->GetQueued(), CAudioRing::kSlots);

        // Stop drops the queue; the next block prefills 15 buffers of silence again and is
        // heard once they have played.
        rig.out->Stop();
        rig.sink->frames.clear();
        rig.out->Write(block.data());
        EXPECT_EQ(rig.out->GetDropped(), 0);
        EXPECT_GE(rig.out->GetQueued(), 15);
        rig.sink->AdvanceClock(15 * kBlockSeconds);
        const auto& f = rig.sink->frames;
        ASSERT_EQ(f.size(), 2u * 512 * 15);
        for (int16_t v : f) ASSERT_EQ(v, 0) << adaptive;
        rig.sink->AdvanceClock(kBlockSeconds);
        ASSERT_EQ(f.size(), 2u * 512 * 16);
        int nonzero = 0;
        for (size_t i = 2 * 512 * 15; i < f.size(); ++i) nonzero += f[i] != 0;
        EXPECT_GT(nonzero, 900) << adaptive;
    }
}

class StoringListener : public CWaveOutListener {
public:
    int SetPlaybackPreBuffer(double s) override {
        seconds = s;
        ++calls;
        return 1;
    }
    double seconds = 0.0;
    int calls = 0;
};

TEST(CWaveOut, TellsTheListenerTheTargetAfterEachPlayedBufferWhileEnabled) {
    Rig rig(SimulatedDevice());
    StoringListener listener;
    rig.out->SetListener(&listener);
    rig.out->SetLatency(10);
    ASSERT_EQ(rig.out->Open(), 1);
    const auto block = RampBlock(0);
    rig.out->Write(block.data());
    rig.sink->AdvanceClock(3 * kBlockSeconds);
    EXPECT_EQ(listener.calls, 0);  // not enabled
    rig.out->SetListenerEnabled(1);
    rig.sink->AdvanceClock(3 * kBlockSeconds);
    EXPECT_EQ(listener.calls, 3);
    EXPECT_DOUBLE_EQ(listener.seconds, 10 * 0.016384);
    rig.out->SetListenerEnabled(0);
    rig.sink->AdvanceClock(2 * kBlockSeconds);
    EXPECT_EQ(listener.calls, 3);
}

}  // namespace
