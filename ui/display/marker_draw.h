#pragma once
// The marker glyphs and the readout list of a spectrum display.

#include <vector>

#include "platform/gui/gui_font.h"
#include "platform/gui/mem_dc.h"
#include "ui/display/marker_list.h"

namespace display {

// The 6.8-point text font of the displays is asked for 9 pixels high; its readout lines are
// spaced by that height.
constexpr int kTextFontTenths = 68;
constexpr int kTextLineHeight = 9;

// Each measured marker's triangle and number (on the trace row, or at the top or bottom edge
// over a waterfall), then two readout lines per measured marker at the top right of client.
// Nothing when the list is empty. Draws with pen, font and textColour, transparent text.
// With `drawn`, adds rectangles (dc's coordinates) that hold every pixel it drew.
void DrawMarkers(const MarkerList& markers, platform::gui::ColorRef textColour, platform::gui::Pen pen,
                 const platform::gui::GuiFont& font, int lineHeight, const platform::gui::Rect& client,
                 int units, platform::gui::MemDC& dc, std::vector<platform::gui::Rect>* drawn = nullptr);

}  // namespace display
