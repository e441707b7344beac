#pragma once
// The frequency bars under the plots: a strip 20 pixels high with the frequency scale of the
// plot's columns. CSlideBar3 sits under the main plot, shows the passband band and the tuning
// line and can be dragged to move the centre frequency; CSlideBar sits under the passband
// plot, stays disabled and only shows its scale (Hz relative to the tuned frequency). Both
// draw the plot's vertical grid at their labelled ticks (DrawScale), so grid and labels line
// up.
//
// Threads: the bars live on the GUI thread. DrawScale runs inside a display's repaint on any
// thread; it reads the scale under the bar's own small lock.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gui/gui_font.h"
#include "platform/gui/mem_dc.h"
#include "platform/gui/wnd.h"
#include "ui/plot/plot_display.h"
#include "ui/plot/slide_scale.h"

class SlideBarBase : public platform::gui::Wnd {
public:
    static constexpr int kBarId = 1001;
    static constexpr platform::gui::ColorRef kBackground = 0x181818;
    static constexpr platform::gui::ColorRef kTuningPen = 0x0080FF;
    static constexpr platform::gui::ColorRef kScaleColour = 0x009CC4;  // enabled and disabled
    static constexpr platform::gui::ColorRef kBandColour = 0x364545;

    // Vertical lines through plotHeight rows of the plot's drawing bitmap at every labelled
    // tick, with the pen and raster operation selected in dc; nothing when the step is 0.
    void DrawScale(platform::gui::MemDC& dc, int plotHeight);

    // A copy of the scale (tests, and the plot's pointer readout).
    SlideScale Scale() const;
    // The frequency of a bin in the bar's unit: centre + (bin - knob) x step.
    double FreqOfBin(int bin) const;

protected:
    bool CreateBar(platform::gui::Point origin, platform::gui::Wnd* parent, platform::gui::Size size);
    void PaintScale(platform::gui::MemDC& dc, bool mainLabels);
    void OnPaint(platform::gui::MemDC& dc) override;
    virtual void PaintBand(platform::gui::MemDC& dc) = 0;
    virtual std::string LabelOf(const SlideScale& s, double f) const = 0;

    mutable std::mutex scaleLock_;
    SlideScale scale_;  // guarded by scaleLock_
    platform::gui::Point origin0_;
    platform::gui::Size size0_;
    std::unique_ptr<platform::gui::GuiFont> font_;
};

class CSlideBar3 : public SlideBarBase {
public:
    // Creates the bar "SlideBar" (id 1001) at origin under parent, size wide and high; step
    // 1.0, centre 0.0, knob at half the width. False when the window cannot be created.
    bool Create(platform::gui::Point origin, platform::gui::Wnd* parent, PlotDisplay2* display,
                platform::gui::Size size);

    // Stores the centre frequency (kHz), the step per bin (kHz) and the knob bin, recomputes
    // the ticks, repaints, and returns the knob.
    int SetScale(double centre, double step, int knob);
    void SetEnabled(int flag);
    void SetDraggable(int flag) { draggable_ = flag != 0; }
    bool IsDraggable() const { return draggable_; }
    // Keeps the height; moves to x 0, y = y at creation + dh, width = width at creation + dw.
    void Reposition(int dw, int dh);
    // The display's passband band (low and high edge bins) and tuning bin (0: no line).
    void SetBand(int lowBin, int highBin, int tuneBin);

    int LabelState() const;

protected:
    void PaintBand(platform::gui::MemDC& dc) override;
    std::string LabelOf(const SlideScale& s, double f) const override;
    void OnLButtonDown(unsigned flags, platform::gui::Point p) override;
    void OnMouseMove(unsigned flags, platform::gui::Point p) override;
    void OnLButtonUp(unsigned flags, platform::gui::Point p) override;

private:
    PlotDisplay2* display_ = nullptr;
    bool draggable_ = true;
    bool enabled_ = true;
    platform::gui::Point press_;
    int lowBin_ = 0, highBin_ = 0, tuneBin_ = 0;
};

class CSlideBar : public SlideBarBase {
public:
    // As CSlideBar3::Create; the bar stays disabled and takes no mouse input.
    bool Create(platform::gui::Point origin, platform::gui::Wnd* parent, PlotDisplay* display,
                platform::gui::Size size);
    // Range n bins, knob n/2, centre and step in the display's unit; returns n/2.
    int SetScale(int n, double centre, double step);
    // The usable bins; kept, with no visible effect.
    void SetLimits(int lastBin, int firstBin) {
        lastBin_ = lastBin;
        firstBin_ = firstBin;
    }

protected:
    void PaintBand(platform::gui::MemDC& dc) override;
    std::string LabelOf(const SlideScale& s, double f) const override;

private:
    int range_ = 0;
    int lastBin_ = 0, firstBin_ = 0;
};
