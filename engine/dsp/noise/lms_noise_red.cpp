#include "engine/dsp/noise/lms_noise_red.h"

#include <cmath>

#include "engine/dsp/framework/critical_section.h"
#include "engine/dsp/framework/state_guard.h"

namespace {

constexpr int kTaps = CDspLMSNoiseRed::kWeights + 1;  // reference samples and the newest
constexpr uint32_t kRandomSeed = 1;

}  // namespace

CDspLMSNoiseRed::CDspLMSNoiseRed() : CDspFirCpxReal(256, kTaps, nullptr) {}

void CDspLMSNoiseRed::SetLevel(double x) {
    const double step = std::pow(10.0, -x);
    // A normalised LMS diverges from a step of 2 on; 0 would freeze the weights.
    if (step > 0.0 && step < 2.0) step_ = step;
}

void CDspLMSNoiseRed::Reset() {
    CDspLockGuard guard(GetLock());
    ResetWeights();
}

void CDspLMSNoiseRed::ResetWeights() {
    for (double& w : weights_) w = 0.0;
}

void CDspLMSNoiseRed::GuardWeights(Vsp64fc* out, int count) {
    if (!dspguard::AllSane(weights_, kWeights)) {
        ResetWeights();
        dspguard::Silence(out, count);
    }
    // Through exact silence the leak takes the weights towards subnormal numbers.
    dspguard::Flush(weights_, kWeights);
}

void CDspLMSNoiseRed::ProcessBlock(void* output, void* input, int count) {
    const Vsp64fc* x = static_cast<const Vsp64fc*>(input);
    Vsp64fc* out = static_cast<Vsp64fc*>(output);
    for (int i = 0; i < count; ++i) {
        // x[i .. i+127] is the reference, oldest first; x[i+128] the sample to predict.
        const Vsp64fc* u = x + i;
        double y = 0.0, energy = 0.0;
        for (int k = 0; k < kWeights; ++k) {
            y += weights_[kWeights - 1 - k] * u[k].re;
            energy += u[k].re * u[k].re;
        }
        energy += 1e-40;
        out[i] = {y, y};
        const double e = step_ * (u[kWeights].re - y) / energy;
        // Leaky update: the weights forget 0.1 % per sample, so silence lets them die away.
        for (int k = 0; k < kWeights; ++k) {
            weights_[kWeights - 1 - k] = 0.999 * weights_[kWeights - 1 - k] + e * u[k].re;
        }
    }
    GuardWeights(out, count);
}

CDspLMSNoiseRedSubSampled::CDspLMSNoiseRedSubSampled() : random_(kRandomSeed) {}

void CDspLMSNoiseRedSubSampled::ResetWeights() {
    const double m = weightCount_;
    for (int k = 0; k < weightCount_; ++k) {
        const double r = static_cast<double>(random_() >> 17);  // 0 .. 32767
        weights_[k] = r / 32767.0 / m - 0.5 / m;
    }
}

void CDspLMSNoiseRedSubSampled::ProcessBlock(void* output, void* input, int count) {
    const Vsp64fc* x = static_cast<const Vsp64fc*>(input);
    Vsp64fc* out = static_cast<Vsp64fc*>(output);
    const int m = weightCount_;
    const int s = stride_;
    // The reference of the newest sample x[n] is x[n - D - s (M - 1 - k)] for k = 0 .. M-1:
    // every fourth sample from x[n - 125] to x[n - 1].
    const int first = kTaps - 1 - predictionDelay_ - s * (m - 1);
    for (int i = 0; i < count; ++i) {
        const Vsp64fc* u = x + i + first;
        double y = 0.0, energy = 0.0;
        for (int k = 0; k < m; ++k) {
            y += weights_[m - 1 - k] * u[s * k].re;
            energy += u[s * k].re * u[s * k].re;
        }
        energy += 1e-10;
        out[i] = {y, y};
        const double e = step_ * (x[i + kTaps - 1].re - y) / energy;
        for (int k = 0; k < m; ++k) {
            weights_[m - 1 - k] = 0.9992 * weights_[m - 1 - k] + e * u[s * k].re;
        }
    }
    GuardWeights(out, count);
}
