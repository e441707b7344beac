#pragma once
// ButtonWnd: an owner-drawn push button. A left press takes the focus and the mouse and shows
// the pressed face; releasing over the button sends (id, kBnClicked) to the parent, releasing
// elsewhere sends nothing. A double-click counts as a second press, so quick clicks are all
// counted. Derived classes draw the faces in DrawItem and may refuse presses (OnPress).

#include "platform/gui/wnd.h"

namespace platform::gui {

class ButtonWnd : public Wnd {
public:
    // A visible child button at r (parent's client coordinates).
    bool CreateButton(Wnd* parent, const Rect& r, int id, std::string_view text);
    bool IsPressed() const { return pressed_; }

protected:
    virtual void DrawItem(MemDC& dc, bool pressed) = 0;
    // Called for each press before the button reacts; false ignores the press.
    virtual bool OnPress() { return true; }

    void OnPaint(MemDC& dc) override { DrawItem(dc, pressed_); }
    void OnLButtonDown(unsigned flags, Point p) override;
    void OnLButtonDblClk(unsigned flags, Point p) override { OnLButtonDown(flags, p); }
    void OnMouseMove(unsigned flags, Point p) override;
    void OnLButtonUp(unsigned flags, Point p) override;

private:
    void SetPressed(bool pressed);
    bool tracking_ = false;
    bool pressed_ = false;
};

}  // namespace platform::gui
