// Distance between doubles in units in the last place.
#pragma once

#include <cstdint>

namespace testsupport {

// Number of representable doubles between a and b (0 when equal, +0 and -0 count as equal).
// Two NaNs are 0 apart; a NaN and a number are UINT64_MAX apart.
uint64_t ulpDistance(double a, double b);

// |computed - exact| in units of the last place of `exact`, for error bounds below one ulp.
double ulpError(double computed, long double exact);

}  // namespace testsupport
