#pragma once
// CColorPicker: the modeless "User Palette" dialog, the editor of palette 11. Its client area
// is a hue-by-brightness field (user_palette.h) with two draggable points; the user palette is
// sampled along the line from the first point to the second. The points live in the settings
// record (PalUserX1, PalUserY1, PalUserX2, PalUserY2, client pixels), so the palette is rebuilt
// from them whenever the picker is opened. Closing only hides it.
//
// The waterfall may draw with the user palette on the spectrum worker while a drag recomputes
// it: each new palette is computed into the palette set's second table and exchanged under the
// main plot's lock, then the owner is told.

#include <cstdint>
#include <mutex>

#include "platform/gui/dialog.h"
#include "platform/gui/mem_dc.h"
#include "ui/palette/palette_owner.h"
#include "ui/palette/waterfall_palettes.h"

class CStatus;

namespace ui::palette {

class CColorPicker : public platform::gui::Dialog {
public:
    static constexpr int kTemplateId = 235;
    static constexpr int kField = 2350;      // the painted client area
    static constexpr int kGrabDistance = 9;  // pixels, as |dx| + |dy|
    static constexpr int kBoxSize = 9;       // the boxes around the points
    // The client size: 48 columns a hue segment, the pure hues on row 75. The size is chosen
    // for the stored default points (162, 144) -> (150, 0): the first lies six rows above the
    // black bottom edge and the second on the white top edge, both in the sky-blue columns, so
    // the default palette runs from near black through blue to white, as a waterfall's should:
    // noise dark and textured, carriers bright.
    static constexpr int kFieldWidth = 288;
    static constexpr int kFieldHeight = 150;

    enum class Grab { kNone, kFirst, kSecond };

    CColorPicker(WaterfallPalettes& palettes, PaletteOwner& owner);

    // The lock under which the user palette is exchanged: the main plot's, once the main
    // display exists. Without one the exchange is unguarded.
    void SetPaletteLock(std::recursive_mutex* lock) { lock_ = lock; }

    // Creates the dialog hidden, takes the two points from the settings and computes the user
    // palette. Returns 1, or 0 when the dialog cannot be made.
    int Open(platform::gui::Wnd* parent, CStatus* settings);

    platform::gui::Point First() const { return p1_; }
    platform::gui::Point Second() const { return p2_; }
    Grab Grabbed() const { return grab_; }
    // The client rectangle the last move invalidated: both points, widened on each side by
    // 5 pixels plus the movement since the last move.
    platform::gui::Rect LastInvalidRect() const { return invalid_; }

protected:
    void OnCancel() override { HideDialog(); }
    void OnSize(int type, int cx, int cy) override;
    void OnPaintArea(int id, platform::gui::MemDC& dc) override;
    void OnAreaLButtonDown(int id, unsigned flags, platform::gui::Point p) override;
    void OnAreaLButtonUp(int id, unsigned flags, platform::gui::Point p) override;
    void OnAreaMouseMove(int id, unsigned flags, platform::gui::Point p) override;

private:
    void ComputeUserPalette();

    WaterfallPalettes& palettes_;
    PaletteOwner& owner_;
    std::recursive_mutex* lock_ = nullptr;
    CStatus* settings_ = nullptr;
    platform::gui::Point p1_{10, 10};
    platform::gui::Point p2_{100, 100};
    Grab grab_ = Grab::kNone;
    platform::gui::Point last_{0, 0};  // the dragged point's last position
    platform::gui::Rect invalid_{};
    int w_ = kFieldWidth;
    int h_ = kFieldHeight;
    platform::gui::MemDC field_;  // made at the first paint
    platform::gui::Pen pen_;
};

}  // namespace ui::palette
