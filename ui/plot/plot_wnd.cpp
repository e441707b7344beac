/*
 * Builds the passband plot on the shared two-frame base and keeps its marks under the plot's lock.
 * Setters from any thread change the marks. Draw copies them under the lock, then paints the back
 * frame without it, and the display's Blit swaps that frame in. Only the passband setters ask for
 * a repaint. The other marks show with the next frame drawn.
 */
#include "ui/plot/plot_wnd.h"

#include <mutex>

#include "ui/plot/plot_marks.h"

using namespace platform::gui;

bool CPlotWnd::Create(Point origin, Size size, Wnd* parent, PlotDisplay* display, int id) {
    if (!CreatePlot(origin, size, parent, display, id)) return false;
    labelFont_ = std::make_unique<GuiFont>(GuiFont::Create(11, 0, 500, "verdana"));
    textFont_ = std::make_unique<GuiFont>(GuiFont::CreatePoint(68, "Verdana"));
    std::lock_guard hold(lock_);
    second_.Create(size.cx, size.cy);
    // The AM-rejection mark starts at three quarters of the width: 204 columns put it at 153.
    marks_.amReject = size.cx * 3 / 4;
    return true;
}

bool CPlotWnd::CreateInRect(const Rect& r, Wnd* parent, PlotDisplay* display, int id) {
    // For example, left 10 and right 213 give a width of 204.
    return Create({r.left, r.top}, {r.right - r.left + 1, r.bottom - r.top + 1}, parent, display, id);
}

void CPlotWnd::Draw(SlideBarBase& bar, int divisions, std::span<const ColorRef> colours, Pen gridPen,
                    Pen tuningPen, Pen cursorPen) {
    Marks m;
    int w = 0, h = 0;
    {
        // A snapshot, so that the drawing below needs no lock and setters meanwhile only affect
        // the next frame.
        std::lock_guard hold(lock_);
        m = marks_;
        w = width_;
        h = height_;
    }
    // This frame shows rows from 0 down; the display draws its traces next and then calls Blit.
    BeginFrame(0);
    MemDC& dc = FrameDC();
    dc.SetWindowOrg(0, 0);
    dc.SetViewportOrg(0, 0);
    // With no colours given, the background is filled with colour 0.
    dc.FillRect({0, 0, w, h}, colours.empty() ? 0 : colours[0]);
    const Pen old = dc.SelectPen(gridPen);
    dc.SetRop2(kR2MergePen);
    // Only a band with high above low is filled, so equal or swapped edges draw none.
    if (m.highlight && m.high > m.low) dc.FillRect({m.low, 0, m.high, h}, kPassbandColour);
    bar.DrawScale(dc, h);
    plot_marks::DrawDivisions(dc, w, h, divisions);
    plot_marks::DrawBorder(dc, w, h);
    if (m.highlight && m.tune != 0) plot_marks::DrawVLine(dc, tuningPen, m.tune, 0, h);
    if (m.cursor != 0) plot_marks::DrawVLine(dc, cursorPen, m.cursor, 0, h);
    if (m.amRejectVisible) plot_marks::DrawArrowMark(dc, cursorPen, m.amReject, h);
    if (m.notchVisible) plot_marks::DrawArrowMark(dc, tuningPen, m.notch, h);
    dc.SelectPen(old);
}

void CPlotWnd::SetPassbandMarks(int high, int low) {
    {
        std::lock_guard hold(lock_);
        marks_.high = high;
        marks_.low = low;
    }
    // Asks the GUI thread to repaint from the front frame; the new edges appear in the next frame
    // drawn.
    PostUpdate();
}

void CPlotWnd::SetPassbandHigh(int high) {
    {
        std::lock_guard hold(lock_);
        marks_.high = high;
    }
    PostUpdate();
}

void CPlotWnd::SetPassbandLow(int low) {
    {
        std::lock_guard hold(lock_);
        marks_.low = low;
    }
    PostUpdate();
}

void CPlotWnd::SetTuneMark(int x) {
    // Unlike the passband setters, no repaint is asked for here.
    std::lock_guard hold(lock_);
    marks_.tune = x;
}

void CPlotWnd::SetCursorX(int x) {
    std::lock_guard hold(lock_);
    marks_.cursor = x;
}

void CPlotWnd::SetNotchMark(int x) {
    std::lock_guard hold(lock_);
    marks_.notch = x;
}

void CPlotWnd::SetNotchVisible(bool visible) {
    std::lock_guard hold(lock_);
    marks_.notchVisible = visible;
}

void CPlotWnd::SetAmRejectMark(int x) {
    std::lock_guard hold(lock_);
    marks_.amReject = x;
}

void CPlotWnd::SetAmRejectVisible(bool visible) {
    std::lock_guard hold(lock_);
    marks_.amRejectVisible = visible;
}

void CPlotWnd::SetPassbandHighlight(bool on) {
    std::lock_guard hold(lock_);
    marks_.highlight = on;
}

void CPlotWnd::SetReadout(const Readout& r) {
    std::lock_guard hold(lock_);
    readout_ = r;
}
