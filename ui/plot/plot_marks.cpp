/*
 * Draws the grid, border and marks into a frame, restoring any pen it selects.
 */
#include "ui/plot/plot_marks.h"

using namespace platform::gui;

namespace plot_marks {

void DrawDivisions(MemDC& dc, int w, int h, int divisions) {
    if (divisions <= 0) return;
    for (int i = 0; i <= divisions; ++i) {
        // Integer division spreads the lines: with h = 100 and 3 divisions they fall on rows 0,
        // 33, 66 and 100.
        const int y = h * i / divisions;
        dc.MoveTo(0, y);
        dc.LineTo(w, y);
    }
}

void DrawBorder(MemDC& dc, int w, int h) {
    const Point border[] = {{0, 0}, {w - 1, 0}, {w - 1, h - 1}, {0, h - 1}, {0, 0}};
    dc.Polyline(border);
}

void DrawVLine(MemDC& dc, Pen pen, int x, int top, int bottom) {
    const Pen old = dc.SelectPen(pen);
    dc.MoveTo(x, top);
    dc.LineTo(x, bottom);
    // Put back so that the caller's pen stays selected for the drawing that follows.
    dc.SelectPen(old);
}

void DrawArrowMark(MemDC& dc, Pen pen, int x, int h) {
    const Pen old = dc.SelectPen(pen);
    dc.MoveTo(x, 0);
    dc.LineTo(x, h - 5);
    const Point head[] = {{x - 5, h}, {x, h - 5}, {x + 5, h}};
    dc.Polyline(head);
    dc.SelectPen(old);
}

}  // namespace plot_marks
