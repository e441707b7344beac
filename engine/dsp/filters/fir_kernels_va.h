// AVX bodies of the FIR kernels that the chain spends most of its time in (see fir_kernels.h
// for the SSE2 bodies and what they compute). Each gives the same outputs to the bit as its
// SSE2 counterpart; the blocks run them once the processor variant selected has AVX.
#pragma once

#include "primitives/vsp_types.h"

// y[i] = sum over k < N/2 of h[N-1-k] (x[i+k] + x[i+N-1-k]), N = taps even, both components.
void va_FirSymmetricTaps(Vsp64fc* y, const Vsp64fc* x, const double* h, int taps, int count);

// Half-band decimation from the compact table c of 2K + 1 taps (K = sideTaps):
// y[m] = sum_{j<K} c[j] x[2m+2j] + c[K] x[2m+2K-1] + sum_{j<K} c[K+1+j] x[2m+2K+2j].
void va_FirHalfBandDecimate(Vsp64fc* y, const Vsp64fc* x, const double* c, int sideTaps,
                            int count);
