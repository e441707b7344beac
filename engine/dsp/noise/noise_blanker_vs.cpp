#include "engine/dsp/noise/noise_blanker_vs.h"

#include <cmath>

#include "primitives/copy.h"

namespace {

// Every tap of the window: 1/sqrt(48). The window sum S is then sqrt(48) times the mean, and
// tap * S is the mean itself.
constexpr double kTap = 0.14433756729740643;

}  // namespace

CDspNoiseBlankerVS::CDspNoiseBlankerVS() : CDspNoiseBlanker(512, kWindowLength) {}

void CDspNoiseBlankerVS::ProcessBlock(void* output, void* input, int count) {
    // x[0] is the oldest of the 48 history samples; the block's own samples start at x[48], so
    // output i judges x[i + 24] by the window x[i .. i + 47].
    const Vsp64fc* x = static_cast<const Vsp64fc*>(input);
    Vsp64fc* y = static_cast<Vsp64fc*>(output);
    if (enabled_ == 0) {
        vspCopy_64fc(x + kWindowLength, y, count);
        return;
    }
    // The ratio of the deviation from the mean to the window's level above which a sample
    // is replaced.
    const double limit = thresholdRatio_ / 30.0;
    for (int i = 0; i < count; ++i) {
        const Vsp64fc* w = x + i;
        double sre = 0.0, sim = 0.0;
        for (int j = 0; j < kWindowLength; ++j) {
            sre += kTap * w[j].re;
            sim += kTap * w[j].im;
        }
        const Vsp64fc p = {kTap * sre, kTap * sim};
        const Vsp64fc t = w[kMiddle];
        const double dre = t.re - p.re, dim = t.im - p.im;
        const double err = std::sqrt(dre * dre + dim * dim + 1e-30);
        const double ref = std::sqrt(sre * sre + sim * sim + 1e-30);
        y[i] = limit > err / ref ? t : p;
    }
}
