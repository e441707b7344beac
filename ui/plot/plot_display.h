#pragma once
// What a plot window and a frequency bar call on the display that holds them. The passband
// display implements PlotDisplay for its CPlotWnd; the main display implements PlotDisplay2
// for its CPlotWnd2 and CSlideBar3. Mouse operations take the key flags (kMk*) and the
// client point as the window reports them.
//
// Threads: every call comes from the GUI thread.

class PlotDisplay {
public:
    virtual ~PlotDisplay() = default;
    virtual void OnPlotDragStart(unsigned flags, int x, int y) = 0;
    virtual void OnPlotLButtonUp(unsigned flags, int x, int y) = 0;
    virtual void OnPlotDoubleClick(unsigned flags, int x, int y) = 0;
    virtual void OnPlotMouseMove(unsigned flags, int x, int y) = 0;
    virtual void OnPlotRButtonDown(unsigned flags, int x, int y) = 0;
    virtual void OnPlotRButtonUp(unsigned flags, int x, int y) = 0;
    // The plot copied a finished frame to the screen (painted is 1).
    virtual void SetPlotPainted(int painted) = 0;
};

class PlotDisplay2 : public PlotDisplay {
public:
    // The bar was pressed with the knob (the view centre bin) at knob.
    virtual void OnSlideBegin(int knob) = 0;
    // The pointer moved with the button held: knob is the knob position that keeps the scale
    // under the pointer (press x + knob - x).
    virtual void OnSlideMove(int knob, unsigned flags) = 0;
    virtual void OnSlideEnd() = 0;
};
