// The constants of the 64-point kernels, shared by va and vb. Built at compile time from
// the stored magnitudes of cos(i*pi/32); nothing is computed at run time.
#include "fft/kernels/avx/avx_kernels.h"
#include "fft/kernels/avx/stored_trig.h"

namespace {

// cos(i*pi/32), i = 0..16, as stored. All are the doubles nearest the exact values except
// i = 13 and 14 (sin(3*pi/32), sin(pi/16)), each one unit in the last place below.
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

// cos and sin of a*pi/32 (the angle of W64^a is 2*pi*a/64).
constexpr double cos32(int a) { return avxStoredCos(kCos32, 16, a); }
constexpr double sin32(int a) { return avxStoredSin(kCos32, 16, a); }

// The exponents of W64 in the two lanes of twiddle entries 1..16: for the 2 x 2 blocks of
// j*k1 on and above the diagonal (rows 2P, 2P+1, columns 2Q, 2Q+1, Q >= P, row 0 left
// out), one entry per row j: (j*2Q, j*(2Q+1)).
constexpr int kExponents[16][2] = {{0, 1},   {2, 3},   {4, 5},   {6, 7},   {4, 6},   {6, 9},
                                   {8, 10},  {12, 15}, {12, 14}, {18, 21}, {16, 20}, {20, 25},
                                   {24, 28}, {30, 35}, {36, 42}, {42, 49}};

constexpr FftOrder6Table build() {
    FftOrder6Table t{};
    for (int i = 0; i < 4; ++i) t.v[i] = 0.7071067811865476;
    for (int i = 0; i < 4; ++i) t.v[4 + i] = i % 2 == 0 ? -0.0 : 0.0;
    for (int e = 0; e < 16; ++e) {
        double* c = t.v + 8 * (e + 1);
        double* s = c + 4;
        for (int lane = 0; lane < 2; ++lane) {
            const int a = kExponents[e][lane];
            c[2 * lane] = c[2 * lane + 1] = cos32(a);
            s[2 * lane] = sin32(a);
            s[2 * lane + 1] = avxNegKeepZero(sin32(a));
        }
    }
    return t;
}

}  // namespace

constexpr FftOrder6Table own_vsp_FftOrder6Tab = build();
