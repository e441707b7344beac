#include "ui/plot/plot_base.h"

#include <QImage>

#include <algorithm>
#include <utility>

#include "platform/gui/gui_system.h"

using namespace platform::gui;

namespace {
// Posted to the plot by Blit and the setters: repaint from the front frame.
constexpr unsigned kMsgFrameReady = kWmUser + 0x70;
}  // namespace

bool PlotWndBase::CreatePlot(Point origin, Size size, Wnd* parent, PlotDisplay* display, int id) {
    if (size.cx < 1 || size.cy < 1) return false;
    display_ = display;
    if (!Create(parent, {origin.x, origin.y, origin.x + size.cx, origin.y + size.cy}, id, "PlotWnd",
                WndStyle::kChild, kWndDblClks))
        return false;
    SetCursor(Cursor::kCross);
    std::lock_guard hold(lock_);
    plotHandle_ = Handle();
    MakeFrames(size.cx, size.cy, size.cy);
    return true;
}

void PlotWndBase::MakeFrames(int w, int h, int rows) {
    width_ = w;
    height_ = h;
    for (Frame& f : frames_) {
        f.dc.Create(w, std::max(rows, h));
        f.top = 0;
    }
    front_ = 0;
    frameBegun_ = false;
    ShowFront();
}

void PlotWndBase::ShowFront() { shown_ = ViewOf(frames_[static_cast<size_t>(front_)]); }

MemDC PlotWndBase::ViewOf(const Frame& f) const {
    const QImage& image = f.dc.Image();
    const int top = std::clamp(f.top, 0, std::max(image.height() - height_, 0));
    // The rows shown, on the frame's own pixels: read-only, so a write through the view would
    // copy them rather than touch the frame.
    return MemDC(QImage(image.constScanLine(top), width_, std::min(height_, image.height()), image.bytesPerLine(),
                        image.format()));
}

void PlotWndBase::BeginFrame(int top) {
    BackFrame().top = top;
    frameBegun_ = true;
}

void PlotWndBase::Blit() {
    WndHandle h;
    // The view of the finished frame is made before the lock is taken and the one it replaces
    // goes after it is let go: under the lock only the swap.
    MemDC view;
    if (frameBegun_) view = ViewOf(BackFrame());
    {
        std::lock_guard hold(lock_);
        if (frameBegun_) {
            frameBegun_ = false;
            front_ = 1 - front_;
            std::swap(shown_, view);
            ++framesFinished_;
        }
        h = plotHandle_;
    }
    // One update in flight is enough: the paint shows whatever frame is in front by then.
    if (h && !updatePosted_.exchange(true)) h.Post(kMsgFrameReady);
}

void PlotWndBase::PostUpdate() {
    WndHandle h;
    {
        std::lock_guard hold(lock_);
        h = plotHandle_;
    }
    if (h && !updatePosted_.exchange(true)) h.Post(kMsgFrameReady);
}

LResult PlotWndBase::OnMessage(unsigned msg, WParam wp, LParam lp) {
    if (msg == kMsgFrameReady) {
        updatePosted_ = false;
        Invalidate(false);
        return 0;
    }
    return Wnd::OnMessage(msg, wp, lp);
}

void PlotWndBase::OnPaint(MemDC& dc) {
    {
        std::lock_guard hold(lock_);
        dc.BitBlt(0, 0, shown_.Width(), shown_.Height(), shown_, 0, 0);
    }
    ++framesPainted_;
    if (display_) display_->SetPlotPainted(1);
}

void PlotWndBase::OnPresent(const std::function<void(const MemDC&)>& show) {
    {
        std::unique_lock hold(lock_);
        const Rect client = ClientRect();
        if (shown_.Width() != client.Width() || shown_.Height() != client.Height()) {
            // Between a resize of the window and that of the frames: the surface keeps what
            // the frame does not cover.
            hold.unlock();
            Wnd::OnPresent(show);
            return;
        }
        show(shown_);
    }
    ++framesPainted_;
    if (display_) display_->SetPlotPainted(1);
}

Point PlotWndBase::PointerPos() {
    std::lock_guard hold(lock_);
    return pointer_;
}

void PlotWndBase::SetPointerPos(Point p) {
    std::lock_guard hold(lock_);
    pointer_ = p;
}

Size PlotWndBase::PlotSize() {
    std::lock_guard hold(lock_);
    return {width_, height_};
}

// Mouse protocol. A press starts a one-shot timer of the double-click interval. A drag starts
// when the timer finds the button still held (our capture) or at once when the pointer moves;
// a quick click reports nothing, and a double-click reports only itself.

void PlotWndBase::OnLButtonDown(unsigned flags, Point p) {
    SetCapture();
    clickPending_ = true;
    doubleClickSeen_ = false;
    pressFlags_ = flags;
    pressPos_ = p;
    SetTimer(kClickTimerId, DoubleClickTimeMs());
}

void PlotWndBase::OnTimer(int id) {
    if (id != kClickTimerId) return;
    KillTimer(kClickTimerId);
    clickPending_ = false;
    doubleClickSeen_ = false;
    StartDragIfHeld(false);
}

void PlotWndBase::StartDragIfHeld(bool requireOwnCapture) {
    Wnd* capture = GetCapture();
    if (!capture || (requireOwnCapture && capture != this)) return;
    if (display_) display_->OnPlotDragStart(pressFlags_, pressPos_.x, pressPos_.y);
}

void PlotWndBase::OnMouseMove(unsigned flags, Point p) {
    // The skinned buttons shorten the double-click interval while they hold the focus; the
    // plot takes the focus on entry and restores the default.
    if (!HasFocus()) {
        SetFocus();
        SetDoubleClickTimeMs(0);
    }
    if (clickPending_) {
        KillTimer(kClickTimerId);
        clickPending_ = false;
        doubleClickSeen_ = false;
        StartDragIfHeld(true);
    }
    if (display_) display_->OnPlotMouseMove(flags, p.x, p.y);
    SetPointerPos(p);
}

void PlotWndBase::OnLButtonUp(unsigned flags, Point p) {
    ReleaseCapture();
    if (!clickPending_ && !doubleClickSeen_ && display_) display_->OnPlotLButtonUp(flags, p.x, p.y);
}

void PlotWndBase::OnLButtonDblClk(unsigned flags, Point p) {
    KillTimer(kClickTimerId);
    clickPending_ = false;
    doubleClickSeen_ = true;
    if (!IgnoresClicks() && display_) display_->OnPlotDoubleClick(flags, p.x, p.y);
}

void PlotWndBase::OnRButtonDown(unsigned flags, Point p) {
    SetCapture();
    if (!IgnoresClicks() && display_) display_->OnPlotRButtonDown(flags, p.x, p.y);
}

void PlotWndBase::OnRButtonUp(unsigned flags, Point p) {
    ReleaseCapture();
    if (display_) display_->OnPlotRButtonUp(flags, p.x, p.y);
}
