/*
 * Implements Wnd on top of a QWidget host. Create or Attach gives each window a fresh handle in a
 * process-wide registry, and the host widget feeds its Qt events to HandleEvent, which turns them
 * into the virtual On* handlers. Paints go through OnPresent, whose default draws the surface that
 * PaintNow has just erased and painted. Calls posted from other threads look the handle up only
 * when they run, so a window destroyed in between is skipped. Destroy and the host's destructor
 * both end in Detached, which removes the registry entry, drops capture and forgets the timers.
 */
#include "platform/gui/wnd.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTimerEvent>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "platform/gui/gui_thread.h"
#include "platform/gui/wnd_host.h"

namespace platform::gui {
namespace {

// Live windows by handle; touched on the GUI thread only.
std::unordered_map<std::uint64_t, Wnd*>& Registry() {
    // Function-local static, so the map exists before any window registers, whatever the order of
    // static initialisation.
    static std::unordered_map<std::uint64_t, Wnd*> registry;
    return registry;
}
// Starts at 1 and only grows, so 0 stays the empty handle and no handle is reused for a later
// window, which keeps late posts from reaching a newcomer.
std::uint64_t g_nextHandle = 1;
// The window SetCapture last named, shared by all windows; Detached clears it when that window
// goes.
Wnd* g_capture = nullptr;

// Maps Qt's button and modifier state to kMk* bits; middle and extra buttons and Alt have no bit
// and are dropped.
unsigned FlagsOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
    unsigned f = 0;
    if (buttons & Qt::LeftButton) f |= kMkLButton;
    if (buttons & Qt::RightButton) f |= kMkRButton;
    if (mods & Qt::ShiftModifier) f |= kMkShift;
    if (mods & Qt::ControlModifier) f |= kMkControl;
    return f;
}

// Floors rather than truncates, so a position of -0.5 becomes -1, not 0, and sub-pixel points left
// of or above the origin stay outside the client area.
Point PointOf(const QPointF& p) { return {static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y()))}; }

}  // namespace

Wnd* WndHandle::Get() const {
    auto it = Registry().find(value_);
    return it == Registry().end() ? nullptr : it->second;
}

void WndHandle::Post(unsigned msg, WParam wp, LParam lp) const {
    // Copies the handle, not the window pointer, into the queued call: Get runs on the GUI thread
    // when the call runs and yields nullptr if the window went away meanwhile.
    const WndHandle self = *this;
    PostToGui([self, msg, wp, lp] {
        if (Wnd* w = self.Get()) w->SendMessage(msg, wp, lp);
    });
}

void WndHandle::PostCommand(int id, int code) const {
    const WndHandle self = *this;
    PostToGui([self, id, code] {
        if (Wnd* w = self.Get()) w->SendCommand(id, code);
    });
}

Wnd::Wnd() = default;

// Destroy does nothing when the widget is already gone, so a Wnd deleted after its widget needs
// nothing more.
Wnd::~Wnd() { Destroy(); }

bool Wnd::Create(Wnd* parent, const Rect& r, int id, std::string_view name, WndStyle style,
                 unsigned classFlags) {
    // Refuses a second Create on the same object, and a child whose parent has no widget to sit
    // in.
    if (widget_ || (style == WndStyle::kChild && (!parent || !parent->widget_))) return false;
    Qt::WindowFlags flags;
    switch (style) {
        // Empty flags make the widget a plain child of the parent's widget.
        case WndStyle::kChild: break;
        case WndStyle::kPopup: flags = Qt::Tool | Qt::FramelessWindowHint; break;
        case WndStyle::kFrameless: flags = Qt::Window | Qt::FramelessWindowHint; break;
        case WndStyle::kTopLevel: flags = Qt::Window; break;
    }
    // The host forwards the widget's events to this object's HandleEvent; as a Qt child it is
    // deleted along with the parent's widget.
    auto* w = new WndHost<QWidget>(this, parent ? parent->widget_ : nullptr, flags);
    // The surface covers the whole client area: nothing is cleared behind our back.
    w->setAttribute(Qt::WA_OpaquePaintEvent);
    w->setAttribute(Qt::WA_NoSystemBackground);
    w->setMouseTracking(true);  // moves arrive with no button held too
    w->setWindowTitle(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    // Read by HandleEvent to decide whether double-clicks stay double-clicks.
    classFlags_ = classFlags;
    // The surface starts at the requested size; PaintNow resizes it if the widget ends up a
    // different size.
    surface_.Create(r.Width(), r.Height());
    Attach(w, parent, id, true);
    // Each side is kept at least 1 pixel: r = (5, 5, 5, 9) gives a widget 1 wide and 4 high at (5,
    // 5).
    w->setGeometry(r.left, r.top, std::max(r.Width(), 1), std::max(r.Height(), 1));
    // Children appear with their parent; top-level windows are shown by their owner's code.
    if (style == WndStyle::kChild) w->show();
    return true;
}

void Wnd::Attach(QWidget* w, Wnd* parent, int id, bool paintsSurface) {
    widget_ = w;
    parent_ = parent;
    id_ = id;
    paintsSurface_ = paintsSurface;
    // The first paint after attaching always erases.
    erasePending_ = true;
    // Each Attach takes a fresh number, so a re-created window gets a new handle and posts to the
    // old one are dropped.
    handle_ = WndHandle(g_nextHandle++);
    Registry()[handle_.Value()] = this;
}

void Wnd::Destroy() {
    QWidget* w = widget_;
    if (!w) return;
    // Clearing the host's owner first keeps its destructor from calling Detached a second time and
    // stops further events reaching this object while the widget is deleted.
    if (auto* host = dynamic_cast<WndHostBase*>(w)) host->owner = nullptr;
    Detached();
    delete w;
}

void Wnd::Detached() {
    Registry().erase(handle_.Value());
    if (g_capture == this) g_capture = nullptr;
    // The widget's timers end with it, so the ids are only forgotten, not killed.
    timers_.clear();
    widget_ = nullptr;
}

void Wnd::Move(const Rect& r) {
    if (widget_) widget_->setGeometry(r.left, r.top, std::max(r.Width(), 1), std::max(r.Height(), 1));
}

Rect Wnd::WindowRect() const {
    if (!widget_) return {};
    // Screen position of the client origin; with the widget's size this gives the client area on
    // the screen, without any frame the window system adds.
    const QPoint tl = widget_->mapToGlobal(QPoint(0, 0));
    return {tl.x(), tl.y(), tl.x() + widget_->width(), tl.y() + widget_->height()};
}

Rect Wnd::ClientRect() const {
    return widget_ ? Rect{0, 0, widget_->width(), widget_->height()} : Rect{};
}

Point Wnd::ClientToScreen(Point p) const {
    if (!widget_) return p;
    const QPoint g = widget_->mapToGlobal(QPoint(p.x, p.y));
    return {g.x(), g.y()};
}

Point Wnd::ScreenToClient(Point p) const {
    if (!widget_) return p;
    const QPoint c = widget_->mapFromGlobal(QPoint(p.x, p.y));
    return {c.x(), c.y()};
}

void Wnd::Show(ShowCmd cmd) {
    if (!widget_) return;
    switch (cmd) {
        case ShowCmd::kHide: widget_->hide(); break;
        case ShowCmd::kShow:
            // Clears the flag kShowNoActivate may have left set, so this show activates.
            widget_->setAttribute(Qt::WA_ShowWithoutActivating, false);
            widget_->show();
            // Only top-level windows are raised; a child keeps its place among its siblings.
            if (widget_->isWindow()) widget_->raise();
            break;
        case ShowCmd::kShowNoActivate:
            widget_->setAttribute(Qt::WA_ShowWithoutActivating, true);
            widget_->show();
            break;
        case ShowCmd::kMinimize: widget_->showMinimized(); break;
        case ShowCmd::kMaximize: widget_->showMaximized(); break;
        case ShowCmd::kRestore: widget_->showNormal(); break;
    }
}

bool Wnd::Close() {
    if (!widget_) return false;
    QCloseEvent close;
    // Takes the same path as the window system's close button, so HandleEvent asks OnClose.
    QCoreApplication::sendEvent(widget_, &close);
    if (!close.isAccepted()) return false;
    // Rechecked because OnClose may have destroyed the window while the event was handled.
    if (widget_) widget_->hide();
    return true;
}

bool Wnd::IsVisible() const { return widget_ && widget_->isVisible(); }
bool Wnd::IsZoomed() const { return widget_ && widget_->isMaximized(); }
bool Wnd::IsIconic() const { return widget_ && widget_->isMinimized(); }
void Wnd::Enable(bool enable) {
    if (widget_) widget_->setEnabled(enable);
}
bool Wnd::IsEnabled() const { return widget_ && widget_->isEnabled(); }

void Wnd::SetTitle(std::string_view title) {
    if (widget_) widget_->setWindowTitle(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
}

std::string Wnd::Title() const { return widget_ ? widget_->windowTitle().toStdString() : std::string(); }

void Wnd::SetCursor(Cursor cursor) {
    if (!widget_) return;
    switch (cursor) {
        case Cursor::kArrow: widget_->setCursor(Qt::ArrowCursor); break;
        case Cursor::kCross: widget_->setCursor(Qt::CrossCursor); break;
        case Cursor::kSizeWE: widget_->setCursor(Qt::SizeHorCursor); break;
        case Cursor::kWait: widget_->setCursor(Qt::WaitCursor); break;
    }
}

void Wnd::Invalidate(bool erase) {
    if (!widget_) return;
    // Erase requests add up until a paint clears them: Invalidate(true) then Invalidate(false)
    // still erases once.
    erasePending_ = erasePending_ || erase;
    widget_->update();
}

void Wnd::UpdateNow() {
    // repaint paints before returning; a hidden window is left alone, and showing it sets an erase
    // for its next paint.
    if (widget_ && widget_->isVisible()) widget_->repaint();
}

const MemDC& Wnd::PaintNow() {
    // A widget resized since the last paint gets a surface of its new size; the erase set below
    // lets OnEraseBkgnd fill the parts the old surface did not cover.
    if (widget_ && (surface_.Width() != widget_->width() || surface_.Height() != widget_->height())) {
        // Keep what the window showed where the old and new areas overlap.
        MemDC old(surface_.Image());
        surface_.Create(widget_->width(), widget_->height());
        surface_.BitBlt(0, 0, old.Width(), old.Height(), old, 0, 0);
        erasePending_ = true;
    }
    if (erasePending_) {
        erasePending_ = false;
        // The result is not looked at: a window that does not erase keeps whatever pixels the
        // surface holds.
        OnEraseBkgnd(surface_);
    }
    OnPaint(surface_);
    return surface_;
}

void Wnd::SetCapture() {
    // Only one window holds the grab: the previous holder lets go unless it is this window or is
    // hidden.
    if (g_capture && g_capture != this && g_capture->widget_ && g_capture->widget_->isVisible())
        g_capture->widget_->releaseMouse();
    g_capture = this;
    // A hidden window is still recorded as the capture but takes no mouse grab.
    if (widget_ && widget_->isVisible()) widget_->grabMouse();
}

void Wnd::ReleaseCapture() {
    if (g_capture && g_capture->widget_ && g_capture->widget_->isVisible()) g_capture->widget_->releaseMouse();
    g_capture = nullptr;
}

Wnd* Wnd::GetCapture() { return g_capture; }

void Wnd::SetFocus() {
    if (widget_) widget_->setFocus(Qt::OtherFocusReason);
}

bool Wnd::HasFocus() const { return widget_ && widget_->hasFocus(); }

Wnd* Wnd::GetFocus() {
    // Maps Qt's focus widget back to its Wnd; a focused widget that is not one of ours gives
    // nullptr.
    QWidget* w = QApplication::focusWidget();
    return w ? OwnerOf(w) : nullptr;
}

Wnd* Wnd::ChildById(int id) const {
    if (!widget_) return nullptr;
    // Direct children only, in Qt's child order; the first match wins when ids repeat.
    for (QObject* o : widget_->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        Wnd* child = w ? OwnerOf(w) : nullptr;
        if (child && child->id_ == id) return child;
    }
    return nullptr;
}

Wnd* Wnd::ChildFromPoint(Point client) const {
    if (!widget_) return nullptr;
    const QObjectList& kids = widget_->children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {  // last is on top
        auto* w = qobject_cast<QWidget*>(*it);
        // Top-level children such as pop-ups, hidden children and those whose geometry misses the
        // point are passed over; geometry is in this widget's client coordinates, like client.
        if (!w || w->isWindow() || !w->isVisible() || !w->geometry().contains(client.x, client.y)) continue;
        if (Wnd* child = OwnerOf(w)) return child;
    }
    return nullptr;
}

Wnd* Wnd::FromPoint(Point screen) {
    QWidget* w = QApplication::widgetAt(screen.x, screen.y);
    while (w && !OwnerOf(w)) w = w->parentWidget();
    return w ? OwnerOf(w) : nullptr;
}

void Wnd::StartSystemMove() {
    // Goes through the top-level window holding this widget, so a child can start a move of its
    // whole window.
    if (widget_ && widget_->window()->windowHandle()) widget_->window()->windowHandle()->startSystemMove();
}

void Wnd::StartSystemResize(unsigned edges) {
    if (!widget_ || !widget_->window()->windowHandle()) return;
    Qt::Edges e;
    // Edge bits map one to one, so kEdgeLeft | kEdgeTop resizes from the top-left corner.
    if (edges & kEdgeLeft) e |= Qt::LeftEdge;
    if (edges & kEdgeTop) e |= Qt::TopEdge;
    if (edges & kEdgeRight) e |= Qt::RightEdge;
    if (edges & kEdgeBottom) e |= Qt::BottomEdge;
    widget_->window()->windowHandle()->startSystemResize(e);
}

bool Wnd::SendCommand(int id, int code) { return OnCommand(id, code); }

void Wnd::NotifyParent(int code) {
    // Calls the parent's OnCommand directly, so the parent sees (this id, code) before this
    // returns.
    if (parent_) parent_->OnCommand(id_, code);
}

LResult Wnd::SendMessage(unsigned msg, WParam wp, LParam lp) { return OnMessage(msg, wp, lp); }

void Wnd::SetTimer(int id, int periodMs) {
    if (!widget_) return;
    auto it = timers_.find(id);
    // A running id's Qt timer is killed first, so one id never has two Qt timers behind it.
    if (it != timers_.end()) widget_->killTimer(it->second.qtId);
    // Qt gets at least 1 ms while the period as given is stored: SetTimer(7, 0) runs every
    // millisecond and TimerPeriodMs(7) returns 0.
    const int qtId = widget_->startTimer(std::max(periodMs, 1));
    timers_[id] = Timer{qtId, periodMs};
}

bool Wnd::KillTimer(int id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return false;
    // Without a widget the entry is still removed and true returned.
    if (widget_) widget_->killTimer(it->second.qtId);
    timers_.erase(it);
    return true;
}

std::optional<int> Wnd::TimerPeriodMs(int id) const {
    auto it = timers_.find(id);
    if (it == timers_.end()) return std::nullopt;
    return it->second.periodMs;
}

// Accumulates wheel deltas to whole notches: touchpads send many small deltas, and each
// notch tunes a step. A turn in the other direction starts afresh.
void Wnd::DeliverWheel(unsigned flags, int delta, Point screen) {
    if ((wheelAccumulated_ > 0 && delta < 0) || (wheelAccumulated_ < 0 && delta > 0)) wheelAccumulated_ = 0;
    wheelAccumulated_ += delta;
    // The handle, not this, is checked after each notch, since a handler may delete this window.
    const WndHandle self = handle_;
    // With 60 held and a delta of 90, the sum 150 yields one notch of 120 and keeps 30; a single
    // delta of 360 yields three calls.
    while (wheelAccumulated_ >= kWheelDelta || wheelAccumulated_ <= -kWheelDelta) {
        const int step = wheelAccumulated_ > 0 ? kWheelDelta : -kWheelDelta;
        wheelAccumulated_ -= step;
        // Each notch goes up the parent chain until a handler returns true; when none does, the
        // notch is dropped.
        for (Wnd* w = this; w; w = w->parent_)
            if (w->OnMouseWheel(flags, step, screen)) break;
        if (!self.Get()) return;  // a handler destroyed this window
    }
}

bool Wnd::HandleEvent(QEvent* e) {
    switch (e->type()) {
        case QEvent::Paint: {
            // Windows attached without their own surface leave painting to their widget's own
            // paint code.
            if (!paintsSurface_) return false;
            OnPresent([this](const MemDC& frame) {
                QPainter p(widget_);
                p.drawImage(0, 0, frame.Image());
            });
            return true;
        }
        case QEvent::Resize: {
            const QSize s = static_cast<QResizeEvent*>(e)->size();
            // Resize and Show force the next paint to erase; returning false lets Qt carry on with
            // its own handling of these events.
            erasePending_ = true;
            OnSize(widget_->isMaximized() ? kSizeMaximized : kSizeRestored, s.width(), s.height());
            return false;
        }
        case QEvent::WindowStateChange:
            // Only the change to minimised reports a size here; maximise and restore arrive with
            // their Resize events.
            if (widget_->isMinimized()) OnSize(kSizeMinimized, widget_->width(), widget_->height());
            return false;
        case QEvent::Show:
            erasePending_ = true;
            // Spontaneous shows and hides come from the window system, such as restoring from
            // minimised, and are not reported to OnShowWindow.
            if (!e->spontaneous()) OnShowWindow(true);
            return false;
        case QEvent::Hide:
            if (!e->spontaneous()) OnShowWindow(false);
            return false;
        case QEvent::FocusIn: OnSetFocus(); return false;
        case QEvent::FocusOut: OnKillFocus(); return false;
        case QEvent::Close:
            if (!OnClose()) {
                // Ignoring the event keeps the window open; returning true keeps Qt from acting on
                // it further.
                e->ignore();
                return true;
            }
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove: {
            if (!widget_->isEnabled()) return false;  // disabled windows get no mouse input
            auto* me = static_cast<QMouseEvent*>(e);
            const unsigned flags = FlagsOf(me->buttons(), me->modifiers());
            const Point p = PointOf(me->position());
            // left and right name the button that changed, while flags give the buttons Qt reports
            // as held.
            const bool left = me->button() == Qt::LeftButton;
            const bool right = me->button() == Qt::RightButton;
            QEvent::Type t = e->type();
            // Double-clicks become presses for windows created without kWndDblClks, and right
            // double-clicks always do, so there is no right double-click handler.
            if (t == QEvent::MouseButtonDblClick && !(classFlags_ & kWndDblClks)) t = QEvent::MouseButtonPress;
            if (t == QEvent::MouseButtonDblClick && right) t = QEvent::MouseButtonPress;
            if (t == QEvent::MouseMove) OnMouseMove(flags, p);
            else if (t == QEvent::MouseButtonPress && left) OnLButtonDown(flags, p);
            else if (t == QEvent::MouseButtonPress && right) OnRButtonDown(flags, p);
            else if (t == QEvent::MouseButtonRelease && left) OnLButtonUp(flags, p);
            else if (t == QEvent::MouseButtonRelease && right) OnRButtonUp(flags, p);
            else if (t == QEvent::MouseButtonDblClick && left) OnLButtonDblClk(flags, p);
            // Mouse events are consumed even when no handler matches, such as middle-button
            // presses.
            return true;
        }
        case QEvent::Wheel: {
            if (!widget_->isEnabled()) return false;
            auto* we = static_cast<QWheelEvent*>(e);
            // Only vertical scrolling counts; a purely horizontal event has delta 0 and is
            // consumed without a call.
            const int delta = we->angleDelta().y();
            if (delta != 0)
                DeliverWheel(FlagsOf(we->buttons(), we->modifiers()), delta, PointOf(we->globalPosition()));
            return true;
        }
        case QEvent::Timer: {
            const int qtId = static_cast<QTimerEvent*>(e)->timerId();
            // Qt timer ids are mapped back to our ids by a linear search; an id not found is left
            // to Qt.
            for (const auto& [id, t] : timers_) {
                if (t.qtId == qtId) {
                    OnTimer(id);
                    return true;
                }
            }
            return false;
        }
        default: return false;
    }
}

}  // namespace platform::gui
