#pragma once
// The wheel that the main window forwards to the control under the pointer: message
// kWmApp + 1, the delta in the high 16 bits of WParam (MakeWheelWParam), and the pointer's
// screen point in LParam, x in the low and y in the high 16 bits, both signed.

#include <cstdint>

#include "platform/gui/wnd_types.h"

namespace ui::controls {

constexpr unsigned kWmForwardedWheel = platform::gui::kWmApp + 1;

constexpr platform::gui::LParam MakeWheelLParam(platform::gui::Point screen) {
    const auto x = static_cast<std::uint32_t>(static_cast<std::uint16_t>(screen.x));
    const auto y = static_cast<std::uint32_t>(static_cast<std::uint16_t>(screen.y));
    return static_cast<platform::gui::LParam>(x | (y << 16));
}

constexpr platform::gui::Point WheelPointOf(platform::gui::LParam lp) {
    const auto v = static_cast<std::uint32_t>(lp);
    return platform::gui::Point{static_cast<std::int16_t>(v & 0xFFFF),
                                static_cast<std::int16_t>(v >> 16)};
}

}  // namespace ui::controls
