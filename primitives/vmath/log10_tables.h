// Constant tables of the vector decimal logarithm, written by tools/gen_vmath_tables.py.
// K = 111/256 throughout. A head and a tail (h, t) stand for the value h + t to double-double
// accuracy, the head on the grid stated so that it adds to exponent multiples exactly.
#pragma once

// Row j = 0 .. 64: {K*r_j, h, t}, r_j = round(8192/(64 + j))/128 (the multiple of 1/128
// nearest 1/(1 + j/64)), h + t = -log10(r_j), h a multiple of 2^-42.
extern const double own_vsp_VmLog10Tab65[65][3];

// Row j = 0 .. 256: {h, t, R, 0}, h + t = log10((256 + j)/256) with h a multiple of 2^-39,
// R = 256/(256 + j) rounded.
extern const double own_vsp_VmLog10Tab257[257][4];

// Row j = 0 .. 512: {K*r_j, K*r_j, h, t}, r_j = floor(2^22/(512 + j))/2^13,
// h + t = -log10(r_j), h a multiple of 2^-44.
extern const double own_vsp_VmLog10Tab513[513][4];

// Entry c - 512 for an integer c = 512 .. 1024: log10(512/c) rounded for c <= 724,
// log10(1024/c) rounded above; the entry of c = 1024 is minus zero.
extern const double own_vsp_VmLog10RcpTab513[513];

// Pair c' - 222 for c' = 222 .. 444: {T_hi, T_lo}, T_hi + T_lo = log10(444/c') - 1023*log10(2)
// with log10(2) taken as 0x3FD34413509F0000 + 0x3D7E7FBCC47C0000; T_hi is a multiple of 2^-40.
extern const double own_vsp_VmLog10HiLoTab[223][2];
