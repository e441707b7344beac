#include "testsupport/ulp.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace testsupport {

namespace {

// Maps doubles onto integers so that adjacent doubles are adjacent integers.
int64_t orderedBits(double x) {
    int64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits < 0 ? std::numeric_limits<int64_t>::min() - bits : bits;
}

}  // namespace

uint64_t ulpDistance(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) {
        return std::isnan(a) && std::isnan(b) ? 0 : std::numeric_limits<uint64_t>::max();
    }
    const int64_t ia = orderedBits(a), ib = orderedBits(b);
    return ia > ib ? static_cast<uint64_t>(ia) - static_cast<uint64_t>(ib)
                   : static_cast<uint64_t>(ib) - static_cast<uint64_t>(ia);
}

double ulpError(double computed, long double exact) {
    const double rounded = static_cast<double>(exact);
    if (std::isinf(rounded))
        return computed == rounded ? 0.0 : std::numeric_limits<double>::infinity();
    int e = 0;
    std::frexp(rounded == 0.0 ? std::numeric_limits<double>::min() : rounded, &e);
    // One ulp of a double with exponent e (mantissa in [0.5, 1)) is 2^(e - 53), no smaller
    // than the subnormal spacing.
    const long double ulp = std::ldexp(1.0L, std::max(e - 53, -1074));
    return static_cast<double>(std::fabs(static_cast<long double>(computed) - exact) / ulp);
}

}  // namespace testsupport
