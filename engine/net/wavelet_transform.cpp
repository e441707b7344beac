#include "engine/net/wavelet_transform.h"

#include <algorithm>
#include <cassert>

CQmWaveletTransform::CQmWaveletTransform(const CQmWaveFilter* filter, int levels, int points)
    : filter_(filter), levels_(levels), points_(points), taps_(filter->GetTaps()) {
    assert(SupportsPoints(points, levels, taps_));
    lengths_.resize(levels + 1);
    bandOffset_.resize(levels);
    lengths_[0] = points;
    int total = 0;
    for (int l = 0; l < levels; ++l) {
        lengths_[l + 1] = (lengths_[l] + taps_ - 1) / 2;
        bandOffset_[l] = total;
        total += lengths_[l + 1];
    }
    detail_.assign(total, 0.0);
    approx_.assign(points + total, 0.0);
}

bool CQmWaveletTransform::SupportsPoints(int points, int levels, int taps) {
    if (levels < 1 || taps < 2) return false;
    int n = points;
    for (int l = 0; l < levels; ++l) {
        if (n < taps) return false;
        n = (n + taps - 1) / 2;
    }
    return true;
}

void CQmWaveletTransform::Forward(const double* line) {
    std::copy(line, line + points_, approx_.data());
    const double* x = approx_.data();
    for (int l = 0; l < levels_; ++l) {
        double* a = GetApproxBand(l);
        ForwardLevel(x, lengths_[l], a, GetDetailBand(l), lengths_[l + 1]);
        x = a;
    }
}

// A[k] and D[k] take the L inputs from 2k + 2 - L on. That window leaves the line by at
// most L - 2 samples at the start and L - 1 at the end, so with n >= L one reflection about
// the end sample, x[-i] and x[2n - 2 - i], always lands inside. Outputs whose window lies
// inside the line (all but about L of them) skip the reflection.
void CQmWaveletTransform::ForwardLevel(const double* x, int n, double* a, double* d, int m) const {
    const double* fal = filter_->AnalysisLow();
    const double* fah = filter_->AnalysisHigh();
    const int taps = taps_;
    for (int k = 0; k < m; ++k) {
        const int start = 2 * k + 2 - taps;
        double sa = 0.0;
        double sd = 0.0;
        if (start >= 0 && start + taps <= n) {
            const double* p = x + start;
            for (int j = 0; j < taps; ++j) {
                sa += fal[j] * p[j];
                sd += fah[j] * p[j];
            }
        } else {
            for (int j = 0; j < taps; ++j) {
                int i = start + j;
                if (i < 0) {
                    i = -i;
                } else if (i >= n) {
                    i = 2 * n - 2 - i;
                }
                sa += fal[j] * x[i];
                sd += fah[j] * x[i];
            }
        }
        a[k] = sa;
        d[k] = sd;
    }
}

const double* CQmWaveletTransform::Inverse() {
    for (int l = levels_ - 1; l >= 0; --l) {
        InverseLevel(GetApproxBand(l), GetDetailBand(l), GetApproxBand(l - 1), lengths_[l]);
    }
    return approx_.data();
}

// O[j] = sum over t of S_L[q + 2t] A[j/2 + t] + S_H[q + 2t] D[j/2 + t], q = 1 for even j and
// 0 for odd j, q + 2t < L. With len[l+1] = (n + L - 1) / 2 the index j/2 + t stays below
// len[l+1] for every j < n.
void CQmWaveletTransform::InverseLevel(const double* a, const double* d, double* out, int n) const {
    const double* sl = filter_->SynthesisLow();
    const double* sh = filter_->SynthesisHigh();
    const int taps = taps_;
    for (int j = 0; j < n; ++j) {
        const int q = (j & 1) == 0 ? 1 : 0;
        const double* pa = a + j / 2;
        const double* pd = d + j / 2;
        double sum = 0.0;
        for (int t = 0; q + 2 * t < taps; ++t) {
            sum += sl[q + 2 * t] * pa[t] + sh[q + 2 * t] * pd[t];
        }
        out[j] = sum;
    }
}
