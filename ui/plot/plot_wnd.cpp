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
    amReject_ = size.cx * 3 / 4;
    return true;
}

bool CPlotWnd::CreateInRect(const Rect& r, Wnd* parent, PlotDisplay* display, int id) {
    return Create({r.left, r.top}, {r.right - r.left + 1, r.bottom - r.top + 1}, parent, display, id);
}

void CPlotWnd::Draw(SlideBarBase& bar, int divisions, std::span<const ColorRef> colours, Pen gridPen,
                    Pen tuningPen, Pen cursorPen) {
    std::lock_guard hold(lock_);
    MemDC& dc = drawing_;
    const int w = width_, h = height_;
    dc.FillRect({0, 0, w, h}, colours.empty() ? 0 : colours[0]);
    const Pen old = dc.SelectPen(gridPen);
    dc.SetRop2(kR2MergePen);
    if (highlight_ && high_ > low_) dc.FillRect({low_, 0, high_, h}, kPassbandColour);
    bar.DrawScale(dc, h);
    plot_marks::DrawDivisions(dc, w, h, divisions);
    plot_marks::DrawBorder(dc, w, h);
    if (highlight_ && tune_ != 0) plot_marks::DrawVLine(dc, tuningPen, tune_, 0, h);
    if (cursor_ != 0) plot_marks::DrawVLine(dc, cursorPen, cursor_, 0, h);
    if (amRejectVisible_) plot_marks::DrawArrowMark(dc, cursorPen, amReject_, h);
    if (notchVisible_) plot_marks::DrawArrowMark(dc, tuningPen, notch_, h);
    dc.SelectPen(old);
}

void CPlotWnd::SetPassbandMarks(int high, int low) {
    {
        std::lock_guard hold(lock_);
        high_ = high;
        low_ = low;
    }
    PostUpdate();
}

void CPlotWnd::SetPassbandHigh(int high) {
    {
        std::lock_guard hold(lock_);
        high_ = high;
    }
    PostUpdate();
}

void CPlotWnd::SetPassbandLow(int low) {
    {
        std::lock_guard hold(lock_);
        low_ = low;
    }
    PostUpdate();
}

void CPlotWnd::SetTuneMark(int x) {
    std::lock_guard hold(lock_);
    tune_ = x;
}

void CPlotWnd::SetCursorX(int x) {
    std::lock_guard hold(lock_);
    cursor_ = x;
}

void CPlotWnd::SetNotchMark(int x) {
    std::lock_guard hold(lock_);
    notch_ = x;
}

void CPlotWnd::SetNotchVisible(bool visible) {
    std::lock_guard hold(lock_);
    notchVisible_ = visible;
}

void CPlotWnd::SetAmRejectMark(int x) {
    std::lock_guard hold(lock_);
    amReject_ = x;
}

void CPlotWnd::SetAmRejectVisible(bool visible) {
    std::lock_guard hold(lock_);
    amRejectVisible_ = visible;
}

void CPlotWnd::SetPassbandHighlight(bool on) {
    std::lock_guard hold(lock_);
    highlight_ = on;
}

void CPlotWnd::SetReadout(const Readout& r) {
    std::lock_guard hold(lock_);
    readout_ = r;
}
