/*
 * Draws a marker list's numbered triangles and its readout lines onto a memory DC, then restores
 * the DC's pen, font, mode, colour and alignment. When drawn is given, it also collects padded
 * rectangles around what was drawn. A marker's state decides where its triangle sits: a
 * non-negative state is the tip's row, kWaterfallTop and kWaterfallBottom pin it to the plot's top
 * or bottom edge, and any other negative state draws nothing. Readout lines go in pairs,
 * right-aligned down from the top-right corner.
 */
#include "ui/display/marker_draw.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace platform::gui;

namespace display {

void DrawMarkers(const MarkerList& markers, ColorRef textColour, Pen pen, const GuiFont& font, int lineHeight,
                 const Rect& client, int units, MemDC& dc, std::vector<Rect>* drawn) {
    // An empty list returns before any DC state changes.
    if (markers.Count() == 0) return;
    // Text reaches a cell's height from its anchor, and glyphs may overhang their advance: a
    // cell's margin all round.
    const int cell = font.CellHeight();
    auto add = [drawn](const Rect& r) {
        if (drawn != nullptr) drawn->push_back(r);
    };
    // A glyph's triangle between rows top and bottom, and its number centred at (nx, ny),
    // bottom-aligned.
    auto glyph = [&](int x, int top, int bottom, int nx, int ny) {
        add({x - 4, top, x + 5, bottom + 1});
        add({nx - 2 * cell, ny - 2 * cell, nx + 2 * cell, ny + cell});
    };
    const Pen oldPen = dc.SelectPen(pen);
    const GuiFont* oldFont = dc.SelectFont(&font);
    const int oldMode = dc.SetBkMode(kTransparent);
    const ColorRef oldColour = dc.SetTextColor(textColour);
    const unsigned oldAlign = dc.SetTextAlign(kTaCenter | kTaBottom);
    const int bottom = client.bottom;
    // 12 chars hold any int's digits, its sign and the terminator.
    char number[12];
    for (int i = 0; i < markers.Count(); ++i) {
        const int x = markers.Column(i), s = markers.State(i);
        std::snprintf(number, sizeof number, "%d", i + 1);
        if (s >= 0) {
            const Point t[] = {{x, s}, {x + 4, s - 6}, {x - 4, s - 6}, {x, s}};
            dc.Polyline(t);
            dc.TextOut(x, s - 8, number);
            glyph(x, s - 6, s, x, s - 8);
        } else if (s == MarkerList::kWaterfallTop) {
            const Point t[] = {{x, 6}, {x + 4, 0}, {x - 4, 0}, {x, 6}};
            dc.Polyline(t);
            dc.TextOut(x - 8, 12, number);
            glyph(x, 0, 6, x - 8, 12);
        } else if (s == MarkerList::kWaterfallBottom) {
            const Point t[] = {{x, bottom - 7}, {x + 4, bottom - 1}, {x - 4, bottom - 1}, {x, bottom - 7}};
            dc.Polyline(t);
            dc.TextOut(x - 8, bottom - 1, number);
            glyph(x, bottom - 7, bottom - 1, x - 8, bottom - 1);
        }
    }
    dc.SetTextAlign(kTaRight);
    const int l = std::abs(lineHeight);
    const int x = client.right - 3;
    int y = client.top + 3;
    const auto lines = markers.ReadoutLines(units);
    // Lines are taken two at a time, so an odd last line is not drawn.
    for (size_t i = 0; i + 1 < lines.size(); i += 2) {
        dc.TextOut(x, y, lines[i]);
        dc.TextOut(x, y + l + 2, lines[i + 1]);
        if (drawn != nullptr) {
            const int advance = std::max(dc.GetTextExtent(lines[i]).cx, dc.GetTextExtent(lines[i + 1]).cx);
            add({x - advance - cell, y - cell, x + cell, y + l + 2 + 2 * cell});
        }
        // Each pair takes two line heights plus 10 pixels: with a line height of 14, pairs start
        // 38 pixels apart.
        y += 2 * l + 10;
    }
    dc.SetTextAlign(oldAlign);
    dc.SetTextColor(oldColour);
    dc.SetBkMode(oldMode);
    dc.SelectFont(oldFont);
    dc.SelectPen(oldPen);
}

}  // namespace display
