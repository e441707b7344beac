#pragma once
// What CPlotWnd and CPlotWnd2 share: the child window with its drawing bitmap and lock, the
// hand-over of finished frames to the screen, and the mouse protocol that tells a
// click-and-hold (drag) from a double-click by the double-click interval.
//
// Threads: the display draws into the drawing bitmap on any thread (the spectrum worker, or
// the GUI thread) while holding PlotLock(). Blit only records that a frame is finished and
// posts an update; the paint handler copies the bitmap to the screen under the same lock on
// the GUI thread. Nothing of the window system is touched off the GUI thread. Everything else
// (creation, mouse, resizing) runs on the GUI thread.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/gui/mem_dc.h"
#include "platform/gui/wnd.h"
#include "ui/plot/plot_display.h"
#include "ui/plot/plot_lock.h"

class PlotWndBase : public platform::gui::Wnd {
public:
    // The lock of the plot's bitmaps and marks; recursive, so a display may hold it across a
    // repaint that calls Draw and Blit.
    PlotMutex& PlotLock() { return lock_; }

    // The bitmap that Draw and the display draw into and that is copied to the screen. Hold
    // PlotLock() while using it.
    platform::gui::MemDC& DrawingDC() { return drawing_; }

    // Marks the frame in the drawing bitmap finished and asks the GUI thread to show it. Any
    // thread.
    void Blit();

    // Frames finished by Blit, and frames the paint handler copied to the screen.
    std::uint64_t FramesFinished() const { return framesFinished_.load(); }
    std::uint64_t FramesPainted() const { return framesPainted_.load(); }

    // The pointer position in client coordinates, (-1, -1) when it is outside. The plot sets
    // it on each move; the display resets it when the pointer leaves. Any thread.
    platform::gui::Point PointerPos();
    void SetPointerPos(platform::gui::Point p);

    // The plot's size in pixels (any thread).
    platform::gui::Size PlotSize();

protected:
    // Creates the child window "PlotWnd" at origin with size under parent, and the drawing
    // bitmap; Created() then makes the class's other bitmaps.
    bool CreatePlot(platform::gui::Point origin, platform::gui::Size size, platform::gui::Wnd* parent,
                    PlotDisplay* display, int id);

    // Asks for a repaint from the drawing bitmap without erasing; any thread.
    void PostUpdate();

    // CPlotWnd2 ignores double-clicks and right presses while it has no data.
    virtual bool IgnoresClicks() { return false; }

    void OnPaint(platform::gui::MemDC& dc) override;
    // Shows the drawing bitmap itself, under the plot's lock, when it has the window's size.
    void OnPresent(const std::function<void(const platform::gui::MemDC&)>& show) override;
    void OnLButtonDown(unsigned flags, platform::gui::Point p) override;
    void OnLButtonUp(unsigned flags, platform::gui::Point p) override;
    void OnLButtonDblClk(unsigned flags, platform::gui::Point p) override;
    void OnRButtonDown(unsigned flags, platform::gui::Point p) override;
    void OnRButtonUp(unsigned flags, platform::gui::Point p) override;
    void OnMouseMove(unsigned flags, platform::gui::Point p) override;
    void OnTimer(int id) override;
    platform::gui::LResult OnMessage(unsigned msg, platform::gui::WParam wp, platform::gui::LParam lp) override;

    PlotMutex lock_;
    platform::gui::MemDC drawing_;  // guarded by lock_
    int width_ = 0;                 // guarded by lock_
    int height_ = 0;                // guarded by lock_
    PlotDisplay* display_ = nullptr;

private:
    void StartDragIfHeld(bool requireOwnCapture);

    // The double-click timer's id: the plot's x origin in its display, 0 here.
    static constexpr int kClickTimerId = 0;

    platform::gui::WndHandle plotHandle_;  // set at creation, read by Blit on any thread
    std::atomic<bool> updatePosted_{false};
    std::atomic<std::uint64_t> framesFinished_{0};
    std::atomic<std::uint64_t> framesPainted_{0};
    platform::gui::Point pointer_{-1, -1};  // guarded by lock_

    // Mouse state (GUI thread).
    bool clickPending_ = false;
    bool doubleClickSeen_ = false;
    unsigned pressFlags_ = 0;
    platform::gui::Point pressPos_;
};
