#pragma once
// Clicks that reach a window as the window system delivers a person's: to the top-level
// window at a point, which finds the control there and gives it the keyboard focus by its
// focus policy (a push button takes it, a text field's selection goes when it loses it).
// The test bench's own clicks go to a control directly and move no focus.

#include <QPoint>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include "platform/gui/testbench/gui_bench.h"

namespace ui::mainwnd::testing {

// A left click at the middle of control, or at a point of it. Its window is made the active
// one first, as a person's first click on it would.
inline void ClickAsAPerson(QWidget* control, QPoint at = QPoint(-1, -1)) {
    QWidget* top = control->window();
    platform::gui::bench::Activate(top);
    if (at.x() < 0) at = control->rect().center();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, control->mapTo(top, at));
    platform::gui::bench::Pump();
}

}  // namespace ui::mainwnd::testing
