// The null output's device choice and clock, and the WAV file it can write.
#include "platform/audio/null_audio_sink.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/audio/wav_file_sink.h"

namespace {

using platform::AudioStatus;
using platform::NullAudioSink;

// Options for a null sink whose clock moves only when AdvanceClock is called, running errorPpm
// fast or slow. With acceptsAnyRate false, it refuses the requested rate and opens at 48000
// instead.
NullAudioSink::Options Simulated(double ppm = 0.0, bool acceptsAnyRate = true) {
    NullAudioSink::Options o;
    o.simulatedClock = true;
    o.errorPpm = ppm;
    o.acceptsAnyRate = acceptsAnyRate;
    return o;
}

TEST(NullAudioSink, ChoosesTheDeviceByNameAndTheRateItTakes) {
    struct Case {
        const char* name;
        bool acceptsAnyRate;
        AudioStatus status;
        int rateHz;
    };
    // Each case asks for 31250 Hz. An empty name or a part of the null device's name opens it, and
    // any other name leaves the rate at 0.
    const Case kCases[] = {
        {"", true, AudioStatus::kOk, 31250},
        {"Null", true, AudioStatus::kOk, 31250},
        {"", false, AudioStatus::kOk, 48000},  // refuses 31 250: its native rate
        {"Virtual Cable", true, AudioStatus::kNoMatchingDevice, 0},
    };
    for (const auto& c : kCases) {
        // A fresh sink for each case, so no earlier open affects the next one.
        NullAudioSink sink(Simulated(0.0, c.acceptsAnyRate));
        EXPECT_EQ(sink.Open(c.name, 31250).status, c.status) << c.name;
        EXPECT_EQ(sink.GetRateHz(), c.rateHz) << c.name;
    }
}

TEST(NullAudioSink, PlaysByItsOwnClockOnlyWhileStarted) {
    // The clock runs 300 ppm slow, exact and 300 ppm fast.
    for (double ppm : {-300.0, 0.0, 300.0}) {
        NullAudioSink sink(Simulated(ppm));
        ASSERT_TRUE(sink.Open("", 31250).Ok());
        uint64_t pulled = 0;
        // Before Start the clock moves but no frames are pulled or counted.
        sink.AdvanceClock(1.0);  // not started: nothing plays
        EXPECT_EQ(sink.GetFramesPlayed(), 0u);
        ASSERT_TRUE(sink.Start([&](int16_t*, int frames) { pulled += frames; }).Ok());
        // 1000 steps of 0.01 s are 10 s, or 312500 frames at 31250 Hz.
        for (int i = 0; i < 1000; ++i) sink.AdvanceClock(0.01);
        // 10 s of true time: the device played 312 500 x (1 + ppm) frames, in whole periods.
        const double expected = 312500.0 * (1.0 + ppm * 1e-6);
        EXPECT_LE(static_cast<double>(pulled), expected) << ppm;
        // Frames are pulled only in whole periods of 256 frames, so up to 255 can still be owed.
        // At 0 ppm that is 1220 periods, 312320 frames.
        EXPECT_GT(static_cast<double>(pulled), expected - 256.0) << ppm;
        // Every pulled frame counts as played.
        EXPECT_EQ(sink.GetFramesPlayed(), pulled);
        sink.Stop();
        sink.AdvanceClock(1.0);
        // After Stop, time passing adds no frames.
        EXPECT_EQ(sink.GetFramesPlayed(), pulled) << ppm;
    }
}

// Reads a little-endian word. The top byte is widened first, so shifting it by 24 cannot reach the
// sign bit of an int.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

TEST(WavFileSink, WritesWhatItPlaysAsAStereoPcmFile) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("tolvane_wav_sink_" + std::to_string(::getpid()) + ".wav");
    std::vector<int16_t> played;
    {
        // The rate is refused, so the file is written at 48000 Hz.
        platform::WavFileSink sink(path.string(), Simulated(0.0, false));
        ASSERT_TRUE(sink.Open("", 31250).Ok());
        // A ramp of distinct values, from -1000 up to 3607 over the 4608 samples, so misplaced
        // bytes would show.
        int16_t next = -1000;
        ASSERT_TRUE(sink.Start([&](int16_t* out, int frames) {
                            for (int i = 0; i < 2 * frames; ++i) out[i] = next++;
                            played.insert(played.end(), out, out + 2 * frames);
                        }).Ok());
        sink.AdvanceClock(0.05);  // 2400 frames at 48 kHz: 9 whole periods
        // Close writes the final sizes into the header, so the file is complete before it is read
        // back.
        sink.Close();
        EXPECT_FALSE(sink.Failed());
        EXPECT_EQ(sink.GetFramesWritten(), 9u * 256u);
    }
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    // 44 header bytes plus 2 bytes for each 16-bit sample.
    ASSERT_EQ(bytes.size(), 44 + played.size() * 2);
    EXPECT_EQ(std::memcmp(bytes.data(), "RIFF", 4), 0);
    // The RIFF size is the file size less 8.
    EXPECT_EQ(Get32(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(std::memcmp(bytes.data() + 8, "WAVEfmt ", 8), 0);
    // The format tag 1 and the channel count 2 read together as one little-endian word.
    EXPECT_EQ(Get32(bytes, 20), 0x00020001u);  // PCM, two channels
    EXPECT_EQ(Get32(bytes, 24), 48000u);
    // Bytes per second: 48000 frames of 4 bytes.
    EXPECT_EQ(Get32(bytes, 28), 192000u);
    // Block alignment 4 in the low half, 16 bits per sample in the high half.
    EXPECT_EQ(Get32(bytes, 32), 0x00100004u);  // 4-byte frames of 16-bit samples
    EXPECT_EQ(std::memcmp(bytes.data() + 36, "data", 4), 0);
    EXPECT_EQ(Get32(bytes, 40), played.size() * 2);
    EXPECT_EQ(std::memcmp(bytes.data() + 44, played.data(), played.size() * 2), 0);
}

TEST(WavFileSink, ReportsAFileItCannotCreate) {
    // fopen fails because the folder does not exist.
    platform::WavFileSink sink("/nonexistent-folder/out.wav", Simulated());
    const platform::AudioResult r = sink.Open("", 31250);
    EXPECT_EQ(r.status, AudioStatus::kFailed);
    EXPECT_NE(r.text.find("/nonexistent-folder/out.wav"), std::string::npos) << r.text;
    // The null open underneath is undone, so the rate reads 0.
    EXPECT_EQ(sink.GetRateHz(), 0);
}

}  // namespace
