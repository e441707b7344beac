// The stream delay: exact to the sample for every setting, silence before and after a
// restart, settings outside 0..30 s ignored.
#include "engine/dsp/filters/delay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/dsp/framework/tests/block_rig.h"

namespace {

using filtertest::BlockRig;

// Sample k of the ramp is k + 1, so that the zeros of an empty line stand out.
std::vector<Vsp64fc> Ramp(size_t from, size_t count) {
    std::vector<Vsp64fc> x(count);
    for (size_t k = 0; k < count; ++k) x[k] = {double(from + k + 1), -double(from + k + 1)};
    return x;
}

// Output k is input k - D, zeros for k < D.
void ExpectDelayed(const std::vector<Vsp64fc>& y, size_t firstIndex, long delay) {
    for (size_t i = 0; i < y.size(); ++i) {
        const long source = long(firstIndex + i) - delay;
        const double expected = source < 0 ? 0.0 : double(source + 1);
        ASSERT_EQ(y[i].re, expected) << "output " << firstIndex + i << ", delay " << delay;
        ASSERT_EQ(y[i].im, -expected) << "output " << firstIndex + i << ", delay " << delay;
    }
}

struct DelayCase {
    double rateKHz;
    int blockLength;
    int seconds;
};

// Every setting of the stream delay at the lowest IF rate with its block length, and at a
// rate where one second is shorter than a block; 10 s at 31.25 kS/s is 312 500 samples,
// 610.35 blocks of 512.
const DelayCase kDelays[] = {
    {0.9765625, 16, 0},  {0.9765625, 16, 1},  {0.9765625, 16, 2},  {0.9765625, 16, 5},
    {0.9765625, 16, 10}, {0.9765625, 16, 20}, {0.9765625, 16, 30}, {0.1, 512, 1},
    {0.1, 512, 2},       {0.1, 512, 7},       {31.25, 512, 10},
};

TEST(Delay, DelaysByTheSettingToTheSample) {
    for (const DelayCase& c : kDelays) {
        CDspDelay delay;
        ASSERT_EQ(delay.SetBlockLength(c.blockLength), 0);
        BlockRig rig(delay, c.rateKHz, 500, 500);
        delay.SetDelay(c.seconds);
        const long samples = long(std::floor(c.rateKHz * 1000.0 * c.seconds));
        ASSERT_EQ(delay.GetDelaySamples(), samples);
        const size_t total = (samples / 500 + 4) * 500;
        ExpectDelayed(rig.Run(Ramp(0, total)), 0, samples);
    }
}

TEST(Delay, RestartsWithSilenceWhenTheRateChanges) {
    CDspDelay delay;
    ASSERT_EQ(delay.SetBlockLength(500), 0);  // no samples left waiting in the block
    BlockRig rig(delay, 1.0, 500, 500);
    delay.SetDelay(2);
    ExpectDelayed(rig.Run(Ramp(0, 3000)), 0, 2000);
    rig.head.SetSampleRate(0.5);
    ExpectDelayed(rig.Run(Ramp(0, 2000)), 0, 1000);
    delay.SetDelay(1);
    ExpectDelayed(rig.Run(Ramp(0, 1000)), 0, 500);
}

// The controller changes the block length of the demodulator path with the bandwidth: a
// line set up while the block was short must still hold a full block when it grows again,
// and keep the stream exact across the change.
TEST(Delay, StaysExactWhenTheBlockLengthGrowsAfterTheLineWasSized) {
    struct Case {
        double rateKHz;
        int shortBlock;
        int seconds;
    };
    // 976 samples set up with 16-sample blocks; 1 sample at 1 S/s with 1-sample blocks.
    const Case cases[] = {{0.9765625, 16, 1}, {0.001, 1, 1}};
    for (const Case& c : cases) {
        CDspDelay delay;
        ASSERT_EQ(delay.SetBlockLength(c.shortBlock), 0);
        BlockRig rig(delay, c.rateKHz, 500, 500);
        delay.SetDelay(c.seconds);
        const long samples = long(std::floor(c.rateKHz * 1000.0 * c.seconds));
        // 2000 samples are whole short blocks, so none waits in the line's input.
        ExpectDelayed(rig.Run(Ramp(0, 2000)), 0, samples);
        ASSERT_EQ(delay.SetBlockLength(512), 0);
        ExpectDelayed(rig.Run(Ramp(2000, 3000)), 2000, samples);
    }
}

TEST(Delay, IgnoresSettingsOutsideZeroToThirtySeconds) {
    CDspDelay delay;
    BlockRig rig(delay, 0.5, 500, 500);
    delay.SetDelay(3);
    for (int seconds : {31, -1, 1000000}) {
        delay.SetDelay(seconds);
        EXPECT_EQ(delay.GetDelaySamples(), 1500) << seconds;
    }
}

// A rate from a bad file or a remote client: NaN once became a ring length of INT64_MIN and a
// copy far past the ring, even with no delay set. Such a rate, and a delay that would not fit,
// leave the line as it was.
TEST(Delay, KeepsTheLineForRatesAndDelaysThatDoNotFit) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const int seconds : {0, 2}) {
        for (const double rateKHz : {nan, inf, -inf, -1.0, 1e300, 1e12}) {
            CDspDelay delay;
            ASSERT_EQ(delay.SetBlockLength(500), 0);
            BlockRig rig(delay, 1.0, 500, 500);
            delay.SetDelay(seconds);
            rig.head.SetSampleRate(rateKHz);
            EXPECT_EQ(delay.GetDelaySamples(), 1000 * seconds) << rateKHz;
            ExpectDelayed(rig.Run(Ramp(0, 3000)), 0, 1000 * seconds);
        }
    }
    // 30 s at 10 MS/s is 3e8 samples, past what the allocator can give: the line stays
    // without delay.
    CDspDelay delay;
    ASSERT_EQ(delay.SetBlockLength(500), 0);
    BlockRig rig(delay, 10000.0, 500, 500);
    delay.SetDelay(30);
    EXPECT_EQ(delay.GetDelaySamples(), 0);
    ExpectDelayed(rig.Run(Ramp(0, 1000)), 0, 0);
}

}  // namespace
