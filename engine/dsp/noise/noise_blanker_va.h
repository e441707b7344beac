// AVX bodies of the impulse blanker's element-wise passes (see CDspNoiseBlanker::ProcessBlock).
// Each gives the same values to the bit as the SSE2 pass it replaces; the blanker runs them
// once the processor variant selected has AVX.
#pragma once

#include "primitives/vsp_types.h"

// magnitude[k] = sqrt(re^2 + im^2) of x[k], both squares rounded before the sum.
void va_BlankerMagnitudes(const Vsp64fc* x, double* magnitude, int count);

// y[k] = 0 where magnitude[k] > limit[k], else x[k].
void va_BlankerSelect(const Vsp64fc* x, Vsp64fc* y, const double* magnitude, const double* limit,
                      int count);
