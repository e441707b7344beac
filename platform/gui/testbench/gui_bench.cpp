/*
 * Synthesises input for GUI tests by building toolkit events and sending them synchronously, so
 * the handlers have run by the time each call returns. Mouse calls on a Wnd go through Route,
 * which redirects them to the window that holds the capture. Pump and PumpUntil run the event loop
 * and the GUI thread's queue of posts, so that work posted along the way gets done between the
 * steps of a test.
 */
#include "platform/gui/testbench/gui_bench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QTimerEvent>
#include <QWheelEvent>
#include <QWidget>

#include "platform/gui/gui_thread.h"
#include "platform/gui/wnd_host.h"

namespace platform::gui::bench {
namespace {

Qt::MouseButton QtButton(Button b) { return b == Button::kLeft ? Qt::LeftButton : Qt::RightButton; }

// Only shift and control become modifiers; the button flags in the same word are read by Buttons.
Qt::KeyboardModifiers Mods(unsigned flags) {
    Qt::KeyboardModifiers m;
    if (flags & kMkShift) m |= Qt::ShiftModifier;
    if (flags & kMkControl) m |= Qt::ControlModifier;
    return m;
}

Qt::MouseButtons Buttons(unsigned flags) {
    Qt::MouseButtons b;
    if (flags & kMkLButton) b |= Qt::LeftButton;
    if (flags & kMkRButton) b |= Qt::RightButton;
    return b;
}

void SendMouse(QWidget* target, QEvent::Type type, Point p, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
    const QPointF local(p.x, p.y);
    const QPointF global = target->mapToGlobal(local);
    QMouseEvent ev(type, local, global, button, buttons, mods);
    QCoreApplication::sendEvent(target, &ev);
}

// The window that receives input aimed at w's point p, and the point in its coordinates.
QWidget* Route(Wnd& w, Point& p) {
    // Input stays at w's own point when there is no capture, when w holds the capture, or when the
    // capturing window has no widget. Otherwise p goes client to screen in w and screen to client
    // in the capturer: if w sits at screen (100,50) and the capturer at (0,0), point (10,10)
    // becomes (110,60).
    Wnd* cap = Wnd::GetCapture();
    if (!cap || cap == &w || !cap->Widget()) return w.Widget();
    p = cap->ScreenToClient(w.ClientToScreen(p));
    return cap->Widget();
}

unsigned ButtonFlag(Button b) { return b == Button::kLeft ? kMkLButton : kMkRButton; }

}  // namespace

void Press(Wnd& w, Button b, Point p, unsigned keyFlags) {
    QWidget* t = Route(w, p);
    SendMouse(t, QEvent::MouseButtonPress, p, QtButton(b), Buttons(keyFlags | ButtonFlag(b)), Mods(keyFlags));
}

void Release(Wnd& w, Button b, Point p, unsigned keyFlags) {
    QWidget* t = Route(w, p);
    // After a release, the held-buttons state leaves out the released button, while Press includes
    // it. Releasing left with kMkRButton in keyFlags therefore reports right alone.
    SendMouse(t, QEvent::MouseButtonRelease, p, QtButton(b), Buttons(keyFlags & ~ButtonFlag(b)), Mods(keyFlags));
}

void DoubleClick(Wnd& w, Button b, Point p, unsigned keyFlags) {
    QWidget* t = Route(w, p);
    SendMouse(t, QEvent::MouseButtonDblClick, p, QtButton(b), Buttons(keyFlags | ButtonFlag(b)), Mods(keyFlags));
}

void Click(Wnd& w, Button b, Point p, unsigned keyFlags) {
    Press(w, b, p, keyFlags);
    Release(w, b, p, keyFlags);
}

void Move(Wnd& w, Point p, unsigned flags) {
    QWidget* t = Route(w, p);
    SendMouse(t, QEvent::MouseMove, p, Qt::NoButton, Buttons(flags), Mods(flags));
}

void Wheel(Wnd& w, int delta, Point p, unsigned flags) {
    QWidget* t = w.Widget();
    const QPointF local(p.x, p.y);
    QWheelEvent ev(local, t->mapToGlobal(local), QPoint(), QPoint(0, delta), Buttons(flags), Mods(flags),
                   Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(t, &ev);
}

void ClickWidget(QWidget* target, Point p) {
    SendMouse(target, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, {});
    SendMouse(target, QEvent::MouseButtonRelease, p, Qt::LeftButton, {}, {});
}

// Sends press, release, double-click and release, the order the toolkit produces for a real double
// click.
void DoubleClickWidget(QWidget* target, Point p) {
    ClickWidget(target, p);
    SendMouse(target, QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton, {});
    SendMouse(target, QEvent::MouseButtonRelease, p, Qt::LeftButton, {}, {});
}

void TypeText(QWidget* target, std::string_view text) {
    for (char c : text) {
        const QString s(QChar(static_cast<ushort>(static_cast<unsigned char>(c))));
        // Lowercase letters map to Key_A..Key_Z; any other character uses its uppercase code as
        // the key. Each byte is sent as one character.
        const int key = (c >= 'a' && c <= 'z') ? Qt::Key_A + (c - 'a') : QChar(c).toUpper().unicode();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, s);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, s);
        QCoreApplication::sendEvent(target, &press);
        QCoreApplication::sendEvent(target, &release);
    }
}

bool FireTimer(Wnd& w, int id) {
    // A Qt id of zero means the timer is not running.
    const int qtId = WndAccess::QtTimerId(w, id);
    if (qtId == 0 || !w.Widget()) return false;
    QTimerEvent ev(qtId);
    QCoreApplication::sendEvent(w.Widget(), &ev);
    return true;
}

void Activate(QWidget* w) {
    QWidget* top = w->window();
    if (!top->isVisible()) top->show();
    top->activateWindow();
    QApplication::setActiveWindow(top);
    Pump();
}

void Activate(Wnd& w) { Activate(w.Widget()); }

bool PumpUntil(const std::function<bool()>& pred, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    QTimer tick;  // bounds each wait, so the deadline is seen when nothing else happens
    tick.start(20);
    while (!pred()) {
        // On timeout, pred is checked once more, so a condition met during the last batch of
        // events still counts.
        if (t.elapsed() > timeoutMs) return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void Pump() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    DrainGuiQueue();
}

}  // namespace platform::gui::bench
