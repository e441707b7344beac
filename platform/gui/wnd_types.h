#pragma once
// Geometry, message numbers and key flags of the window layer. Rectangles are exclusive at
// right and bottom, as the drawing code's rectangles are: (0, 0, 10, 5) is 10 x 5 pixels.

#include <cstdint>

namespace platform::gui {

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int cx = 0;
    int cy = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

// Message numbers of our own start at kWmUser (controls post kWmUser + their id) and kWmApp
// (kWmApp + 1 is the wheel forwarded to a child, delta in the high 16 bits of WParam).
constexpr unsigned kWmUser = 0x0400;
constexpr unsigned kWmApp = 0x8000;

// Key flags passed with mouse and wheel input.
constexpr unsigned kMkLButton = 1;
constexpr unsigned kMkRButton = 2;
constexpr unsigned kMkShift = 4;
constexpr unsigned kMkControl = 8;

// One wheel notch.
constexpr int kWheelDelta = 120;

// Notification codes carried with a command (id, code).
constexpr int kBnClicked = 0;
constexpr int kLbnSelChange = 1;
constexpr int kLbnDblClk = 2;
constexpr int kCbnSelChange = 1;
constexpr int kEnSetFocus = 0x0100;
constexpr int kEnChange = 0x0300;

// Results of dialogs and boxes, and the ids of the OK and Cancel buttons.
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr int kIdRetry = 4;

// Packs the forwarded wheel's first parameter: delta in the high 16 bits, key flags low.
constexpr WParam MakeWheelWParam(int delta, unsigned flags) {
    return (static_cast<WParam>(static_cast<std::uint16_t>(delta)) << 16) | (flags & 0xFFFF);
}
constexpr int WheelDeltaOf(WParam wp) { return static_cast<std::int16_t>((wp >> 16) & 0xFFFF); }

}  // namespace platform::gui
