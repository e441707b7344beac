#include "ui/display/marker_draw.h"

#include <cstdio>
#include <cstdlib>

using namespace platform::gui;

namespace display {

void DrawMarkers(const MarkerList& markers, ColorRef textColour, Pen pen, const GuiFont& font, int lineHeight,
                 const Rect& client, int units, MemDC& dc) {
    if (markers.Count() == 0) return;
    const Pen oldPen = dc.SelectPen(pen);
    const GuiFont* oldFont = dc.SelectFont(&font);
    const int oldMode = dc.SetBkMode(kTransparent);
    const ColorRef oldColour = dc.SetTextColor(textColour);
    const unsigned oldAlign = dc.SetTextAlign(kTaCenter | kTaBottom);
    const int bottom = client.bottom;
    char number[12];
    for (int i = 0; i < markers.Count(); ++i) {
        const int x = markers.Column(i), s = markers.State(i);
        std::snprintf(number, sizeof number, "%d", i + 1);
        if (s >= 0) {
            const Point t[] = {{x, s}, {x + 4, s - 6}, {x - 4, s - 6}, {x, s}};
            dc.Polyline(t);
            dc.TextOut(x, s - 8, number);
        } else if (s == MarkerList::kWaterfallTop) {
            const Point t[] = {{x, 6}, {x + 4, 0}, {x - 4, 0}, {x, 6}};
            dc.Polyline(t);
            dc.TextOut(x - 8, 12, number);
        } else if (s == MarkerList::kWaterfallBottom) {
            const Point t[] = {{x, bottom - 7}, {x + 4, bottom - 1}, {x - 4, bottom - 1}, {x, bottom - 7}};
            dc.Polyline(t);
            dc.TextOut(x - 8, bottom - 1, number);
        }
    }
    dc.SetTextAlign(kTaRight);
    const int l = std::abs(lineHeight);
    const int x = client.right - 3;
    int y = client.top + 3;
    const auto lines = markers.ReadoutLines(units);
    for (size_t i = 0; i + 1 < lines.size(); i += 2) {
        dc.TextOut(x, y, lines[i]);
        dc.TextOut(x, y + l + 2, lines[i + 1]);
        y += 2 * l + 10;
    }
    dc.SetTextAlign(oldAlign);
    dc.SetTextColor(oldColour);
    dc.SetBkMode(oldMode);
    dc.SelectFont(oldFont);
    dc.SelectPen(oldPen);
}

}  // namespace display
