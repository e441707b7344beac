/*
 * Holds the face-selection rules and the position and size bookkeeping shared by the skinned
 * buttons. CreateAt records where the button was made and takes its size from a face, so
 * MoveFromOrigin can later place it relative to that spot at the same size.
 */
#include "ui/controls/skinned_button.h"

namespace ui::controls {

using platform::gui::Rect;
using platform::gui::Rgb;

PushFace Select3SFace(bool pressed, bool enabled, bool down) {
    // A pressed button follows the down flag even when disabled; only an unpressed disabled one
    // shows G.
    if (pressed) return down ? PushFace::kD : PushFace::kU;
    if (!enabled) return PushFace::kG;
    return down ? PushFace::kD : PushFace::kU;
}

CheckFace SelectCheckFace(bool pressed, bool checked) {
    if (pressed) return checked ? CheckFace::kDC : CheckFace::kDU;
    return checked ? CheckFace::kUC : CheckFace::kUU;
}

PushFace SelectIconFace(bool pressed, bool enabled, bool hasGrey) {
    if (enabled) return pressed ? PushFace::kD : PushFace::kU;
    // Without a G face, a disabled button shows U whether pressed or not.
    return hasGrey ? PushFace::kG : PushFace::kU;
}

ColorRef HalvedColour(ColorRef c) {
    // Example: (200, 101, 51) becomes (100, 50, 25).
    return Rgb(platform::gui::RedOf(c) >> 1, platform::gui::GreenOf(c) >> 1,
               platform::gui::BlueOf(c) >> 1);
}

bool SkinnedButton::CreateAt(Wnd* parent, int x, int y, const MemDC& sizeFrom, int id,
                             std::string_view text) {
    x_ = x;
    y_ = y;
    width_ = sizeFrom.Width();
    height_ = sizeFrom.Height();
    return CreateButton(parent, Rect{x, y, x + width_, y + height_}, id, text);
}

void SkinnedButton::Blit(MemDC& dc, const MemDC& face) {
    // A zero width marks a face the skin does not have.
    if (face.Width() == 0) return;
    dc.BitBlt(0, 0, face.Width(), face.Height(), face, 0, 0);
}

void SkinnedButton::MoveFromOrigin(int dx, int dy) {
    Move(Rect{x_ + dx, y_ + dy, x_ + dx + width_, y_ + dy + height_});
    Invalidate(false);
}

}  // namespace ui::controls
