#pragma once
// What CPlotWnd and CPlotWnd2 share: the child window with its two frames and its lock, the
// hand-over of finished frames to the screen, and the mouse protocol that tells a
// click-and-hold (drag) from a double-click by the double-click interval.
//
// Frames: the plot keeps two bitmaps. A frame is made in the back one: the plot's Draw begins
// it, the display draws its traces and marks into FrameDC(), and Blit ends it by swapping the
// two, so that the finished frame becomes the front one, which the paint handler shows. Making
// a frame takes the plot's lock only for moments: to copy what the GUI thread sets (the marks,
// the view, what it asked of the waterfall) and to swap; the drawing is done without it.
//
// Threads: frames are made by one thread at a time (the spectrum worker, or the GUI thread),
// and never while the plot is resized: the display keeps them apart with a lock of its own.
// The paint handler copies the front frame to the screen under PlotLock() on the GUI thread;
// nothing of the window system is touched off the GUI thread. Everything else (creation,
// mouse, resizing) runs on the GUI thread.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/gui/mem_dc.h"
#include "platform/gui/wnd.h"
#include "ui/plot/plot_display.h"
#include "ui/plot/plot_lock.h"

class PlotWndBase : public platform::gui::Wnd {
public:
    // The lock of the plot's front frame, marks and view; recursive.
    PlotMutex& PlotLock() { return lock_; }

    // The finished frame as the screen shows it (the front frame), W x H. Hold PlotLock()
    // while using it; it changes with the next Blit.
    const platform::gui::MemDC& DrawingDC() { return shown_; }

    // The frame being made, between Draw and Blit: only the thread making it uses it, without
    // the lock. Its viewport origin puts the plot's row 0 where the frame shows it.
    platform::gui::MemDC& FrameDC() { return frames_[static_cast<size_t>(1 - front_)].dc; }

    // Ends the frame begun by Draw: it becomes the one shown, and the GUI thread is asked to
    // show it. Without a frame begun, only asks for a repaint. The thread making the frame.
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
    // One of the two frames: a bitmap of the plot's width and at least its height, whose rows
    // top..top + H - 1 are what the screen shows.
    struct Frame {
        platform::gui::MemDC dc;
        int top = 0;
    };

    // Creates the child window "PlotWnd" at origin with size under parent, and both frames;
    // Created() then makes the class's other bitmaps.
    bool CreatePlot(platform::gui::Point origin, platform::gui::Size size, platform::gui::Wnd* parent,
                    PlotDisplay* display, int id);

    // New frames of w x rows (rows at least h), black, showing rows 0..h - 1; the plot's size
    // becomes w x h. Hold lock_, and make no frame meanwhile.
    void MakeFrames(int w, int h, int rows);
    // The back frame, and its index (only the thread making frames).
    Frame& BackFrame() { return frames_[static_cast<size_t>(1 - front_)]; }
    int BackIndex() const { return 1 - front_; }
    // Draw begins the back frame, which shows rows top..top + H - 1; Blit then swaps it in.
    void BeginFrame(int top);

    // Asks for a repaint from the front frame without erasing; any thread.
    void PostUpdate();

    // CPlotWnd2 ignores double-clicks and right presses while it has no data.
    virtual bool IgnoresClicks() { return false; }

    void OnPaint(platform::gui::MemDC& dc) override;
    // Shows the front frame itself, under the plot's lock, when it has the window's size.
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
    // The plot's size: changed under lock_ while no frame is being made, so that the thread
    // making frames reads it without the lock.
    int width_ = 0;
    int height_ = 0;
    PlotDisplay* display_ = nullptr;

private:
    void StartDragIfHeld(bool requireOwnCapture);
    // shown_ as a view of the front frame's shown rows (lock_ held).
    void ShowFront();
    // A view of a frame's shown rows, on its own pixels.
    platform::gui::MemDC ViewOf(const Frame& f) const;

    // The double-click timer's id: the plot's x origin in its display, 0 here.
    static constexpr int kClickTimerId = 0;

    std::array<Frame, 2> frames_;
    // Written by the thread making frames, under lock_ (Blit); read by it without the lock,
    // and by the GUI thread under it.
    int front_ = 0;
    bool frameBegun_ = false;  // the thread making frames
    // A view of the front frame's shown rows: no copy of its pixels. Guarded by lock_.
    platform::gui::MemDC shown_;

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
