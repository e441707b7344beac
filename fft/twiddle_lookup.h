// Twiddles and bit-reversed counting shared by the table builders. Every twiddle is copied
// from a quarter-wave sine table; nothing but negation is applied to the stored values.
#pragma once

#include <cstdint>

namespace {

struct FftTwiddle {
    double re;
    double im;
};

// W_f^t = (cos 2*pi*t/f, -sin 2*pi*t/f), f = 2^fOrder <= 2^sinOrder, 0 <= t < f, from the
// sine table T[x] = sin(2*pi*x/2^sinOrder), x = 0..2^sinOrder/4. A value on a quadrant
// boundary takes the lower quadrant's row. With kZeroMinus the negated entries are formed as
// 0 - value, so that a negated zero stays +0.0.
template <bool kZeroMinus = false>
inline FftTwiddle fftTwiddle(const double* sinTab, int32_t sinOrder, int32_t fOrder, int64_t t) {
    const int32_t shift = sinOrder - fOrder;
    const int64_t f = int64_t{1} << fOrder;
    const int64_t q = f / 4;
    const auto at = [&](int64_t x) { return sinTab[x << shift]; };
    const auto neg = [](double v) { return kZeroMinus ? 0.0 - v : -v; };
    if (t <= q) return {at(q - t), neg(at(t))};
    if (t <= 2 * q) return {neg(at(t - q)), neg(at(2 * q - t))};
    if (t <= 3 * q) return {neg(at(3 * q - t)), at(t - 2 * q)};
    return {at(t - 3 * q), at(f - t)};
}

// The next value of a reversed counter over `bits` bits: clear the leading ones from the
// top, then set the first bit that was clear.
inline int64_t fftNextReversed(int64_t c, int32_t bits) {
    int64_t bit = bits > 0 ? int64_t{1} << (bits - 1) : 0;
    while (bit != 0 && bit <= c) {
        c -= bit;
        bit >>= 1;
    }
    return c + bit;
}

}  // namespace
