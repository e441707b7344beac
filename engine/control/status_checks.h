#pragma once

// Repairs that both programs' settings records apply to a value read from the store, and the
// rate table that turns a rate index into the current sample rate.

#include <algorithm>
#include <cstdint>
#include <limits>

namespace status_checks {

// Repair of a value read from the store; gets the value and its default.
using Check = int (*)(int value, int defaultValue);

inline int Unchecked(int value, int) { return value; }

template <int Lo, int Hi>
int Clamped(int value, int) {
    return std::clamp(value, Lo, Hi);
}

template <int Max>
int AtMost(int value, int) {
    return std::min(value, Max);
}

// For values that select an entry of a table or a list of Count entries: anything else
// would read past the table, so it falls back to the default.
template <int Count>
int IndexOr(int value, int defaultValue) {
    return value >= 0 && value < Count ? value : defaultValue;
}

// For values that name something rather than measure it (a port number): one outside
// Lo..Hi names nothing the program can open, and the nearest edge would name something
// else, so it falls back to the default.
template <int Lo, int Hi>
int WithinOr(int value, int defaultValue) {
    return value >= Lo && value <= Hi ? value : defaultValue;
}

// A switch: any value but 0 is on, and on is stored as 1, so that code that compares with 1
// and code that compares with 0 agree.
inline int Switch(int value, int) { return value != 0 ? 1 : 0; }

// Passband filter length: even (rounded down), 32..512 taps.
inline int FilterTaps(int value, int) { return std::clamp(value & ~1, 32, 512); }

// Sample rate in kS/s of each rate index 0..4.
inline constexpr double kRateKsps[] = {125.0, 250.0, 500.0, 1000.0, 2000.0};

// (desktop - window) / 2 without overflow, clamped into int: the default window position,
// centred. The sizes come from the display system as they are, and a height near INT_MIN
// would overflow the subtraction in int.
inline int CentredOffset(int desktop, int window) {
    const std::int64_t offset = (static_cast<std::int64_t>(desktop) - window) / 2;
    return static_cast<int>(std::clamp<std::int64_t>(offset, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

}  // namespace status_checks
