/*
 * Builds the eleven fixed waterfall tables once, in the constructor, and serves read-only views of
 * them along with a double-buffered user table. The builders and stored tables all produce red in
 * the low byte, so after every table is filled the constructor swaps red and blue in each; that
 * swap must stay last. The user palette is written into the back table and becomes visible only
 * when the front index flips, optionally under the caller's recursive mutex.
 */
#include "ui/palette/waterfall_palettes.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "ui/palette/palette_tables.h"

namespace ui::palette {

namespace {

// Red in the low byte, as the builders and stored tables produce.
constexpr std::uint32_t LowRed(int r, int g, int b) {
    return static_cast<std::uint32_t>(r) | (static_cast<std::uint32_t>(g) << 8) |
           (static_cast<std::uint32_t>(b) << 16);
}

std::uint32_t Grey(double level01) {
    const int g = static_cast<int>(level01 * 255.0);  // truncates; level01 is within 0..1
    return LowRed(g, g, g);
}

// One channel of the HSL conversion at saturation 1, t the hue shifted by the channel's third.
int HslChannel(double t, double p, double q) {
    // A single wrap is enough because callers pass h ± 1/3 with h in 0..1.
    if (t < 0.0)
        t += 1.0;
    else if (t > 1.0)
        t -= 1.0;
    double v;
    if (t < 1.0 / 6.0)
        v = p + (q - p) * 6.0 * t;
    else if (t < 0.5)
        v = q;
    else if (t < 2.0 / 3.0)
        v = p + (q - p) * (2.0 / 3.0 - t) * 6.0;
    else
        v = p;
    return static_cast<int>(255.0 * v);
}

PaletteTable FromStored(const std::uint32_t (&stored)[256]) {
    PaletteTable t;
    std::copy(std::begin(stored), std::end(stored), t.begin());
    return t;
}

}  // namespace

PaletteTable BuildBw() {
    PaletteTable t;
    for (int i = 0; i < 256; ++i)
        t[static_cast<size_t>(i)] = Grey(std::min(4.0 * (i / 256.0), 1.0));
    return t;
}

PaletteTable BuildBwReversed() {
    PaletteTable t;
    for (int i = 0; i < 256; ++i) {
        const double x = i / 256.0;
        // Square law: i = 64 gives x = 0.25, so the level is 1 − 0.25 = 0.75, or grey 191; black
        // is reached at i = 128.
        t[static_cast<size_t>(i)] = Grey(1.0 - std::min(4.0 * x * x, 1.0));
    }
    return t;
}

PaletteTable BuildStandard() {
    PaletteTable t;
    for (int i = 0; i < 256; ++i) {
        // Lightness reaches white at level 192; the hue turns from 0.95 by a full circle over
        // the first 128 levels and then stays.
        const double l = i < 192 ? i / 192.0 : 1.0;
        const double b = i < 128 ? i / 128.0 : 1.0;
        // Since b ≤ 1, h is at least −0.05, so one wrap keeps it in 0..1.
        double h = 0.95 - b;
        if (h < 0.0) h += 1.0;
        // These are the HSL bounds at saturation 1; for example, l = 0.25 gives q = 0.5 and p = 0.
        const double q = l < 0.5 ? 2.0 * l : 1.0;
        const double p = 2.0 * l - q;
        t[static_cast<size_t>(i)] = LowRed(HslChannel(h + 1.0 / 3.0, p, q), HslChannel(h, p, q),
                                           HslChannel(h - 1.0 / 3.0, p, q));
    }
    return t;
}

void ExchangeRedBlue(PaletteTable& table) {
    for (std::uint32_t& c : table) c = (c & 0x00FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu);
}

WaterfallPalettes::WaterfallPalettes() {
    builtIn_[7] = BuildBw();
    builtIn_[8] = BuildBwReversed();
    builtIn_[0] = BuildStandard();
    for (size_t i = 0; i < 256; ++i) {
        const auto& w = kWinradRecords[i];
        // Winrad channels are masked to their low byte, while Linrad channels are used as they
        // are.
        builtIn_[9][i] = LowRed(w[0] & 0xFF, w[1] & 0xFF, w[2] & 0xFF);
        const auto& l = kLinradRecords[i];
        builtIn_[10][i] = LowRed(l[0], l[1], l[2]);
    }
    builtIn_[1] = FromStored(kJet);
    builtIn_[2] = FromStored(kXRay);
    builtIn_[3] = FromStored(kXRayReversed);
    builtIn_[4] = FromStored(kFire);
    builtIn_[5] = FromStored(kHsv);
    builtIn_[6] = FromStored(kPink);
    // This must follow every fill above; builtIn_ does not hold the user tables, so they keep
    // 0x00RRGGBB.
    for (PaletteTable& t : builtIn_) ExchangeRedBlue(t);
}

std::span<const std::uint32_t, 256> WaterfallPalettes::Table(int index) const {
    assert(index >= 0 && index < kPaletteCount);
    if (index == kUserPalette) return user_[static_cast<size_t>(userFront_)];
    return builtIn_[static_cast<size_t>(index)];
}

void WaterfallPalettes::SwapUserTable(std::recursive_mutex* lock) {
    // A recursive mutex lets a thread that already holds the plot lock flip the tables without
    // deadlocking.
    if (lock == nullptr) {
        userFront_ = 1 - userFront_;
        return;
    }
    std::lock_guard hold(*lock);
    userFront_ = 1 - userFront_;
}

}  // namespace ui::palette
