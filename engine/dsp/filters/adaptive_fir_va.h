// AVX body of the adaptive FIR's per-sample loop (see CDspVsaFir::ProcessBlock for what it
// computes). Its outputs and its vector equal the SSE2 loop's to the bit; the block runs it
// once the processor variant selected has AVX.
#pragma once

#include "primitives/vsp_types.h"

// Runs `count` outputs (count >= 1) of the tracking filter of n taps over x[0 .. count+n-2]
// into y, updating the unit vector c (n elements; c[n-1-j] goes with x[i+j]) with step mu.
// peak: output the tracked component, else the newest sample less it.
void va_VsaFirTrack(const Vsp64fc* x, Vsp64fc* y, Vsp64fc* c, int n, int count, double mu,
                    bool peak);
