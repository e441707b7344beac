/*
 * Implements the desktop services over the toolkit's style hints and primary screen. InitGuiLayer
 * and SetDoubleClickTimeMs each record the platform's double-click interval the first time either
 * runs, before any change, so that a later request for 0 can restore it.
 */
#include "platform/gui/gui_system.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QStyleHints>

#include <optional>

#include "platform/gui/gui_font.h"
#include "platform/gui/gui_thread.h"

namespace platform::gui {
namespace {

std::optional<int> g_defaultDoubleClickMs;

}  // namespace

void InitGuiLayer() {
    RegisterGuiFonts();
    PostToGui([] {});  // creates the queue's receiver on this (the GUI) thread
    DrainGuiQueue();
    if (!g_defaultDoubleClickMs) g_defaultDoubleClickMs = QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

void SetDoubleClickTimeMs(int ms) {
    QStyleHints* hints = QGuiApplication::styleHints();
    // Recorded here too, in case this runs before InitGuiLayer.
    if (!g_defaultDoubleClickMs) g_defaultDoubleClickMs = hints->mouseDoubleClickInterval();
    // Zero or a negative ms restores the recorded default.
    hints->setMouseDoubleClickInterval(ms > 0 ? ms : *g_defaultDoubleClickMs);
}

int DoubleClickTimeMs() { return QGuiApplication::styleHints()->mouseDoubleClickInterval(); }

Rect WorkArea() {
    const QScreen* s = QGuiApplication::primaryScreen();
    // No primary screen yields an empty Rect.
    if (!s) return {};
    const QRect r = s->availableGeometry();
    // Right and bottom are one past the last pixel: left 0 and width 1920 give right 1920.
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void BeginWaitCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
void EndWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
void Beep() { QApplication::beep(); }

}  // namespace platform::gui
