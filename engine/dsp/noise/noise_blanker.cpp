#include "engine/dsp/noise/noise_blanker.h"

#include <cmath>

#include "engine/dsp/framework/state_guard.h"
#include "primitives/copy.h"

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
    for (int i = 0; i < count; ++i) {
        const double m = std::sqrt(x[i].re * x[i].re + x[i].im * x[i].im);
        // The mean of this and the previous magnitude enters the average, so one impulse
        // raises it by only half its weight; the comparison already includes this sample.
        average_ =
            averageCoeff_ * (previousMagnitude_ + m) / 2.0 + (1.0 - averageCoeff_) * average_;
        previousMagnitude_ = m;
        y[i] = m > thresholdRatio_ * average_ ? Vsp64fc{0.0, 0.0} : x[i];
    }
    // A NaN average compares false with everything and an infinite one is above everything:
    // either would end the blanking for good.
    if (!dspguard::AllSaneValues(average_, previousMagnitude_)) {
        average_ = previousMagnitude_ = 0.0;
        dspguard::Silence(y, count);
    }
    dspguard::Flush(average_);
}
