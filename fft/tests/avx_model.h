// A scalar model of the va and vb transforms, one complex value at a time and breadth
// first, with every rounding where the AVX variants' kernels make it: `fused` selects vb's
// fused multiply-adds (std::fma), otherwise every product is rounded. The vector kernels
// must give its results to the bit. Twiddles of the passes come from the record's own table;
// the constants of the straight-line kernels are the stored literals.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "primitives/vsp_types.h"

namespace avxmodel {

using Cx = Vsp64fc;

inline Cx add(Cx a, Cx b) { return {a.re + b.re, a.im + b.im}; }
inline Cx sub(Cx a, Cx b) { return {a.re - b.re, a.im - b.im}; }
inline Cx negI(Cx a) { return {a.im, -a.re}; }
inline Cx real(double r, Cx a) { return {r * a.re, r * a.im}; }

// x*w in quad-split form: vb rounds the products with w.im and fuses those with w.re.
inline Cx mulQuad(Cx x, Cx w, bool fused) {
    if (fused) return {std::fma(x.re, w.re, -(x.im * w.im)), std::fma(x.im, w.re, x.re * w.im)};
    return {x.re * w.re - x.im * w.im, x.im * w.re + x.re * w.im};
}

// x*(c - i*s) in the (P, Q) form of the straight-line kernels: re*c + im*s, im*c + re*(-s);
// vb rounds the products with s and fuses those with c.
inline Cx mulPq(Cx x, double c, double s, bool fused) {
    if (fused) return {std::fma(x.re, c, x.im * s), std::fma(x.im, c, x.re * -s)};
    return {x.re * c + x.im * s, x.im * c + x.re * -s};
}

// 4-point butterfly from its first sums s = x0 + x2, d = x0 - x2, t = x1 + x3, e = x1 - x3.
inline void butterfly4Sums(Cx s, Cx d, Cx t, Cx e, Cx* out) {
    out[0] = add(s, t);
    out[1] = add(d, negI(e));
    out[2] = sub(s, t);
    out[3] = sub(d, negI(e));
}
inline void butterfly4(Cx x0, Cx x1, Cx x2, Cx x3, Cx* out) {
    butterfly4Sums(add(x0, x2), sub(x0, x2), add(x1, x3), sub(x1, x3), out);
}

constexpr double kR = 0.7071067811865476;

// 8-point butterfly from a0 = x0 + x4, b0 = x0 - x4, a1 = x1 + x5, b1 = x1 - x5,
// a2 = x6 + x2, b2 = x6 - x2, a3 = x7 + x3, b3 = x7 - x3.
inline void butterfly8(const Cx* a, const Cx* b, bool fused, Cx* out) {
    const Cx p = real(kR, b[1]);
    Cx u, v;
    if (fused) {
        u = {std::fma(kR, b[3].re, p.re), std::fma(kR, b[3].im, p.im)};
        v = {std::fma(kR, b[3].re, -p.re), std::fma(kR, b[3].im, -p.im)};
    } else {
        const Cx q = real(kR, b[3]);
        u = add(q, p);
        v = sub(q, p);
    }
    const Cx g0 = add(a[0], a[2]), g1 = sub(a[0], a[2]), g2 = add(a[3], a[1]);
    const Cx g3 = negI(sub(a[3], a[1]));
    out[0] = add(g0, g2);
    out[4] = sub(g0, g2);
    out[2] = sub(g1, g3);
    out[6] = add(g1, g3);
    const Cx d0 = add(b[0], u), d1 = sub(b[0], u);
    const Cx w0 = negI(add(b[2], v)), w1 = negI(sub(v, b[2]));
    out[1] = sub(d0, w0);
    out[7] = add(d0, w0);
    out[3] = sub(d1, w1);
    out[5] = add(d1, w1);
}
inline void butterfly8(const Cx* x, bool fused, Cx* out) {
    const Cx a[4] = {add(x[0], x[4]), add(x[1], x[5]), add(x[6], x[2]), add(x[7], x[3])};
    const Cx b[4] = {sub(x[0], x[4]), sub(x[1], x[5]), sub(x[6], x[2]), sub(x[7], x[3])};
    butterfly8(a, b, fused, out);
}

inline std::vector<Cx> bitReversed(const Cx* x, int32_t order) {
    const size_t n = size_t{1} << order;
    std::vector<Cx> y(n);
    for (size_t i = 0; i < n; ++i) {
        size_t r = 0;
        for (int32_t b = 0; b < order; ++b) r |= ((i >> b) & 1) << (order - 1 - b);
        y[r] = x[i];
    }
    return y;
}

// The radix-4 butterfly with twiddles of span c at p: W2 on the quarter at c (residue 2 of
// the bit-reversed order), W1 on the one at 2c.
inline void radix4(Cx* p, size_t c, Cx w1, Cx w2, Cx w3, bool fused) {
    const Cx x0 = p[0], y1 = mulQuad(p[c], w2, fused);
    const Cx y2 = mulQuad(p[2 * c], w1, fused), y3 = mulQuad(p[3 * c], w3, fused);
    const Cx u = add(x0, y1), v = sub(x0, y1), e = add(y2, y3), f = sub(y2, y3);
    p[0] = add(u, e);
    p[2 * c] = sub(u, e);
    p[c] = {v.re + f.im, v.im - f.re};
    p[3 * c] = {v.re - f.im, v.im + f.re};
}

// Twiddle `power` (0: W1, 1: W2, 2: W3) of butterfly k from a run of entries of
// `powers` x 8 doubles per four butterflies (real parts, then imaginary parts).
inline Cx runTwiddle(const double* run, size_t k, int powers, int power) {
    const double* e = run + 8 * powers * (k / 4) + 8 * power + k % 4;
    return {e[0], e[4]};
}

// Bit-reversed points -> transform in natural order: the first pass (4-point groups for
// even orders, 8-point groups for odd ones) and the radix-4 passes with the record's
// stage-quad runs.
inline void passes(Cx* y, size_t n, bool fused, const double* runs) {
    const bool even = (n & 0x55555555u) != 0;
    size_t c = even ? 4 : 8;
    for (size_t g = 0; g < n; g += c) {
        Cx* p = y + g;
        if (even) {
            butterfly4(p[0], p[2], p[1], p[3], p);
        } else {
            const Cx x[8] = {p[0], p[4], p[2], p[6], p[1], p[5], p[3], p[7]};
            butterfly8(x, fused, p);
        }
    }
    for (; c < n; c *= 4) {
        for (size_t block = 0; block < n; block += 4 * c)
            for (size_t k = 0; k < c; ++k)
                radix4(y + block + k, c, runTwiddle(runs, k, 3, 0), runTwiddle(runs, k, 3, 1),
                       runTwiddle(runs, k, 3, 2), fused);
        runs += 6 * c;
    }
}
inline void passes(std::vector<Cx>& y, bool fused, const double* runs) {
    passes(y.data(), y.size(), fused, runs);
}

// One level of the large-order path on 2^order bit-reversed points: 2^split segments, each
// transformed and then scaled by f (when f != 1), then radix-4 passes across the segments
// on column blocks of 2^(block - split) columns with the level's table; the last pass reads
// the half-length run (Ta = W^k, Tb = W^2k for the first half of its butterflies, the second
// half taking Ta*exp(-i*pi/4) and -i*Tb). The order's segments must be medium-sized.
inline void largeLevel(Cx* y, int32_t order, int32_t split, int32_t block, const double* segment,
                       const double* table, double f, bool fused) {
    const size_t h = size_t{1} << (order - split), rows = size_t{1} << split;
    const size_t cols = size_t{1} << (block - split);
    for (size_t r = 0; r < rows; ++r) {
        passes(y + r * h, h, fused, segment);
        if (f != 1.0)
            for (size_t i = 0; i < h; ++i) y[r * h + i] = real(f, y[r * h + i]);
    }
    std::vector<Cx> b(rows * cols);
    for (size_t l = 0; l < h; l += cols) {
        for (size_t r = 0; r < rows; ++r)
            for (size_t x = 0; x < cols; ++x) b[r * cols + x] = y[r * h + l + x];
        size_t u = cols;
        for (size_t t = rows / 4; t >= 1; t /= 4, u *= 4) {
            if (t > 1) {
                for (size_t g = 0; g < t; ++g)
                    for (size_t p = 0; p < u; ++p)
                        radix4(&b[g * 4 * u + p], u, runTwiddle(table, p, 3, 0),
                               runTwiddle(table, p, 3, 1), runTwiddle(table, p, 3, 2), fused);
                table += 6 * u;
                continue;
            }
            for (size_t p = 0; p < u; ++p) {
                const size_t k = p % (u / 2);
                Cx ta = runTwiddle(table, k, 2, 0), tb = runTwiddle(table, k, 2, 1);
                const bool second = p >= u / 2;
                if (second) ta = {(ta.re + ta.im) * kR, (ta.im - ta.re) * kR};
                Cx* q = &b[p];
                Cx y1 = mulQuad(q[u], tb, fused), y3 = mulQuad(q[3 * u], tb, fused);
                if (second) {
                    y1 = negI(y1);
                    y3 = negI(y3);
                }
                const Cx c = add(q[0], y1), d = sub(q[0], y1);
                const Cx a = mulQuad(add(q[2 * u], y3), ta, fused);
                const Cx e = mulQuad(sub(q[2 * u], y3), ta, fused);
                q[0] = add(c, a);
                q[2 * u] = sub(c, a);
                q[u] = {d.re + e.im, d.im - e.re};
                q[3 * u] = {d.re - e.im, d.im + e.re};
            }
            table += 2 * u;
            break;
        }
        for (size_t r = 0; r < rows; ++r)
            for (size_t x = 0; x < cols; ++x) y[r * h + l + x] = b[r * cols + x];
    }
}

// Stored cos(e*pi/16), e = 0..8 (sin(pi/16) one unit below the nearest double).
constexpr double kCos16[9] = {1.0,
                              0.9807852804032304,
                              0.9238795325112867,
                              0.8314696123025452,
                              0.7071067811865476,
                              0.5555702330196022,
                              0.3826834323650898,
                              0.19509032201612825,
                              0.0};
// Stored cos(i*pi/32), i = 0..16 (i = 13, 14 one unit below the nearest double).
constexpr double kCos32[17] = {1.0,
                               0.9951847266721969,
                               0.9807852804032304,
                               0.9569403357322088,
                               0.9238795325112867,
                               0.881921264348355,
                               0.8314696123025452,
                               0.773010453362737,
                               0.7071067811865476,
                               0.6343932841636455,
                               0.5555702330196022,
                               0.47139673682599764,
                               0.3826834323650898,
                               0.29028467725446233,
                               0.19509032201612825,
                               0.0980171403295606,
                               0.0};

// cos(2*pi*e/(4q)) from a quarter-wave table of q + 1 stored values.
inline double storedCos(const double* table, int q, int e) {
    e = ((e % (4 * q)) + 4 * q) % (4 * q);
    if (e <= q) return table[e];
    if (e <= 2 * q) return -table[2 * q - e];
    if (e <= 3 * q) return -table[e - 2 * q];
    return table[4 * q - e];
}
inline double storedSin(const double* table, int q, int e) { return storedCos(table, q, q - e); }

enum class Scale { kNone, kInput, kFusedInput };

// Orders 0..2: the definition, each result times f when scaled. Orders 3..5: radix-4 step
// at stride R = N/4, twiddles W_N^(r*k), R-point transforms.
inline std::vector<Cx> small(const Cx* x, int32_t order, bool fused, Scale scale, double f) {
    const int n = 1 << order, r4 = n / 4;
    std::vector<Cx> in(x, x + n), a(n), out(n);
    if (order <= 2) {
        if (order == 0) out[0] = x[0];
        if (order == 1) out = {add(x[0], x[1]), sub(x[0], x[1])};
        if (order == 2) butterfly4(x[0], x[1], x[2], x[3], out.data());
        if (scale != Scale::kNone)
            for (Cx& v : out) v = real(f, v);
        return out;
    }
    if (scale == Scale::kInput)
        for (Cx& v : in) v = real(f, v);
    for (int r = 0; r < r4; ++r) {
        Cx* ar = &a[4 * r];  // A[r][k] at 4r + k
        const Cx x0 = in[r], x1 = in[r + r4], x2 = in[r + 2 * r4], x3 = in[r + 3 * r4];
        if (scale == Scale::kFusedInput) {
            const Cx t2 = real(f, x2), t3 = real(f, x3);
            const auto fma = [f](Cx p, Cx t, double sign) {
                return Cx{std::fma(f, p.re, sign * t.re), std::fma(f, p.im, sign * t.im)};
            };
            butterfly4Sums(fma(x0, t2, 1), fma(x0, t2, -1), fma(x1, t3, 1), fma(x1, t3, -1), ar);
        } else {
            butterfly4(x0, x1, x2, x3, ar);
        }
        for (int k = 1; k < 4; ++k) {
            if (r == 0) continue;
            const int e = r * k * 32 / n;  // in units of pi/16
            ar[k] = mulPq(ar[k], storedCos(kCos16, 8, e), storedSin(kCos16, 8, e), fused);
        }
    }
    for (int k = 0; k < 4; ++k) {
        const auto b = [&](int r) { return a[4 * r + k]; };
        if (r4 == 2) {
            out[k] = add(b(0), b(1));
            out[k + 4] = sub(b(0), b(1));
        } else if (r4 == 4) {
            Cx y[4];
            butterfly4(b(0), b(1), b(2), b(3), y);
            for (int q = 0; q < 4; ++q) out[k + 4 * q] = y[q];
        } else {
            Cx h[4], g[4], y[4];
            for (int r = 0; r < 4; ++r) {
                h[r] = add(b(r), b(r + 4));
                g[r] = sub(b(r), b(r + 4));
            }
            butterfly4(h[0], h[1], h[2], h[3], y);
            for (int q = 0; q < 4; ++q) out[k + 8 * q] = y[q];
            const Cx p = real(kR, g[1]);
            Cx pmq, ppq;
            if (fused) {
                pmq = {std::fma(-kR, g[3].re, p.re), std::fma(-kR, g[3].im, p.im)};
                ppq = {std::fma(kR, g[3].re, p.re), std::fma(kR, g[3].im, p.im)};
            } else {
                const Cx q = real(kR, g[3]);
                pmq = sub(p, q);
                ppq = add(p, q);
            }
            const Cx e1 = add(g[0], pmq), e2 = sub(g[0], pmq);
            const Cx o1 = negI(add(g[2], ppq)), o2 = negI(sub(g[2], ppq));
            out[k + 4] = add(e1, o1);
            out[k + 28] = sub(e1, o1);
            out[k + 12] = sub(e2, o2);
            out[k + 20] = add(e2, o2);
        }
    }
    return out;
}

// Order 6: 8-point butterflies along the rows j of n = j + 8m, W64^(j*k1) on every element
// with j*k1 != 0, 8-point butterflies down the columns.
inline std::vector<Cx> order6(const Cx* x, bool fused, Scale scale, double f) {
    Cx z[8][8];
    for (int j = 0; j < 8; ++j) {
        Cx e[8];
        for (int m = 0; m < 8; ++m)
            e[m] = scale == Scale::kInput ? real(f, x[j + 8 * m]) : x[j + 8 * m];
        if (scale == Scale::kFusedInput) {
            const int first[4] = {0, 1, 6, 7}, second[4] = {4, 5, 2, 3};
            Cx a[4], b[4];
            for (int i = 0; i < 4; ++i) {
                const Cx p = e[first[i]], t = real(f, e[second[i]]);
                a[i] = {std::fma(f, p.re, t.re), std::fma(f, p.im, t.im)};
                b[i] = {std::fma(f, p.re, -t.re), std::fma(f, p.im, -t.im)};
            }
            butterfly8(a, b, fused, z[j]);
        } else {
            butterfly8(e, fused, z[j]);
        }
        for (int k1 = 0; k1 < 8; ++k1)
            if (j * k1 != 0)
                z[j][k1] = mulPq(z[j][k1], storedCos(kCos32, 16, j * k1),
                                 storedSin(kCos32, 16, j * k1), fused);
    }
    std::vector<Cx> out(64);
    for (int k1 = 0; k1 < 8; ++k1) {
        Cx e[8], y[8];
        for (int m = 0; m < 8; ++m) e[m] = z[m][k1];
        butterfly8(e, fused, y);
        for (int k2 = 0; k2 < 8; ++k2) out[k1 + 8 * k2] = y[k2];
    }
    return out;
}

}  // namespace avxmodel
