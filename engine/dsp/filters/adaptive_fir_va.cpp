// AVX body of the adaptive FIR: the element-wise work of each pass (the vector's update and
// normalisation, the products of every sum's terms) two elements to a 256-bit register, the
// two products of a term added by a horizontal add or subtract. The sums themselves stay
// serial chains over j in the SSE2 loop's order, now in the lanes of 128-bit registers: the
// chains' add latency bounds the loop, no longer the number of instructions. Every term is
// formed from the same rounded products as in the SSE2 loop (a - b where it subtracts b from
// a, no fused multiply-add), so the outputs and the vector equal its to the bit.
#include "engine/dsp/filters/adaptive_fir_va.h"

#include <immintrin.h>

#include <cmath>

namespace {

// Window samples j and j + 1.
inline __m256d LoadTwo(const Vsp64fc* p) { return _mm256_loadu_pd(&p->re); }
// The vector elements of window samples j and j + 1, c[n-1-j] and c[n-2-j], in that order:
// p = c + n - 2 - j, the halves of the load swapped.
inline __m256d LoadReversed(const Vsp64fc* p) {
    const __m256d v = _mm256_loadu_pd(&p->re);
    return _mm256_permute2f128_pd(v, v, 1);
}
inline void StoreReversed(Vsp64fc* p, __m256d v) {
    _mm256_storeu_pd(&p->re, _mm256_permute2f128_pd(v, v, 1));
}
// (re, im) to (im, re) in each element.
inline __m256d SwapParts(__m256d v) { return _mm256_permute_pd(v, 0b0101); }

// Two steps of two running sums: the low half's terms (sample j), then the high half's.
inline __m128d AddTwoSteps(__m128d sums, __m256d terms) {
    sums = _mm_add_pd(sums, _mm256_castpd256_pd128(terms));
    return _mm_add_pd(sums, _mm256_extractf128_pd(terms, 1));
}

inline double Low(__m128d v) { return _mm_cvtsd_f64(v); }
inline double High(__m128d v) { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }

// The window sums of one pass besides the norm.
struct Sums {
    double energy = 0.0;      // |u|^2
    double pr = 0.0, pi = 0.0;  // conj(u[j]) c[n-1-j]
    double zr = 0.0, zi = 0.0;  // w[j] conj(c[n-1-j])
};

// The sums of the next window u over the vector c as it stands (energy, pr, pi), and with
// kOutput also those of the window w (zr, zi); with kNormalise each element is first divided
// by `scale` and stored back. Without kNext only zr and zi.
template <bool kNormalise, bool kOutput, bool kNext>
Sums Pass(const Vsp64fc* w, const Vsp64fc* u, Vsp64fc* c, int n, double scale) {
    __m128d zrEnergy = _mm_setzero_pd();  // (zr, energy)
    __m128d ziPi = _mm_setzero_pd();      // (zi, pi)
    __m128d pr = _mm_setzero_pd();        // (pr, pr)
    const __m256d divisor = _mm256_set1_pd(scale);
    int j = 0;
    for (; j + 2 <= n; j += 2) {
        Vsp64fc* at = c + n - 2 - j;
        __m256d k = LoadReversed(at);
        if constexpr (kNormalise) {
            k = _mm256_div_pd(k, divisor);
            StoreReversed(at, k);
        }
        __m256d p = _mm256_setzero_pd(), q = _mm256_setzero_pd();
        if constexpr (kOutput) {
            const __m256d v = LoadTwo(w + j);
            p = _mm256_mul_pd(v, k);             // v.re k.re, v.im k.im
            q = _mm256_mul_pd(SwapParts(v), k);  // v.im k.re, v.re k.im
        }
        __m256d e = _mm256_setzero_pd(), t = _mm256_setzero_pd();
        if constexpr (kNext) {
            const __m256d x = LoadTwo(u + j);
            e = _mm256_mul_pd(x, x);             // u.re u.re, u.im u.im
            t = _mm256_mul_pd(x, SwapParts(k));  // u.re k.im, u.im k.re
            pr = AddTwoSteps(pr, _mm256_hadd_pd(_mm256_mul_pd(x, k), _mm256_mul_pd(x, k)));
        }
        zrEnergy = AddTwoSteps(zrEnergy, _mm256_hadd_pd(p, e));
        ziPi = AddTwoSteps(ziPi, _mm256_hsub_pd(q, t));
    }
    Sums s;
    s.zr = Low(zrEnergy);
    s.energy = High(zrEnergy);
    s.zi = Low(ziPi);
    s.pi = High(ziPi);
    s.pr = Low(pr);
    if (j < n) {  // an odd n: the last element, c[0]
        Vsp64fc& k = c[0];
        if constexpr (kNormalise) k = {k.re / scale, k.im / scale};
        if constexpr (kOutput) {
            const Vsp64fc v = w[j];
            s.zr += v.re * k.re + v.im * k.im;
            s.zi += v.im * k.re - v.re * k.im;
        }
        if constexpr (kNext) {
            const Vsp64fc v = u[j];
            s.energy += v.re * v.re + v.im * v.im;
            s.pr += v.re * k.re + v.im * k.im;
            s.pi += v.re * k.im - v.im * k.re;
        }
    }
    return s;
}

// c = keep c + (mr + j mi) w element-wise; returns the sum of |c[j]|^2 in the order of j.
double Update(const Vsp64fc* w, Vsp64fc* c, int n, double keep, double mr, double mi) {
    const __m256d keepV = _mm256_set1_pd(keep), mrV = _mm256_set1_pd(mr), miV = _mm256_set1_pd(mi);
    __m128d norm = _mm_setzero_pd();
    int j = 0;
    for (; j + 2 <= n; j += 2) {
        Vsp64fc* at = c + n - 2 - j;
        const __m256d v = LoadTwo(w + j);
        // (mr v.re - mi v.im, mr v.im + mi v.re)
        const __m256d step = _mm256_addsub_pd(_mm256_mul_pd(mrV, v), _mm256_mul_pd(miV, SwapParts(v)));
        const __m256d k = _mm256_add_pd(_mm256_mul_pd(keepV, LoadReversed(at)), step);
        StoreReversed(at, k);
        const __m256d squares = _mm256_mul_pd(k, k);
        norm = AddTwoSteps(norm, _mm256_hadd_pd(squares, squares));
    }
    double sum = Low(norm);
    if (j < n) {
        const Vsp64fc v = w[j];
        Vsp64fc& k = c[0];
        k = {keep * k.re + (mr * v.re - mi * v.im), keep * k.im + (mr * v.im + mi * v.re)};
        sum += k.re * k.re + k.im * k.im;
    }
    return sum;
}

}  // namespace

void va_VsaFirTrack(const Vsp64fc* x, Vsp64fc* y, Vsp64fc* c, int n, int count, double mu,
                    bool peak) {
    const double keep = 1.0 - mu;
    const double rootN = std::sqrt(static_cast<double>(n));
    const double invRootN = 1.0 / rootN;
    Sums s = Pass<false, false, true>(nullptr, x, c, n, 1.0);
    for (int i = 0; i < count; ++i) {
        const Vsp64fc* w = x + i;
        const double energy = s.energy + 1e-40;
        const double mr = mu * (s.pr / energy);
        const double mi = mu * (s.pi / energy);
        const double norm = Update(w, c, n, keep, mr, mi);
        const double scale = std::sqrt(norm + 1e-40);
        s = i + 1 < count ? Pass<true, true, true>(w, w + 1, c, n, scale)
                          : Pass<true, true, false>(w, nullptr, c, n, scale);
        const double zr = s.zr * invRootN;
        const double zi = s.zi * invRootN;
        if (peak) {
            y[i] = {zr, zi};
        } else {
            const double sr = rootN * zr;
            const double si = rootN * zi;
            const Vsp64fc newest = w[n - 1];
            y[i] = {newest.re - (sr * c[0].re - si * c[0].im),
                    newest.im - (sr * c[0].im + si * c[0].re)};
        }
    }
}
