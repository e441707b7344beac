/*
 * Runs the press cycle of the push button: a press captures the mouse and starts tracking, moves
 * show the pressed face only while the pointer is inside, and the release ends the capture and
 * clicks only when it comes inside.
 */
#include "platform/gui/button_wnd.h"

#include <QWidget>

namespace platform::gui {

bool ButtonWnd::CreateButton(Wnd* parent, const Rect& r, int id, std::string_view text) {
    if (!Create(parent, r, id, text, WndStyle::kChild, kWndDblClks)) return false;
    Widget()->setFocusPolicy(Qt::ClickFocus);
    return true;
}

void ButtonWnd::SetPressed(bool pressed) {
    // Repaints only on a change, so moves inside the button do not repaint again.
    if (pressed == pressed_) return;
    pressed_ = pressed;
    Invalidate(false);
}

void ButtonWnd::OnLButtonDown(unsigned, Point) {
    if (!OnPress()) return;
    SetFocus();
    SetCapture();
    tracking_ = true;
    SetPressed(true);
}

void ButtonWnd::OnMouseMove(unsigned, Point p) {
    if (tracking_) SetPressed(ClientRect().Contains(p));
}

void ButtonWnd::OnLButtonUp(unsigned, Point p) {
    if (!tracking_) return;
    tracking_ = false;
    if (GetCapture() == this) ReleaseCapture();
    const bool inside = ClientRect().Contains(p);
    SetPressed(false);
    if (inside) NotifyParent(kBnClicked);  // last: the parent may destroy this button
}

}  // namespace platform::gui
