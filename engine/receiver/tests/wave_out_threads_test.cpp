// The sound output where its three threads meet: the stream thread writing blocks under the
// chain lock, the device's thread playing them, and the user-interface thread stopping,
// changing the latency and closing.
#include "engine/receiver/wave_out.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/dsp/framework/tests/dsp_test_blocks.h"
#include "engine/dsp/demod/volume.h"
#include "testsupport/signal_gen.h"

#include "engine/receiver/tests/wave_out_rig.h"
#include "platform/audio/null_audio_sink.h"
#include "platform/net/tests/watched.h"

namespace {

// Stores the value, as the acquisition object does, and counts the buffers played.
class SignallingListener : public CWaveOutListener {
public:
    int SetPlaybackPreBuffer(double seconds) override {
        seconds_.store(seconds, std::memory_order_relaxed);
        played_.Update([](int& n) { ++n; });
        return 1;
    }
    // True once the device has played a buffer since the last call returned, within the wait.
    bool WaitPlayed() {
        return played_.WaitFor([this](int n) {
            if (n == seen_) return false;
            seen_ = n;
            return true;
        });
    }

private:
    std::atomic<double> seconds_{0.0};
    platform::testing::Watched<int> played_;
    int seen_ = 0;  // the test's thread only
};

TEST(CWaveOut, StreamDeviceAndUserInterfaceThreadsMeetSafely) {
    for (const bool takes31250 : {true, false}) {
        platform::NullAudioSink::Options device;
        device.periodFrames = 64;  // real time: a pull every 2 ms (1.3 ms at 48 kHz)
        device.acceptsAnyRate = takes31250;
        device.errorPpm = 500.0;
        CCriticalSection chainLock;
        SignallingListener listener;
        CWaveOut out(NullNotifier(), std::make_unique<platform::NullAudioSink>(device));
        out.SetLock(&chainLock);
        out.SetListener(&listener);
        out.SetListenerEnabled(1);
        out.SetLatency(3);
        ASSERT_EQ(out.Open(), 1);

        // Blocks stream until the output is closed: a count of them could run out on a busy
        // machine before the user interface's steps are done, and the device, stopped by a
        // step, would then never play again. The time limit only ends a test that hangs.
        std::atomic<bool> closed{false};
        std::thread stream([&] {
            const std::vector<int16_t> block = waveouttest::RampBlock(3);
            const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
            while (!closed.load() && std::chrono::steady_clock::now() < until) {
                {
                    CDspLockGuard hold(&chainLock);
                    out.Write(block.data());
                }
                std::this_thread::yield();
            }
        });

        // The user interface, while blocks stream and the device plays: each step waits
        // until the device has played a buffer since the previous one. In a function of its
        // own, so that a step that waits in vain still closes the output and ends the stream.
        const auto userInterface = [&] {
            ASSERT_TRUE(listener.WaitPlayed());
            out.SetAdaptive(1);
            out.SetLatency(20);
            ASSERT_TRUE(listener.WaitPlayed());
            out.Stop();  // the next block starts the device again
            ASSERT_TRUE(listener.WaitPlayed());
            out.SetLatency(4);
            out.SetListenerEnabled(0);
            out.SetListenerEnabled(1);
            ASSERT_TRUE(listener.WaitPlayed());
            out.Stop();
            ASSERT_TRUE(listener.WaitPlayed());
        };
        userInterface();
        out.Close();
        closed.store(true);
        stream.join();

        EXPECT_EQ(out.GetDeviceRateHz(), 0);
        EXPECT_EQ(out.GetLatency(), 4);
    }
}

// The manual check on a machine with sound: TOLVANE_PLAY_TONE=<part of a device name, or
// "default"> plays 3 s of a 1 kHz tone at -12 dBFS on that device in real time.
TEST(CWaveOut, PlaysAToneOnTheSoundCardWhenAsked) {
    const char* asked = std::getenv("TOLVANE_PLAY_TONE");
    if (asked == nullptr) GTEST_SKIP() << "set TOLVANE_PLAY_TONE=default to hear a 1 kHz tone";
    const std::string name = std::string(asked) == "default" ? std::string() : std::string(asked);
    CRecordingNotifier notifier;
    CWaveOut out(notifier, nullptr);
    dsptest::Head head(512);
    CDspVolumeCtl volume;
    head.Connect(&volume);
    volume.Connect(&out);
    head.SetSampleRate(31.25);
    volume.SetVolume(-12.0);
    ASSERT_EQ(out.Open(name), 1) << (notifier.Messages().empty() ? std::string("no such device")
                                                                 : notifier.Messages()[0].text);
    out.SetAdaptive(1);
    const int blocks = static_cast<int>(3.0 / waveouttest::kBlockSeconds);
    const auto tone = testsupport::complexTone(512 * static_cast<size_t>(blocks), 31250.0, 1000.0);
    // The blocks arrive at the receiver's pace, one every 16.384 ms, as from the stream.
    const auto start = std::chrono::steady_clock::now();
    for (int b = 0; b < blocks; ++b) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(16384) * b);
        head.Push(tone.data() + 512 * b, 512);
    }
    std::printf("device at %d Hz: %d buffers queued, %d dropped, rate offset %.1f ppm\n",
                out.GetDeviceRateHz(), out.GetQueued(), out.GetDropped(),
                out.GetLoop().GetRateOffset() * 1e6);
    EXPECT_EQ(out.GetDropped(), 0);
    EXPECT_TRUE(notifier.Messages().empty());
    out.Close();
    volume.Disconnect();
    head.Disconnect();
}

}  // namespace
