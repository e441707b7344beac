#pragma once
// A host window with a fake display, and helpers to read the plots' bitmaps.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/gui/mem_dc.h"
#include "platform/gui/testbench/gui_bench.h"
#include "platform/gui/wnd.h"
#include "ui/plot/tests/fake_display.h"

struct PlotHost {
    platform::gui::Wnd top;
    FakeDisplay display;
    PlotHost() {
        EXPECT_TRUE(top.Create(nullptr, {0, 0, 1000, 400}, 0, "host", platform::gui::WndStyle::kTopLevel));
    }
};

// What the displays draw their plots with: the background, the grid, the tuning and cursor
// lines, and the pale pen of markers and time labels.
namespace plot_pens {
inline const platform::gui::ColorRef kColours[] = {0x000000};
inline constexpr platform::gui::Pen kGrid{false, 0x202020};
inline constexpr platform::gui::Pen kTuning{false, 0x0080FF};
inline constexpr platform::gui::Pen kCursor{false, 0x0000FF};
inline constexpr platform::gui::Pen kPale{false, 0xE8FFE8};
}  // namespace plot_pens

// Grey colour table: index i is 0x00iiiiii, so a pixel tells the index it came from.
inline std::array<std::uint32_t, 256> GreyTable() {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) t[i] = i * 0x010101u;
    return t;
}

// Bounding rows and columns of the pixels of one colour in dc ({-1...} when none).
struct Box {
    int left = -1, top = -1, right = -1, bottom = -1;
    bool Empty() const { return left < 0; }
};
inline Box BoxOf(const platform::gui::MemDC& dc, platform::gui::ColorRef colour,
                 const std::function<bool(int, int)>& where = nullptr) {
    Box b;
    for (int y = 0; y < dc.Height(); ++y)
        for (int x = 0; x < dc.Width(); ++x) {
            if (dc.GetPixel(x, y) != colour || (where && !where(x, y))) continue;
            if (b.Empty()) b = {x, y, x, y};
            b.left = std::min(b.left, x);
            b.top = std::min(b.top, y);
            b.right = std::max(b.right, x);
            b.bottom = std::max(b.bottom, y);
        }
    return b;
}
