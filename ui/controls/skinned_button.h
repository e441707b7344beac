#pragma once
// What the skinned button classes share: the creation position and size taken from the
// skin, face copying, moves relative to the creation position, the halved caption colour of
// disabled buttons, and the face-selection rules, kept as plain functions so that each rule
// reads as its own truth table.

#include <string_view>

#include "platform/gui/button_wnd.h"
#include "platform/gui/colorref.h"
#include "platform/gui/mem_dc.h"

namespace ui::controls {

using platform::gui::ColorRef;
using platform::gui::MemDC;
using platform::gui::Wnd;

// Push-button faces (U, D, G) and check-button faces (UU, UC, DU, DC).
enum class PushFace { kU, kD, kG };
enum class CheckFace { kUU, kUC, kDU, kDC };

// C3SButton: the press shows D only when the down flag is set; disabled shows G unpressed.
PushFace Select3SFace(bool pressed, bool enabled, bool down);
// CChkButton: press state by the first letter, check state by the second.
CheckFace SelectCheckFace(bool pressed, bool checked);
// CIconButton: disabled shows G, or U when the skin has no G face.
PushFace SelectIconFace(bool pressed, bool enabled, bool hasGrey);

// Each of red, green and blue halved (shifted right by one bit).
ColorRef HalvedColour(ColorRef c);

class SkinnedButton : public platform::gui::ButtonWnd {
public:
    int X() const { return x_; }
    int Y() const { return y_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

protected:
    // An owner-drawn visible child at (x, y) at the size of sizeFrom.
    bool CreateAt(Wnd* parent, int x, int y, const MemDC& sizeFrom, int id, std::string_view text);
    // Copies face to (0, 0); a face the skin lacks draws nothing.
    static void Blit(MemDC& dc, const MemDC& face);
    // Moves to the creation position plus (dx, dy) at the button's own size, repainting.
    void MoveFromOrigin(int dx, int dy);

    int x_ = 0;
    int y_ = 0;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace ui::controls
