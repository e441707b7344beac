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

// ---- The ranges both programs' records hold a shared value to. ----
// The tuned frequency lies inside the band shown around the centre, and no band is wider
// than the highest sample rate, 2000 kS/s.
inline constexpr int kMaxFreqOffsetHz = 2000000;
// The reference level's arrows keep it within these, dB.
inline constexpr int kRefLevelBottom = -150;
inline constexpr int kRefLevelTop = 20;
// The user palette's points: beyond a million pixels every point gives the same palette.
inline constexpr int kPalettePointLimit = 1 << 20;
// The passband's edges lie within +-0.5 of the widest IF rate, 62500 Hz: its width and its
// centre, Hz (a memory holds them too).
inline constexpr int kMaxPassbandWidthHz = 62500;
inline constexpr int kMaxPassbandCentreHz = kMaxPassbandWidthHz / 2;

// ---- The window's place: the work-area rule of both programs. ----

// The part of the screen a window may take, in pixels (right and bottom excluded).
struct ScreenArea {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// A window's top-left corner and size, in pixels.
struct WindowPlace {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The sizes a program's window may have: at least minWidth x minHeight and at most maxWidth
// wide; a work area at most narrowAreaWidth wide puts the window at its top-left corner
// whatever was stored.
struct WindowLimits {
    int minWidth = 0;
    int minHeight = 0;
    int maxWidth = 0;
    int narrowAreaWidth = 0;
};

// A screen coordinate beyond which no screen reaches (the window system's own limit on a
// window's size). A work area past it comes from a broken display system: held here, the
// window's right and bottom edges stay far inside int.
inline constexpr std::int64_t kScreenLimit = std::int64_t{1} << 24;

// v held to lo..hi; lo when hi < lo.
inline int Fit(std::int64_t v, std::int64_t lo, std::int64_t hi) {
    return static_cast<int>(std::clamp(v, lo, std::max(lo, hi)));
}

// The start of a window of the given size centred between lo and hi, in 64 bits: the area
// comes from the display system as it is.
inline int Centred(int lo, int hi, int size) {
    const std::int64_t start = lo + (std::int64_t{hi} - lo - size) / 2;
    return static_cast<int>(std::clamp<std::int64_t>(start, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

// The stored window at least at the least size and at most the work area's (and at most the
// widest it may be); then inside the work area, or at its top-left corner where it is larger
// than the area, so that the title band with its buttons is always on screen.
inline WindowPlace PlaceWindow(const WindowPlace& stored, const ScreenArea& area,
                               const WindowLimits& limits) {
    const auto coordinate = [](int v) {
        return std::clamp<std::int64_t>(v, -kScreenLimit, kScreenLimit);
    };
    const std::int64_t left = coordinate(area.left);
    const std::int64_t top = coordinate(area.top);
    const std::int64_t right = coordinate(area.right);
    const std::int64_t bottom = coordinate(area.bottom);
    WindowPlace w;
    w.width =
        Fit(stored.width, limits.minWidth, std::min<std::int64_t>(right - left, limits.maxWidth));
    w.height = Fit(stored.height, limits.minHeight, bottom - top);
    if (right - left <= limits.narrowAreaWidth) {
        w.x = static_cast<int>(left);
        w.y = static_cast<int>(top);
        return w;
    }
    w.x = Fit(stored.x, left, right - w.width);
    w.y = Fit(stored.y, top, bottom - w.height);
    return w;
}

}  // namespace status_checks
