// The main layout of CPlotWnd2::Draw.
#include <algorithm>
#include <cstdio>
#include <mutex>

#include "ui/plot/plot_marks.h"
#include "ui/plot/plot_wnd2.h"

using namespace platform::gui;

void CPlotWnd2::Draw(SlideBarBase& bar, int divisions, std::span<const ColorRef> colours, Pen gridPen,
                     Pen tuningPen, Pen cursorPen) {
    RingChanges changes;
    {
        std::lock_guard hold(lock_);
        frame_.view = view_;
        frame_.highlight = highlight_;
        frame_.cursorLine = cursorLine_;
        frame_.viewCentre = viewCentre_;
        frame_.noData = noData_;
        frame_.readout = readout_;
        frame_.pointer = PointerPos();
        frame_.w = width_;
        frame_.h = height_;
        changes = TakeRingChanges();
    }
    changes.Apply(*this);
    frame_.top = 0;
    if (frame_.view.waterfall) {
        frame_.top = ShownTop();
        SyncBackFrame();
    } else {
        // Drawn whole: it no longer holds the ring.
        ringCopies_[static_cast<size_t>(BackIndex())] = RingCopy{};
        drawnOver_[static_cast<size_t>(BackIndex())].clear();
    }
    BeginFrame(frame_.top);
    MemDC& dc = FrameDC();
    dc.SetWindowOrg(0, 0);
    dc.SetViewportOrg(0, frame_.top);
    const int w = frame_.w, h = frame_.h;
    const MainPlotView& v = frame_.view;
    if (!v.waterfall) dc.FillRect({0, 0, w, h}, colours.empty() ? 0 : colours[0]);
    const Pen old = dc.SelectPen(gridPen);
    dc.SetRop2(kR2MergePen);
    dc.SetBkMode(kTransparent);
    if (frame_.highlight) BlendOverlay(dc);
    if (!v.waterfall) DrawLevelGrid(dc, bar, divisions);
    plot_marks::DrawBorder(dc, w, h);
    MarkOverWaterfall({0, 0, w, 1});
    MarkOverWaterfall({0, h - 1, w, h});
    MarkOverWaterfall({0, 0, 1, h});
    MarkOverWaterfall({w - 1, 0, w, h});
    const int shift = frame_.viewCentre - w / 2;  // bin b is drawn at column b - shift
    if (frame_.highlight && v.tuneBin != 0) {
        plot_marks::DrawVLine(dc, tuningPen, v.tuneBin - shift, 0, h);
        MarkOverWaterfall({v.tuneBin - shift, 0, v.tuneBin - shift + 1, h});
    }
    if (frame_.cursorLine != 0) {
        plot_marks::DrawVLine(dc, cursorPen, frame_.cursorLine, 0, h);
        MarkOverWaterfall({frame_.cursorLine, 0, frame_.cursorLine + 1, h});
    }
    DrawReadout(dc, bar);
    dc.SelectPen(old);
}

void CPlotWnd2::MarkOverWaterfall(const Rect& r) {
    if (!frame_.view.waterfall) return;
    // In the frame's own rows, which hold the ring twice over: what a frame draws beyond the
    // plot's rows lands in rows it does not show now, and is put right all the same.
    const int rows = 2 * frame_.h;
    const Rect f{std::max(r.left, 0), std::clamp(r.top + frame_.top, 0, rows), std::min(r.right, frame_.w),
                 std::clamp(r.bottom + frame_.top, 0, rows)};
    if (f.left >= f.right || f.top >= f.bottom) return;
    drawnOver_[static_cast<size_t>(BackIndex())].push_back(f);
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

void CPlotWnd2::BlendOverlay(MemDC& dc) {
    const int w = frame_.w, h = frame_.h;
    const int shift = frame_.viewCentre - w / 2;
    const MainPlotView& v = frame_.view;
    if (v.highEdgeBin - v.lowEdgeBin < 1) return;
    // Only the visible part is blended: the overlay is one colour, and a passband far wider
    // than the plot (a wide filter at a fine span) must not make a bitmap of its full size.
    const int left = std::max(v.lowEdgeBin - shift, 0);
    const int width = std::min(v.highEdgeBin - shift, w) - left;
    if (width < 1) return;
    if (overlay_.Width() != width || overlay_.Height() != h) {
        overlay_.Create(width, h);
        overlay_.FillRect({0, 0, width, h}, kPassbandColour);
    }
    dc.AlphaBlend(left, 0, width, h, overlay_, 0, 0, width, h, kOverlayAlpha);
    MarkOverWaterfall({left, 0, left + width, h});
}

void CPlotWnd2::DrawLevelGrid(MemDC& dc, SlideBarBase& bar, int divisions) {
    const int w = frame_.w, h = frame_.h;
    const MainPlotView& v = frame_.view;
    bar.DrawScale(dc, h);
    if (divisions <= 0) return;
    dc.SelectFont(labelFont_.get());
    dc.SetTextColor(kLabelColour);
    dc.SetTextAlign(kTaRight | kTaTop);
    const int x = v.levelBarPos == 0 ? 25 : v.levelBarPos == 1 ? w / 2 + 23 : w - 10;
    for (int i = 0; i <= divisions; ++i) {
        const int row = h * i / divisions;
        dc.MoveTo(0, row);
        dc.LineTo(w, row);
        if (!v.showdBs) continue;
        const int level = v.refLevel - i * v.dBPerDivision + (v.mkrUnits ? 107 : 0);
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
void CPlotWnd2::DrawReadout(MemDC& dc, SlideBarBase& bar) {
    const Point pointer = frame_.pointer;
    const MainPlotView& v = frame_.view;
    const CPlotWnd::Readout& r = frame_.readout;
    if (!v.showdBs || pointer.x < 0 || frame_.noData) return;
    const int w = frame_.w, h = frame_.h;
    const int px = pointer.x, py = pointer.y;
    const int gx = v.peakSrc ? r.peakColumn : px;
    const int gy = v.waterfall ? (v.revWF ? h - 1 : 8) : (v.peakSrc ? r.peakRow : r.traceRow);
    const Pen old = dc.SelectPen(v.palePen);
    const Point diamond[] = {{gx - 4, gy - 4}, {gx, gy - 8}, {gx + 4, gy - 4}, {gx, gy}, {gx - 4, gy - 4}};
    dc.Polyline(diamond);
    dc.SelectPen(old);
    MarkOverWaterfall({gx - 4, gy - 8, gx + 5, gy + 1});
    const double freq = bar.FreqOfBin(frame_.viewCentre + gx - w / 2);
    const double level = (v.peakSrc ? r.peakLevel : r.level) + (v.mkrUnits ? 107.0 : 0.0);
    char freqText[48], ampText[48];
    std::snprintf(freqText, sizeof freqText, "Freq: %-10.3fkHz", freq);
    std::snprintf(ampText, sizeof ampText, v.mkrUnits ? "Amp: %-10.1fdBuV" : "Amp: %-10.1fdBm", level);
    const bool flipLeft = px >= w * 17 / 20;
    const int x = flipLeft ? px - 10 : px + 10;
    const bool top = py < 32;
    dc.SelectFont(textFont_.get());
    dc.SetTextColor(0xFFFFFF);
    dc.SetTextAlign((flipLeft ? kTaRight : kTaLeft) | (top ? kTaTop : kTaBottom));
    dc.TextOut(x, py, freqText);
    dc.TextOut(x, py + 12, ampText);
    // The two lines, with a cell's margin for glyphs that reach past their advance.
    const int cell = textFont_->CellHeight();
    const int first = top ? py : py - cell, last = (top ? py + 12 + cell : py + 12);
    MarkOverWaterfall({flipLeft ? 0 : x - cell, first - cell, flipLeft ? x + cell : w, last + cell});
}
