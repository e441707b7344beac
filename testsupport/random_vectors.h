// Reproducible random test data: every generator takes its seed explicitly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "primitives/vsp_types.h"

namespace testsupport {

std::vector<uint8_t> randomBytes(size_t count, uint64_t seed);
// Uniform in [lo, hi).
std::vector<double> randomDoubles(size_t count, uint64_t seed, double lo = -1.0, double hi = 1.0);
std::vector<Vsp64fc> randomComplex(size_t count, uint64_t seed, double lo = -1.0, double hi = 1.0);
// Arbitrary bit patterns: every finite, infinite, NaN and subnormal value can come up.
std::vector<double> randomBitPatterns(size_t count, uint64_t seed);

}  // namespace testsupport
