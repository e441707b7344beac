#pragma once
// Drawing steps that both plot layouts share.

#include "platform/gui/mem_dc.h"

namespace plot_marks {

// Lines across the full width at rows h x i / divisions, i = 0..divisions; none for 0.
void DrawDivisions(platform::gui::MemDC& dc, int w, int h, int divisions);
// (0, 0) -> (w - 1, 0) -> (w - 1, h - 1) -> (0, h - 1) -> (0, 0) with the selected pen.
void DrawBorder(platform::gui::MemDC& dc, int w, int h);
// A vertical line at column x from row top down to (not including) row bottom with pen.
void DrawVLine(platform::gui::MemDC& dc, platform::gui::Pen pen, int x, int top, int bottom);
// A line from the top to h - 5 and an arrowhead (x - 5, h) -> (x, h - 5) -> (x + 5, h).
void DrawArrowMark(platform::gui::MemDC& dc, platform::gui::Pen pen, int x, int h);

}  // namespace plot_marks
