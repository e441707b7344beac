#pragma once
// What a settings load makes of a stored value, for tests that store each value at the ends
// of its type and check what comes out: a repair maps the stored value and the value's
// default to the value loaded.

#include <algorithm>
#include <functional>

namespace testsupport {

using Repair = std::function<int(int stored, int defaultValue)>;

// Held to lo..hi.
inline Repair Clamp(int lo, int hi) {
    return [lo, hi](int v, int) { return std::clamp(v, lo, hi); };
}
// Values that select or name something: outside lo..hi, the default.
inline Repair OrDefault(int lo, int hi) {
    return [lo, hi](int v, int d) { return v >= lo && v <= hi ? v : d; };
}
// A switch: any value but 0 is on, stored as 1.
inline Repair Switch() {
    return [](int v, int) { return v != 0 ? 1 : 0; };
}
// Kept as stored.
inline Repair Kept() {
    return [](int v, int) { return v; };
}

}  // namespace testsupport
