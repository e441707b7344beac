#pragma once
// The tuning step tables, the demodulator-to-mode-group table with the per-group defaults, the
// step captions, and the one conversion from kHz or MHz text values to whole hertz.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace ui::mainwnd {

// Centre-frequency steps in Hz, indexed by CFStepIdx 0..11.
inline constexpr std::array<int, 12> CfStepTable = {1000,  2000,   5000,   10000,  20000,  25000,
                                                    50000, 100000, 200000, 400000, 500000, 1000000};
// Offset (wheel) steps in Hz, indexed by the current mode group's DemWhStepIdx 0..8.
inline constexpr std::array<int, 9> WheelStepTable = {1,    10,    100,   1000, 5000,
                                                      9000, 10000, 12500, 25000};
// Demodulator 0..8 (AM SAM CW RTTY USB LSB FM DRM USER) to mode group 0..6.
inline constexpr std::array<int, 9> ModeGroupTable = {0, 0, 1, 2, 3, 3, 4, 5, 6};
// Per-group defaults, groups 0..6.
inline constexpr std::array<int, 7> kDefaultWheelStepIdx = {4, 1, 1, 2, 7, 4, 4};

// Mode group of a demodulator index; out-of-range indices count as AM's group.
inline int ModeGroupOf(int demIdx) {
    return demIdx >= 0 && demIdx < static_cast<int>(ModeGroupTable.size())
               ? ModeGroupTable[static_cast<std::size_t>(demIdx)]
               : 0;
}

// "%.1f MHz" above 999999 Hz, "%.1f kHz" above 999 Hz, else "%d Hz".
std::string CfStepCaption(int stepHz);
// "%.1f kHz" above 999 Hz, else "%d Hz".
std::string WheelStepCaption(int stepHz);

// value x scale rounded to the nearest whole unit (Hz), or nothing when the value is not a
// finite number or the result does not fit a signed 32-bit integer. Rounding, not truncation:
// 4096.003 kHz x 1000 is 4096002.9999..., which must land on 4096003 Hz.
std::optional<std::int32_t> ScaleToWholeHz(double value, double scale);

}  // namespace ui::mainwnd
