#pragma once
// CPlotWnd: the plot of the passband display, drawn in the compact layout (plots up to 500
// pixels wide; the passband plot is 204). It owns its two frames, a second bitmap of the
// plot's size, its lock, its fonts and the marks it draws over the display's traces.

#include <memory>
#include <span>

#include "platform/gui/gui_font.h"
#include "platform/gui/mem_dc.h"
#include "ui/plot/plot_base.h"
#include "ui/plot/slide_bar.h"

class CPlotWnd : public PlotWndBase {
public:
    static constexpr platform::gui::ColorRef kPassbandColour = 0x364545;

    // Creates the plot at origin (client coordinates of parent) with size; false when the
    // window cannot be created.
    virtual bool Create(platform::gui::Point origin, platform::gui::Size size, platform::gui::Wnd* parent,
                        PlotDisplay* display, int id);
    // The same from an inclusive rectangle: width = right - left + 1, height = bottom - top + 1.
    virtual bool CreateInRect(const platform::gui::Rect& inclusive, platform::gui::Wnd* parent,
                              PlotDisplay* display, int id);

    // Begins a frame: background (colours[0]), passband band, grid at the bar's labelled
    // ticks, `divisions` horizontal divisions, border, tuning and cursor lines, AM-rejection
    // and notch marks, with the marks as they are now. Leaves the merge-pen raster operation
    // selected in FrameDC() for the display's drawing that follows; Blit ends the frame.
    void Draw(SlideBarBase& bar, int divisions, std::span<const platform::gui::ColorRef> colours,
              platform::gui::Pen gridPen, platform::gui::Pen tuningPen, platform::gui::Pen cursorPen);
    bool IsWide() { return PlotSize().cx > 500; }

    // The second bitmap (unused by the passband display). Hold PlotLock() while using it.
    platform::gui::MemDC& SecondDC() { return second_; }

    // Marks, as plot columns; a line at column 0 is not drawn. Any thread; the setters that
    // move the passband ask for a repaint.
    void SetPassbandMarks(int high, int low);
    void SetPassbandHigh(int high);
    void SetPassbandLow(int low);
    void SetTuneMark(int x);
    void SetCursorX(int x);
    void SetNotchMark(int x);
    void SetNotchVisible(bool visible);
    void SetAmRejectMark(int x);
    void SetAmRejectVisible(bool visible);
    void SetPassbandHighlight(bool on);

    // The pointer readout values that the display feeds (trace row at the pointer, smoothed
    // level in dB, peak column and row, peak level in dB).
    struct Readout {
        int traceRow = 0;
        double level = 0.0;
        int peakColumn = 0;
        int peakRow = 0;
        double peakLevel = 0.0;
    };
    void SetReadout(const Readout& r);

    const platform::gui::GuiFont& LabelFont() const { return *labelFont_; }  // "verdana" 11 px
    const platform::gui::GuiFont& TextFont() const { return *textFont_; }    // "Verdana" 6.8 pt

private:
    platform::gui::MemDC second_;  // guarded by lock_
    std::unique_ptr<platform::gui::GuiFont> labelFont_, textFont_;
    // Marks, as plot columns; guarded by lock_.
    struct Marks {
        int tune = 0, cursor = 0, low = 0, high = 0;
        int notch = -10;  // off the plot until set
        bool notchVisible = false;
        int amReject = 0;
        bool amRejectVisible = false;
        bool highlight = true;
    } marks_;
    Readout readout_;
};
