// Compile-time twiddle constants of the straight-line kernels, read from a quarter-wave
// table of stored magnitudes table[i] = cos(i*pi/(2q)), i = 0..q, with the signs of the exact
// values. Nothing is computed: the constants keep the last bits of the stored literals, and a
// zero stays +0.0 when negated. Internal linkage.
#pragma once

namespace {

constexpr double avxNegKeepZero(double v) { return 0.0 - v; }

// cos(2*pi*e/(4q)) for any integer e; q a power of two.
constexpr double avxStoredCos(const double* table, int q, int e) {
    e &= 4 * q - 1;
    if (e <= q) return table[e];
    if (e <= 2 * q) return avxNegKeepZero(table[2 * q - e]);
    if (e <= 3 * q) return avxNegKeepZero(table[e - 2 * q]);
    return table[4 * q - e];
}
constexpr double avxStoredSin(const double* table, int q, int e) {
    return avxStoredCos(table, q, q - e);
}

}  // namespace
