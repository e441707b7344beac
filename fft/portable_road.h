// The transform that every variant's driver runs for the orders its own kernels do not
// cover yet. It reads the variant's own record, whatever form the variant gave its tables,
// and leaves the scaling to the driver.
#pragma once

#include <cstdint>

#include "fft/fft.h"

// dst = unscaled transform of src for a medium or large order of the record's variant
// (not pt, whose kernels cover every order). src == dst or the arrays do not overlap.
void ownFftFwdPortable(const FftSpec_64fc* spec, const Vsp64fc* src, Vsp64fc* dst);

extern "C" {
// Order 6 without tables, for the variants whose small orders reach 6.
void ownFftFwdOrder6Portable(const Vsp64fc* src, Vsp64fc* dst);
void ownFftFwdOrder6PortableScaled(const Vsp64fc* src, Vsp64fc* dst, double factor);
}
