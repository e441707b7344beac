// A long-double reference for the forward transform X[k] = sum x[n] e^(-2 pi i nk/N), and
// the error measures the tests apply to a double result against it.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "primitives/vsp_types.h"

namespace fftref {

struct CxL {
    long double re;
    long double im;
};

inline constexpr long double kTwoPi = 6.283185307179586476925286766559005768L;

// Radix-2 decimation in time with twiddles from sinl and cosl; its own rounding error is
// about 1e-19 relative, far below that of a double transform.
inline std::vector<CxL> referenceFft(const Vsp64fc* x, int32_t order) {
    const size_t n = size_t{1} << order;
    std::vector<CxL> a(n);
    for (size_t i = 0; i < n; ++i) {
        size_t r = 0;
        for (int32_t b = 0; b < order; ++b) r |= ((i >> b) & 1) << (order - 1 - b);
        a[r] = {x[i].re, x[i].im};
    }
    std::vector<CxL> w(n / 2 + 1);
    for (size_t k = 0; k < n / 2; ++k) {
        const long double angle =
            kTwoPi * static_cast<long double>(k) / static_cast<long double>(n);
        w[k] = {cosl(angle), -sinl(angle)};
    }
    for (size_t len = 2; len <= n; len *= 2) {
        const size_t stride = n / len;
        for (size_t g = 0; g < n; g += len) {
            for (size_t k = 0; k < len / 2; ++k) {
                const CxL t = w[k * stride];
                CxL& lo = a[g + k];
                CxL& hi = a[g + k + len / 2];
                const CxL u = {hi.re * t.re - hi.im * t.im, hi.re * t.im + hi.im * t.re};
                hi = {lo.re - u.re, lo.im - u.im};
                lo = {lo.re + u.re, lo.im + u.im};
            }
        }
    }
    return a;
}

// The defining sum, O(N^2), for checking the reference on small orders.
inline std::vector<CxL> directDft(const Vsp64fc* x, int32_t order) {
    const size_t n = size_t{1} << order;
    std::vector<CxL> out(n);
    for (size_t k = 0; k < n; ++k) {
        CxL s = {0, 0};
        for (size_t j = 0; j < n; ++j) {
            const long double angle = kTwoPi * static_cast<long double>((j * k) % n) / n;
            const long double c = cosl(angle), si = -sinl(angle);
            s.re += x[j].re * c - x[j].im * si;
            s.im += x[j].re * si + x[j].im * c;
        }
        out[k] = s;
    }
    return out;
}

struct FftError {
    double relativeRms;  // sqrt(sum |X - R|^2 / sum |R|^2)
    double worstBin;     // max |X - R| over the rms magnitude sqrt(sum |R|^2 / N)
};

// `scale` multiplies the reference first (1/N for a scaled transform).
template <typename Cx>
FftError compareWith(const Cx* got, const std::vector<CxL>& ref, long double scale) {
    long double err = 0, norm = 0, worst = 0;
    for (size_t k = 0; k < ref.size(); ++k) {
        const long double dr = static_cast<long double>(got[k].re) - ref[k].re * scale;
        const long double di = static_cast<long double>(got[k].im) - ref[k].im * scale;
        const long double e2 = dr * dr + di * di;
        err += e2;
        norm += (ref[k].re * ref[k].re + ref[k].im * ref[k].im) * scale * scale;
        if (e2 > worst) worst = e2;
    }
    if (norm == 0)
        return {std::sqrt(static_cast<double>(err)), std::sqrt(static_cast<double>(worst))};
    return {static_cast<double>(sqrtl(err / norm)),
            static_cast<double>(sqrtl(worst / (norm / ref.size())))};
}

}  // namespace fftref
