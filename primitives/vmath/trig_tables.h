// Constant tables of the vector sine and cosine, written by tools/gen_vmath_tables.py.
#pragma once

#include <cstdint>

// Angle a = j*pi/32, j = 0 .. 63: {Clo, Shi, Slo, Chi}. Chi is sign(cos a)*2^n with
// 0.75*2^n <= |cos a| < 1.5*2^n (minus zero where cos a = 0), so Chi*r is exact;
// Clo = cos a - Chi and Shi = sin a rounded to double; Slo = sin a - Shi rounded to
// 24 significant bits.
extern const double own_vsp_VmTrigTab[64][4];

// T[0] = T[50] = T[51] = 0; T[k], k = 1 .. 49, is the k-th run of 25 bits of (4/pi)*2^200
// counted from its leading bit, the run's lowest bit of weight 2^(201 - 25k).
extern const double own_vsp_VmFourOverPiTab[52];

// Angle a = j*pi/256, j = 0 .. 511: {Clo, Chi, Shi, Slo}, the fields as above except that
// Slo is cut toward zero to 24 significant bits. The cosine table is the sine table turned
// a quarter: its entry j is entry (j + 128) mod 512 of the sine table.
extern const double own_vsp_VmSinTab512[512][4];
extern const double own_vsp_VmCosTab512[512][4];

// Entry e (a biased double exponent): floor(2^(e - 883)/(2*pi)) mod 2^192 as three 64-bit
// words, most significant first. Entries below e = 886 are zero.
extern const uint64_t own_vsp_VmInvTwoPiTab[2048][3];
