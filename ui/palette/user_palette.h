#pragma once
// The colour picker's hue-by-brightness field and the user palette sampled from it.
//
// The field is W x H client pixels: the hue turns once from red through yellow, green, cyan,
// blue and magenta back to red across the width, in six segments of W/6 columns; down the
// height it runs from white at the top through the pure hue at row H/2 (integer division) to
// black at the bottom.

#include <cstdint>

#include "platform/gui/mem_dc.h"
#include "platform/gui/wnd_types.h"
#include "ui/palette/waterfall_palettes.h"

namespace ui::palette {

// Draws the whole field into dc (at least w x h), pixel by pixel.
void DrawColourField(platform::gui::MemDC& dc, int w, int h);

// The 256 colours 0x00RRGGBB along the straight line from p1 towards p2 (entry i at
// p1 + i (p2 - p1) / 256, so the last entry stops 1/256 short of p2) on a w x h field.
// Points may lie outside the field (stored settings of a larger window): a column on or just
// beyond the right edge wraps to red and yellow, farther columns keep the previous entry's hue.
void ComputeUserPalette(platform::gui::Point p1, platform::gui::Point p2, int w, int h,
                        PaletteTable& out);

}  // namespace ui::palette
