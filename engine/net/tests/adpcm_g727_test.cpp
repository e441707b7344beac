#include "engine/net/adpcm_g727.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "testsupport/signal_gen.h"

namespace {

// From the reset state every prediction is 0 and the scale factor 1.0625.
struct ResetCase {
    uint8_t code;
    int16_t sample;
    double scaleFactor;  // yu after the step
};
const ResetCase kResetCases[] = {
    // 2^(1.0625 - 1.06) truncates to 1; 0.96875 x 1.0625 + 0.03125 x -0.75 is below 1.06.
    {0, 1, 1.06},
    {8, -1, 1.06},  // negative sign, magnitude 0: the smallest step below the prediction
    {1, 3, 1.06},   // 2^1.5925 = 3.02; the weight 0.25 still leaves yu below 1.06
    {7, 21, 0.96875 * 1.0625 + 0.03125 * 69.25},  // 2^4.4025 = 21.15
    {15, -21, 0.96875 * 1.0625 + 0.03125 * 69.25},
    {0x17, 21, 0.96875 * 1.0625 + 0.03125 * 69.25},  // bits above 3 are ignored
};

TEST(AdpcmG727, DecodesFromResetState) {
    for (const auto& c : kResetCases) {
        CQmAdpcmG727Decoder decoder;
        EXPECT_EQ(decoder.Decode(c.code), c.sample) << int(c.code);
        EXPECT_EQ(decoder.GetPrediction(), 0) << int(c.code);
        EXPECT_DOUBLE_EQ(decoder.GetScaleFactor(), c.scaleFactor) << int(c.code);
    }
}

TEST(AdpcmG727, IndexTableCountsThresholdsInHundredthsOfLog2) {
    CQmAdpcmG727Encoder encoder;
    EXPECT_EQ(encoder.GetLMin(), -5);
    EXPECT_EQ(encoder.GetLMax(), 316);
    // Thresholds -4, 96, 158, 204, 242, 278, 316, counted from lMin = -5.
    const int firstIndexOfCode[] = {0, 1, 101, 163, 209, 247, 283, 321};
    for (int code = 0; code < 8; ++code) {
        const int first = firstIndexOfCode[code];
        EXPECT_EQ(encoder.GetIndex(first), code) << first;
        if (first > 0) {
            EXPECT_EQ(encoder.GetIndex(first - 1), code - 1) << first;
        }
    }
    EXPECT_EQ(encoder.GetIndex(CQmAdpcmG727::kIndexTableSize - 1), 7);
}

// L = trunc(ln|d| x 100 / ln 2 - 106.25) from reset, against the thresholds above.
struct EncodeCase {
    int16_t sample;
    uint8_t code;
};
const EncodeCase kEncodeCases[] = {
    {0, 0},        // equal to the prediction
    {1, 0},        // L = -106
    {2, 0},        // L = -6
    {3, 1},        // L = 52
    {-3, 9},       // the same magnitude, negative
    {5, 2},        // L = 126
    {-5, 10},      // the same magnitude, negative
    {32767, 7},    // L = 1394
    {-32768, 15},  // no 16-bit magnitude: coded as -32767
};

TEST(AdpcmG727, EncodesFromResetState) {
    for (const auto& c : kEncodeCases) {
        CQmAdpcmG727Encoder encoder;
        EXPECT_EQ(encoder.Encode(c.sample), c.code) << c.sample;
    }
}

TEST(AdpcmG727, SampleEqualToPredictionCodesAsZero) {
    CQmAdpcmG727Encoder encoder;
    const std::vector<double> noise = testsupport::realNoise(2000, 3000.0, 11);
    for (double x : noise) encoder.Encode(static_cast<int16_t>(x));
    // A copy tells the next prediction without disturbing the original.
    for (int i = 0; i < 20; ++i) {
        CQmAdpcmG727Encoder probe = encoder;
        probe.Encode(0);
        const int16_t prediction = probe.GetPrediction();
        const double y = encoder.GetScaleFactor();
        EXPECT_EQ(encoder.Encode(prediction), 0) << i;
        // Magnitude code 0 reconstructs the smallest positive step above the prediction.
        EXPECT_EQ(encoder.GetReconstruction() - prediction, static_cast<int>(std::exp2(y - 1.06)))
            << i;
    }
}

// 10^5 samples each. The alternation between the ends of the 16-bit range starts with a
// difference of -32768 from the reset prediction 0 (an alternation of +-32767 never gets
// there: the prediction does not land on +-1 when it would need to).
std::vector<int16_t> Signal(const std::string& name) {
    const size_t n = 100000;
    std::vector<int16_t> s(n);
    if (name == "tone") {
        const std::vector<double> t = testsupport::realTone(n, 31250.0, 1000.0, 12000.0);
        for (size_t i = 0; i < n; ++i) s[i] = static_cast<int16_t>(t[i]);
    } else if (name == "noise") {
        const std::vector<double> t = testsupport::realNoise(n, 4000.0, 42);
        for (size_t i = 0; i < n; ++i) {
            s[i] = static_cast<int16_t>(std::clamp(t[i], -32768.0, 32767.0));
        }
    } else {
        for (size_t i = 0; i < n; ++i) s[i] = (i & 1) != 0 ? 32767 : -32768;
    }
    return s;
}

double SnrDb(const std::vector<int16_t>& x, const std::vector<int16_t>& y, size_t from) {
    double signal = 0.0;
    double error = 0.0;
    for (size_t i = from; i < x.size(); ++i) {
        signal += double(x[i]) * x[i];
        error += (double(x[i]) - y[i]) * (double(x[i]) - y[i]);
    }
    return 10.0 * std::log10(signal / (error + 1e-30));
}

struct LockstepCase {
    const char* signal;
    double minSnrDb;  // measured after the first 1000 samples, with a margin
};
const LockstepCase kLockstepCases[] = {
    {"tone", 40.0},         // measured 46.8 dB
    {"noise", 11.0},        // measured 13.8 dB: white noise is the hardest case to predict
    {"alternation", -5.0},  // measured -2.0 dB: full scale at half the rate cannot be followed
};

TEST(AdpcmG727, DecoderFollowsEncoderExactly) {
    for (const auto& c : kLockstepCases) {
        const std::vector<int16_t> x = Signal(c.signal);
        CQmAdpcmG727Encoder encoder;
        CQmAdpcmG727Decoder decoder;
        std::vector<int16_t> y(x.size());
        bool fullNegativeDifference = false;
        size_t mismatches = 0;
        for (size_t i = 0; i < x.size(); ++i) {
            const uint8_t code = encoder.Encode(x[i]);
            ASSERT_LT(code, 16);
            if (static_cast<int16_t>(x[i] - encoder.GetPrediction()) == -32768) {
                fullNegativeDifference = true;
            }
            y[i] = decoder.Decode(code);
            if (y[i] != encoder.GetReconstruction()) ++mismatches;
        }
        EXPECT_EQ(mismatches, 0u) << c.signal;
        const double snr = SnrDb(x, y, 1000);
        EXPECT_GT(snr, c.minSnrDb) << c.signal;
        if (std::string(c.signal) == "alternation") {
            EXPECT_TRUE(fullNegativeDifference);
        }
    }
}

// A decoder started against an encoder that has run for a while begins with other
// coefficients and history; the leakage brings it back into step (measured: identical from
// 888 samples after the join on).
TEST(AdpcmG727, JoiningDecoderConverges) {
    const std::vector<int16_t> x = Signal("tone");
    const std::vector<double> noise = testsupport::realNoise(x.size(), 300.0, 7);
    CQmAdpcmG727Encoder encoder;
    for (size_t i = 0; i < 5000; ++i) encoder.Encode(static_cast<int16_t>(x[i] + noise[i]));
    CQmAdpcmG727Decoder decoder;
    int firstError = 0;
    int maxErrorLate = 0;
    for (size_t i = 5000; i < x.size(); ++i) {
        const uint8_t code = encoder.Encode(static_cast<int16_t>(x[i] + noise[i]));
        const int error = std::abs(decoder.Decode(code) - encoder.GetReconstruction());
        if (i == 5000) firstError = error;
        if (i >= 10000) maxErrorLate = std::max(maxErrorLate, error);
    }
    EXPECT_GT(firstError, 1000);
    EXPECT_EQ(maxErrorLate, 0);
}

}  // namespace
