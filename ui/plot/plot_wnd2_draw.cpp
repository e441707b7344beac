// The main layout of CPlotWnd2::Draw.
#include <algorithm>
#include <cstdio>
#include <mutex>

#include "ui/plot/plot_marks.h"
#include "ui/plot/plot_wnd2.h"

using namespace platform::gui;

void CPlotWnd2::Draw(SlideBarBase& bar, int divisions, std::span<const ColorRef> colours, Pen gridPen,
                     Pen tuningPen, Pen cursorPen) {
    std::lock_guard hold(lock_);
    MemDC& dc = drawing_;
    const int w = width_, h = height_;
    if (view_.waterfall) CopyRing(dc);
    else dc.FillRect({0, 0, w, h}, colours.empty() ? 0 : colours[0]);
    const Pen old = dc.SelectPen(gridPen);
    dc.SetRop2(kR2MergePen);
    dc.SetBkMode(kTransparent);
    if (highlight_) BlendOverlay();
    if (!view_.waterfall) DrawLevelGrid(bar, divisions);
    plot_marks::DrawBorder(dc, w, h);
    const int shift = viewCentre_ - w / 2;  // bin b is drawn at column b - shift
    if (highlight_ && view_.tuneBin != 0) plot_marks::DrawVLine(dc, tuningPen, view_.tuneBin - shift, 0, h);
    if (cursorLine_ != 0) plot_marks::DrawVLine(dc, cursorPen, cursorLine_, 0, h);
    DrawReadout(bar);
    dc.SelectPen(old);
}

// Newest line at the top: ring rows r..H-1, then 0..r-1. With RevWF the newest is at the
// bottom: ring rows r+1..H-1, then 0..r. Two block copies, whatever the ring's position.
void CPlotWnd2::CopyRing(MemDC& dc) {
    const int w = width_, h = height_, r = ringRow_;
    if (!view_.revWF) {
        dc.BitBlt(0, 0, w, h - r, ring_, 0, r);
        if (r > 0) dc.BitBlt(0, h - r, w, r, ring_, 0, 0);
    } else {
        if (r + 1 < h) dc.BitBlt(0, 0, w, h - r - 1, ring_, 0, r + 1);
        dc.BitBlt(0, h - r - 1, w, r + 1, ring_, 0, 0);
    }
}

void CPlotWnd2::BlendOverlay() {
    const int shift = viewCentre_ - width_ / 2;
    if (view_.highEdgeBin - view_.lowEdgeBin < 1) return;
    // Only the visible part is blended: the overlay is one colour, and a passband far wider
    // than the plot (a wide filter at a fine span) must not make a bitmap of its full size.
    const int left = std::max(view_.lowEdgeBin - shift, 0);
    const int width = std::min(view_.highEdgeBin - shift, width_) - left;
    if (width < 1) return;
    if (overlay_.Width() != width || overlay_.Height() != height_) {
        overlay_.Create(width, height_);
        overlay_.FillRect({0, 0, width, height_}, kPassbandColour);
    }
    drawing_.AlphaBlend(left, 0, width, height_, overlay_, 0, 0, width, height_, kOverlayAlpha);
}

void CPlotWnd2::DrawLevelGrid(SlideBarBase& bar, int divisions) {
    MemDC& dc = drawing_;
    const int w = width_, h = height_;
    bar.DrawScale(dc, h);
    if (divisions <= 0) return;
    dc.SelectFont(labelFont_.get());
    dc.SetTextColor(kLabelColour);
    dc.SetTextAlign(kTaRight | kTaTop);
    const int x = view_.levelBarPos == 0 ? 25 : view_.levelBarPos == 1 ? w / 2 + 23 : w - 10;
    for (int i = 0; i <= divisions; ++i) {
        const int row = h * i / divisions;
        dc.MoveTo(0, row);
        dc.LineTo(w, row);
        if (!view_.showdBs) continue;
        const int level = view_.refLevel - i * view_.dBPerDivision + (view_.mkrUnits ? 107 : 0);
        char text[24];
        std::snprintf(text, sizeof text, level >= 1 ? "+%d" : "%d", level);
        // Centred on its line, and whole inside the plot: the top label sits just under the
        // top edge and the bottom one just over the bottom edge. (Ten rows above the line, the
        // top label would be cut off entirely, and moved down it would cover the next one:
        // lines lie 16 rows apart at the smallest plot, labels are 11 high.)
        const int cell = labelFont_->CellHeight();
        dc.TextOut(x, std::clamp(row - cell / 2, 0, h - cell), text);
    }
}

// The readout glyph (a diamond whose lowest point is on the spot) and two lines of text
// beside the pointer: left of it beyond 85 % of the width, below it near the top edge.
void CPlotWnd2::DrawReadout(SlideBarBase& bar) {
    const Point pointer = PointerPos();
    if (!view_.showdBs || pointer.x < 0 || noData_) return;
    MemDC& dc = drawing_;
    const int w = width_, h = height_;
    const int px = pointer.x, py = pointer.y;
    const int gx = view_.peakSrc ? readout_.peakColumn : px;
    const int gy = view_.waterfall ? (view_.revWF ? h - 1 : 8)
                                   : (view_.peakSrc ? readout_.peakRow : readout_.traceRow);
    const Pen old = dc.SelectPen(view_.palePen);
    const Point diamond[] = {{gx - 4, gy - 4}, {gx, gy - 8}, {gx + 4, gy - 4}, {gx, gy}, {gx - 4, gy - 4}};
    dc.Polyline(diamond);
    dc.SelectPen(old);
    const double freq = bar.FreqOfBin(viewCentre_ + gx - w / 2);
    const double level = (view_.peakSrc ? readout_.peakLevel : readout_.level) + (view_.mkrUnits ? 107.0 : 0.0);
    char freqText[48], ampText[48];
    std::snprintf(freqText, sizeof freqText, "Freq: %-10.3fkHz", freq);
    std::snprintf(ampText, sizeof ampText, view_.mkrUnits ? "Amp: %-10.1fdBuV" : "Amp: %-10.1fdBm", level);
    const bool flipLeft = px >= w * 17 / 20;
    const int x = flipLeft ? px - 10 : px + 10;
    dc.SelectFont(textFont_.get());
    dc.SetTextColor(0xFFFFFF);
    dc.SetTextAlign((flipLeft ? kTaRight : kTaLeft) | (py < 32 ? kTaTop : kTaBottom));
    dc.TextOut(x, py, freqText);
    dc.TextOut(x, py + 12, ampText);
}
