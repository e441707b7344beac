// Sinks that pull on threads of their own: the null output in real time and, where the
// machine has one, the sound card.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

#include "platform/audio/audio_sink.h"
#include "platform/audio/null_audio_sink.h"
#include "platform/auto_reset_event.h"

namespace {

using platform::AudioStatus;

// Starts the sink, waits until it has pulled `frames` frames and stops it; after Stop no
// pull may run.
void PlayAndStop(platform::AudioSink& sink, int frames) {
    std::atomic<int> pulled{0};
    std::atomic<bool> stopped{false};
    std::atomic<bool> pulledAfterStop{false};
    platform::AutoResetEvent enough;
    ASSERT_TRUE(sink.Start([&](int16_t* out, int n) {
                        if (stopped.load()) pulledAfterStop.store(true);
                        for (int i = 0; i < 2 * n; ++i) out[i] = 0;
                        if (pulled.fetch_add(n) < frames && pulled.load() >= frames) enough.Set();
                    }).Ok());
    enough.Wait();
    sink.Stop();
    stopped.store(true);
    sink.Stop();  // a second Stop does nothing
    EXPECT_FALSE(pulledAfterStop.load());
    EXPECT_GE(pulled.load(), frames);
}

TEST(NullAudioSink, PullsInRealTimeUntilStopped) {
    platform::NullAudioSink::Options o;
    o.periodFrames = 64;
    platform::NullAudioSink sink(o);
    ASSERT_TRUE(sink.Open("", 31250).Ok());
    PlayAndStop(sink, 1024);  // about 33 ms
    PlayAndStop(sink, 1024);  // and again after a stop
    sink.Close();
}

TEST(PortAudioSink, PlaysSilenceOnTheDefaultDeviceWhereThereIsOne) {
    auto sink = platform::CreateDeviceAudioSink();
    const platform::AudioResult r = sink->Open("", 31250);
    if (r.status == AudioStatus::kBadDevice || r.status == AudioStatus::kNoDriver) {
        GTEST_SKIP() << "no sound output device: " << r.text;
    }
    ASSERT_TRUE(r.Ok()) << r.text;
    EXPECT_GT(sink->GetRateHz(), 0);
    PlayAndStop(*sink, sink->GetRateHz() / 10);
    sink->Close();
    EXPECT_EQ(sink->GetRateHz(), 0);
}

TEST(PortAudioSink, OpensNothingForANameNoDeviceHas) {
    auto sink = platform::CreateDeviceAudioSink();
    const platform::AudioResult r = sink->Open("no device is called this 7f3a", 31250);
    if (r.status == AudioStatus::kNoDriver) GTEST_SKIP() << "no sound system: " << r.text;
    EXPECT_EQ(r.status, AudioStatus::kNoMatchingDevice);
    EXPECT_EQ(sink->GetRateHz(), 0);
}

}  // namespace
