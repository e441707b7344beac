#pragma once
// Colours as the drawing code writes them: 0x00BBGGRR, red in the low byte. Memory bitmaps
// hold 0xFFRRGGBB pixels (QImage RGB32); the conversion lives here and nowhere else.

#include <cstdint>

namespace platform::gui {

using ColorRef = std::uint32_t;

constexpr ColorRef Rgb(int r, int g, int b) {
    return static_cast<ColorRef>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int RedOf(ColorRef c) { return static_cast<int>(c & 0xFF); }
constexpr int GreenOf(ColorRef c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int BlueOf(ColorRef c) { return static_cast<int>((c >> 16) & 0xFF); }

// 0x00BBGGRR -> the bitmap's 0xFFRRGGBB.
constexpr std::uint32_t PixelOf(ColorRef c) {
    return 0xFF000000u | (static_cast<std::uint32_t>(RedOf(c)) << 16) |
           (static_cast<std::uint32_t>(GreenOf(c)) << 8) | static_cast<std::uint32_t>(BlueOf(c));
}
// The bitmap's 0x??RRGGBB -> 0x00BBGGRR.
constexpr ColorRef ColorOfPixel(std::uint32_t p) {
    return Rgb(static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
               static_cast<int>(p & 0xFF));
}

}  // namespace platform::gui
