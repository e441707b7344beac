#include "engine/dsp/noise/noise_blanker.h"

#include <cmath>

#include "engine/dsp/framework/state_guard.h"
#include "engine/dsp/noise/noise_blanker_va.h"
#include "primitives/copy.h"
#include "primitives/dispatch.h"
#include "primitives/power_scale.h"

CDspNoiseBlanker::CDspNoiseBlanker(int blockLength) : CDspNoiseBlanker(blockLength, 0) {}

CDspNoiseBlanker::CDspNoiseBlanker(int blockLength, int historyLength)
    : CDsp(kDspType64fc, historyLength, blockLength) {}

void CDspNoiseBlanker::SetLevel(double level) {
    const double ratio = std::pow(10.0, -0.005 * level);
    if (ratio > 0.0 && std::isfinite(ratio)) thresholdRatio_ = ratio;
}

void CDspNoiseBlanker::SetAverageCoeff(double coeff) {
    if (coeff > 0.0 && coeff <= 1.0) averageCoeff_ = coeff;
}

void CDspNoiseBlanker::ProcessBlock(void* output, void* input, int count) {
    const Vsp64fc* x = static_cast<const Vsp64fc*>(input);
    Vsp64fc* y = static_cast<Vsp64fc*>(output);
    if (enabled_ == 0) {
        vspCopy_64fc(x, y, count);
        return;
    }
    // Three passes over chunks of kChunk samples, so that the magnitudes and the selection run
    // as independent element-wise work and only the running average stays serial. Each
    // element's arithmetic is the same as one sample at a time: |x|^2 with both squares
    // rounded before the sum, then the square root; the average
    //   a (previous + m) / 2 + (1 - a) average
    // evaluated left to right; and the comparison of m with ratio * average.
    constexpr int kChunk = 256;
    double magnitude[kChunk];
    double limit[kChunk];
    const double coeff = averageCoeff_;
    const double keep = 1.0 - coeff;
    const double ratio = thresholdRatio_;
    double average = average_;
    double previous = previousMagnitude_;
    // The AVX passes give the same magnitudes and selection to the bit.
    const bool wide = ownCpuVariant() >= kVspVariantVa;
    for (int start = 0; start < count; start += kChunk) {
        const int len = count - start < kChunk ? count - start : kChunk;
        const Vsp64fc* xs = x + start;
        Vsp64fc* ys = y + start;
        if (wide) {
            va_BlankerMagnitudes(xs, magnitude, len);
        } else {
            vspMagSquared_64fc(xs, magnitude, len);
            for (int k = 0; k < len; ++k) magnitude[k] = std::sqrt(magnitude[k]);
        }
        // The mean of this and the previous magnitude enters the average, so one impulse
        // raises it by only half its weight; the comparison already includes this sample.
        for (int k = 0; k < len; ++k) {
            const double m = magnitude[k];
            average = coeff * (previous + m) / 2.0 + keep * average;
            previous = m;
            limit[k] = ratio * average;
        }
        if (wide) {
            va_BlankerSelect(xs, ys, magnitude, limit, len);
            continue;
        }
        for (int k = 0; k < len; ++k) {
            const Vsp64fc v = xs[k];
            const bool blank = magnitude[k] > limit[k];
            ys[k] = {blank ? 0.0 : v.re, blank ? 0.0 : v.im};
        }
    }
    average_ = average;
    previousMagnitude_ = previous;
    // A NaN average compares false with everything and an infinite one is above everything:
    // either would end the blanking for good.
    if (!dspguard::AllSaneValues(average_, previousMagnitude_)) {
        average_ = previousMagnitude_ = 0.0;
        dspguard::Silence(y, count);
    }
    dspguard::Flush(average_);
}
