// Helpers for the element-wise vector tests: bit views of doubles, the special values the
// tables draw from, and element access at any address (the vectors under test start at
// every offset, not only at multiples of 8).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "primitives/vsp_types.h"

namespace elementcheck {

inline uint64_t bitsOf(double x) {
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

inline double fromBits(uint64_t b) {
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

constexpr uint64_t kQuietBit = uint64_t{1} << 51;
constexpr uint64_t kPayloadMask = kQuietBit - 1;

// A NaN whose payload (the 51 bits below the quiet bit) is `payload`.
inline double nanWithPayload(uint64_t payload, bool quiet) {
    return fromBits(0x7FF0000000000000u | (quiet ? kQuietBit : 0) | (payload & kPayloadMask));
}

// A result equals the expected one bit for bit, or both are NaN: which of two NaNs meeting
// in a commutative operation survives, and the sign of a NaN, are the processor's choice.
inline bool sameValue(double got, double want) {
    if (std::isnan(want)) return std::isnan(got);
    return bitsOf(got) == bitsOf(want);
}

inline bool carriesPayload(double x, uint64_t payload) {
    return std::isnan(x) && (bitsOf(x) & kQuietBit) != 0 && (bitsOf(x) & kPayloadMask) == payload;
}

// Signed zeros, ones, infinities, a quiet and a signalling NaN, the smallest subnormal, the
// largest double, a value whose square needs more than 53 bits, and a plain one.
inline const std::vector<double>& specialDoubles() {
    static const std::vector<double> values = {
        0.0,
        -0.0,
        1.0,
        -1.0,
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        nanWithPayload(0x12345, true),
        nanWithPayload(0x54321, false),
        std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::max(),
        1.0 + std::ldexp(1.0, -30),
        -3.0,
    };
    return values;
}

// Whole vectors in and out of buffers that may start at any address.
template <typename T>
void storeAll(void* base, const std::vector<T>& values) {
    std::memcpy(base, values.data(), values.size() * sizeof(T));
}

template <typename T>
std::vector<T> loadAll(const void* base, size_t count) {
    std::vector<T> values(count);
    std::memcpy(values.data(), base, count * sizeof(T));
    return values;
}

}  // namespace elementcheck
