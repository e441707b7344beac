#include "engine/net/adpcm_g727.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <numbers>

namespace {

// 4-bit row, in log2 of the magnitude relative to the scale factor. kLevels[m] is the lower
// edge of magnitude code m + 1.
constexpr double kLevels4[7] = {-0.05, 0.96, 1.58, 2.04, 2.42, 2.78, 3.16};
constexpr double kRecon4[8] = {-1.06, 0.53, 1.29, 1.81, 2.23, 2.59, 2.95, 3.34};
constexpr double kWeights4[8] = {-0.75, 0.25, 1.69, 3.13, 6.13, 11.50, 21.25, 69.25};

// The integer part (toward zero) of x as a 16-bit value, wrapping as a 16-bit register
// would. Every caller's x lies well inside the int32 range (|x| < 2^20): the predictor
// coefficients are bounded by their limits and leakage.
int16_t Trunc16(double x) { return static_cast<int16_t>(static_cast<int32_t>(x)); }

}  // namespace

CQmAdpcmG727::CQmAdpcmG727() { Reset(); }

void CQmAdpcmG727::Reset() {
    bits_ = 4;
    yu_ = 1.0625;
    std::fill(std::begin(b_), std::end(b_), 0.0);
    a1_ = 0.0;
    a2_ = 0.0;
    std::fill(std::begin(dqHistory_), std::end(dqHistory_), int16_t{32});
    std::fill(std::begin(srHistory_), std::end(srHistory_), int16_t{0});
    std::fill(std::begin(pk_), std::end(pk_), int8_t{0});
    se_ = sez_ = dq_ = sr_ = 0;
    code_ = 0;
    y_ = 0.0;
    lMin_ = -5;
    lMax_ = 316;
    levels_ = kLevels4;
    recon_ = kRecon4;
    weights_ = kWeights4;
    logScale_ = 100.0 / std::numbers::ln2;
    signMask_ = 8;
    magnitudeMask_ = 7;
}

// Thresholds in hundredths of log2, rounded half up: -4, 96, 158, 204, 242, 278, 316 (the
// first is -4 because the rounding truncates -4.5 toward zero). indexTable[j] counts the
// thresholds at or below j + lMin.
void CQmAdpcmG727::BuildIndexTable() {
    levels_ = kLevels4;
    recon_ = kRecon4;
    weights_ = kWeights4;
    lMin_ = static_cast<int16_t>(std::trunc(100.0 * levels_[0]));
    lMax_ = static_cast<int16_t>(std::trunc(100.0 * levels_[6]));
    for (int j = 0; j < kIndexTableSize; ++j) {
        uint8_t count = 0;
        for (int i = 0; i < 7; ++i) {
            const int threshold = static_cast<int>(std::trunc(100.0 * levels_[i] + 0.5)) - lMin_;
            if (threshold <= j) ++count;
        }
        indexTable_[j] = count;
    }
}

// The estimate of the sample is se alone; sez only enters the pole adaptation.
void CQmAdpcmG727::Predict() {
    se_ = Trunc16(a1_ * srHistory_[0] + a2_ * srHistory_[1]);
    double zeros = 0.0;
    for (int i = 0; i < 6; ++i) zeros += b_[i] * dqHistory_[i];
    sez_ = Trunc16(zeros);
    y_ = yu_;
}

// y lies in 1.06..10 and the reconstruction levels in -1.06..3.34, so the step is 1..10367.
int16_t CQmAdpcmG727::Dequantize(int code, int sign) const {
    const int16_t step = Trunc16(std::exp2(y_ + recon_[code]));
    return sign != 0 ? static_cast<int16_t>(-step) : step;
}

int16_t CQmAdpcmG727::Decode(uint8_t code) {
    Predict();
    code_ = code & magnitudeMask_;
    dq_ = Dequantize(code_, code & signMask_);
    sr_ = static_cast<int16_t>(se_ + dq_);
    Adapt();
    return sr_;
}

CQmAdpcmG727Decoder::CQmAdpcmG727Decoder() {
    bits_ = 4;
    signMask_ = 8;
    magnitudeMask_ = 7;
    BuildIndexTable();
    logScale_ = 100.0 / std::numbers::ln2;
}

CQmAdpcmG727Encoder::CQmAdpcmG727Encoder() {
    bits_ = 4;
    signMask_ = 8;
    magnitudeMask_ = 7;
    BuildIndexTable();
    logScale_ = 100.0 / std::numbers::ln2;
}

uint8_t CQmAdpcmG727Encoder::Encode(int16_t sample) {
    Predict();
    const int16_t d = static_cast<int16_t>(sample - se_);
    uint8_t sign = 0;
    uint8_t code = 0;
    if (d != 0) {
        sign = d < 0 ? signMask_ : 0;
        // -32768 has no 16-bit magnitude; it is coded as the largest one.
        const int magnitude = std::min(std::abs(static_cast<int>(d)), 32767);
        // The logarithm is rounded to single precision before it is scaled: the codes
        // depend on it at the decision thresholds.
        const float lnMagnitude = static_cast<float>(std::log(static_cast<double>(magnitude)));
        const int16_t l = Trunc16(lnMagnitude * logScale_ - 100.0 * y_);
        if (l >= lMax_) {
            code = 7;
        } else {
            const int k = l - lMin_;
            code = k < 0 ? 0 : indexTable_[k];
        }
    }
    code_ = code;
    dq_ = Dequantize(code, sign);
    sr_ = static_cast<int16_t>(se_ + dq_);
    Adapt();
    return static_cast<uint8_t>(sign | code);
}

void CQmAdpcmG727::Adapt() {
    yu_ = std::clamp(0.96875 * y_ + 0.03125 * weights_[code_], 1.06, 10.0);

    const int16_t p = static_cast<int16_t>(dq_ + sez_);
    double a2n = a2_ * 0.9921875;
    double a1n = a1_ * 0.99609375;
    if (p != 0) {
        const int s = p > 0 ? 1 : -1;
        const int s1 = pk_[0] * s;
        const int s2 = pk_[1] * s;
        // From the old a1; below -0.5 the term stays 4 a1 (no lower limit).
        const double f = a1_ > 0.5 ? 2.0 : 4.0 * a1_;
        a2n = std::clamp(a2n + (s2 - f * s1) * 0.0078125, -0.75, 0.75);
        a1n = std::clamp(a1n + s1 * 0.01171875, -(0.9375 - a2n), 0.9375 - a2n);
    }
    a1_ = a1n;
    a2_ = a2n;

    for (int i = 0; i < 6; ++i) {
        b_[i] *= 0.99609375;
        if (dq_ != 0) {
            // A stored difference of 0 counts as positive.
            const bool same = (dq_ < 0) == (dqHistory_[i] < 0);
            b_[i] += same ? 0.0078125 : -0.0078125;
        }
    }

    pk_[1] = pk_[0];
    pk_[0] = p < 0 ? -1 : 1;
    srHistory_[1] = srHistory_[0];
    srHistory_[0] = sr_;
    for (int i = 5; i > 0; --i) dqHistory_[i] = dqHistory_[i - 1];
    dqHistory_[0] = dq_;
}
