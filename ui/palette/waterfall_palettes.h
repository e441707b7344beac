#pragma once
// The twelve waterfall palettes: 256 colours each, indexed by the waterfall level 0..255, as
// 0x00RRGGBB (red in bits 16-23, blue in the low byte: the waterfall bitmap's own order).
// Index = PaletteIDX of the settings record; 11 is "user", computed by the colour picker.
//
// The builders and the stored tables produce red in the low byte; Build() brings tables 0..10
// into 0x00RRGGBB with one red/blue exchange and leaves the user table alone.

#include <array>
#include <cstdint>
#include <mutex>
#include <span>
#include <string_view>

namespace ui::palette {

using PaletteTable = std::array<std::uint32_t, 256>;

inline constexpr int kPaletteCount = 12;
inline constexpr int kUserPalette = 11;

// The names in index order, as the palette dialog lists them.
inline constexpr std::array<std::string_view, kPaletteCount> kPaletteNames = {
    "standard", "jet", "x-ray",        "x-ray reversed", "fire",   "hsv",
    "pink",     "b&w", "b&w reversed", "Winrad",         "Linrad", "user"};

// Builders, red in the low byte.
PaletteTable BuildBw();          // grey rising to white at level 64
PaletteTable BuildBwReversed();  // white falling along a square law to black at level 128
PaletteTable BuildStandard();    // black through violet, green, yellow and pink to white
// Exchanges the red and blue bytes of every entry.
void ExchangeRedBlue(PaletteTable& table);

class WaterfallPalettes {
public:
    // Builds tables 0..10; the user table starts black until the colour picker computes it.
    WaterfallPalettes();

    // The colours of palette index (0..11). GUI thread; the spectrum worker never reads these
    // tables itself, it draws with the copy the waterfall takes under the main plot's lock.
    std::span<const std::uint32_t, 256> Table(int index) const;

    // The user palette is computed into a second table and then exchanged with the one Table(11)
    // returns, under lock when one is given (the main plot's lock), so that a reader holding that
    // lock never sees a half-written palette.
    PaletteTable& UserBackTable() { return user_[1 - userFront_]; }
    void SwapUserTable(std::recursive_mutex* lock);

private:
    std::array<PaletteTable, kUserPalette> builtIn_;
    std::array<PaletteTable, 2> user_{};
    int userFront_ = 0;
};

}  // namespace ui::palette
