// The band-limited converter: output length, tone and images at 31 250 -> 48 000 frames/s.
#include "platform/audio/sample_rate_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "testsupport/dsp_measure.h"
#include "testsupport/signal_gen.h"

namespace {

TEST(SampleRateConverter, TurnsA1kHzToneAt31250IntoACleanToneAt48000) {
    platform::SampleRateConverter src;
    // Room for 512-frame blocks at ratios up to 2. 48000 / 31250 = 1.536 fits.
    ASSERT_TRUE(src.Init(512, 2.0));
    const double ratio = 48000.0 / 31250.0;
    const int blocks = 200;
    // 200 blocks of 512 frames: 102400 frames of a 1 kHz tone at amplitude 0.5. The right channel
    // carries its negation.
    const std::vector<double> tone = testsupport::realTone(512 * blocks, 31250.0, 1000.0, 0.5);
    std::vector<double> left;
    std::vector<int16_t> block(1024);
    for (int b = 0; b < blocks; ++b) {
        for (int i = 0; i < 512; ++i) {
            const auto v = static_cast<int16_t>(std::lround(tone[512 * b + i] * 32767.0));
            block[2 * i] = v;
            block[2 * i + 1] = static_cast<int16_t>(-v);
        }
        const int n = src.Process(block.data(), 512, ratio);
        ASSERT_GE(n, 0);
        // Only the left channel is kept, scaled back by 32768.
        for (int i = 0; i < n; ++i) left.push_back(src.Output()[2 * i] / 32768.0);
    }
    // Every input frame comes out, less the converter's delay of a few dozen frames.
    EXPECT_NEAR(static_cast<double>(left.size()), 512.0 * blocks * ratio, 100.0);
    // About 157286 frames come out, and the last 65536 of them skip the converter's start-up.
    const std::vector<double> settled(left.end() - 65536, left.end());
    const auto t = testsupport::measureTone(settled, 48000.0);
    EXPECT_NEAR(t.frequencyHz, 1000.0, 1e-3);
    EXPECT_NEAR(t.amplitude, 0.5, 1e-3);
    const auto spur = testsupport::strongestSpur(settled, 48000.0);
    // Spurs must stay below -85 dBc.
    EXPECT_LT(spur.levelDbc, -85.0) << spur.frequencyHz;
}

TEST(SampleRateConverter, RefusesRatiosAndBlocksBeyondItsRoom) {
    platform::SampleRateConverter src;
    std::vector<int16_t> block(2 * 1024, 0);
    // Process refuses until Init has set up the converter.
    EXPECT_EQ(src.Process(block.data(), 512, 1.0), -1);  // not initialised
    ASSERT_TRUE(src.Init(512, 2.0));
    // 1024 frames exceed the 512 Init gave room for. 2.5 exceeds the maximum ratio, and 0.0 is not
    // above zero.
    EXPECT_EQ(src.Process(block.data(), 1024, 1.0), -1);
    EXPECT_EQ(src.Process(block.data(), 512, 2.5), -1);
    EXPECT_EQ(src.Process(block.data(), 512, 0.0), -1);
    EXPECT_GE(src.Process(block.data(), 512, 1.5), 0);
    // Init refuses zero frames and a ratio the library does not accept.
    EXPECT_FALSE(src.Init(0, 2.0));
    EXPECT_FALSE(src.Init(512, 1000.0));
}

}  // namespace
