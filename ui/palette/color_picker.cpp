#include "ui/palette/color_picker.h"

#include <algorithm>
#include <cstdlib>

#include "engine/control/status.h"
#include "ui/palette/user_palette.h"

namespace ui::palette {

namespace {

using platform::gui::DialogTemplate;
using platform::gui::DlgKind;
using platform::gui::MemDC;
using platform::gui::Point;
using platform::gui::Rect;

DialogTemplate PickerTemplate() {
    return {"User Palette",
            {CColorPicker::kFieldWidth, CColorPicker::kFieldHeight},
            {{CColorPicker::kField,
              DlgKind::kPainted,
              "",
              {0, 0, CColorPicker::kFieldWidth, CColorPicker::kFieldHeight}}}};
}

// Stored points come unchecked from the settings file. Beyond a million pixels every point
// gives the same palette (a column that far keeps the previous hue, a row that far is white
// or black), so they are held there, and the box, line and distance arithmetic stays in int.
int StoredCoordinate(int v) { return std::clamp(v, -(1 << 20), 1 << 20); }

int Distance(Point a, Point b) { return std::abs(a.x - b.x) + std::abs(a.y - b.y); }

Rect BoxAround(Point p) {
    const int r = CColorPicker::kBoxSize / 2;
    return {p.x - r, p.y - r, p.x - r + CColorPicker::kBoxSize, p.y - r + CColorPicker::kBoxSize};
}

}  // namespace

CColorPicker::CColorPicker(WaterfallPalettes& palettes, PaletteOwner& owner)
    : Dialog(PickerTemplate()), palettes_(palettes), owner_(owner) {}

int CColorPicker::Open(platform::gui::Wnd* parent, CStatus* settings) {
    settings_ = settings;
    pen_ = platform::gui::Pen{false, platform::gui::Rgb(255, 255, 255)};
    const bool created = CreateModeless(parent);
    p1_ = {StoredCoordinate(settings_->PalUserX1), StoredCoordinate(settings_->PalUserY1)};
    p2_ = {StoredCoordinate(settings_->PalUserX2), StoredCoordinate(settings_->PalUserY2)};
    if (!created) return 0;
    ComputeUserPalette();
    return 1;
}

void CColorPicker::OnSize(int type, int cx, int cy) {
    Dialog::OnSize(type, cx, cy);
    if (cx > 0 && cy > 0) {
        w_ = cx;
        h_ = cy;
    }
}

void CColorPicker::OnPaintArea(int id, MemDC& dc) {
    if (id != kField) return;
    if (field_.Width() == 0) {
        field_.Create(w_, h_);
        DrawColourField(field_, w_, h_);
    }
    dc.BitBlt(0, 0, field_.Width(), field_.Height(), field_, 0, 0);
    const platform::gui::Pen old = dc.SelectPen(pen_);
    dc.DrawEdge(BoxAround(p2_), platform::gui::Edge::kEtched);
    dc.MoveTo(p1_.x, p1_.y);
    dc.LineTo(p2_.x, p2_.y);
    dc.DrawEdge(BoxAround(p1_), platform::gui::Edge::kBump);
    dc.SelectPen(old);
}

void CColorPicker::OnAreaLButtonDown(int id, unsigned, Point p) {
    if (id != kField) return;
    const int d1 = Distance(p, p1_);
    const int d2 = Distance(p, p2_);
    if (std::min(d1, d2) > kGrabDistance) return;
    grab_ = d2 <= d1 ? Grab::kSecond : Grab::kFirst;
    // The movement of the first drag step is measured from the grabbed point itself, so the
    // first invalidated rectangle covers the box where the point was.
    last_ = grab_ == Grab::kSecond ? p2_ : p1_;
    if (Wnd* area = Area(kField)) area->SetCapture();
}

void CColorPicker::OnAreaMouseMove(int id, unsigned, Point p) {
    if (id != kField || grab_ == Grab::kNone) return;
    if (p.x < 0 || p.y < 0 || p.x >= w_ || p.y >= h_) return;  // the point stays where it was
    (grab_ == Grab::kSecond ? p2_ : p1_) = p;
    const int wx = 5 + std::abs(p.x - last_.x);
    const int wy = 5 + std::abs(p.y - last_.y);
    invalid_ = {std::min(p1_.x, p2_.x) - wx, std::min(p1_.y, p2_.y) - wy,
                std::max(p1_.x, p2_.x) + wx, std::max(p1_.y, p2_.y) + wy};
    last_ = p;
    // The window layer repaints whole windows; the field is one bitmap copy, so that is cheap.
    if (Wnd* area = Area(kField)) area->Invalidate(false);
    ComputeUserPalette();
}

void CColorPicker::OnAreaLButtonUp(int id, unsigned, Point) {
    if (id != kField) return;
    if (Wnd::GetCapture() == Area(kField)) Wnd::ReleaseCapture();
    grab_ = Grab::kNone;
}

void CColorPicker::ComputeUserPalette() {
    settings_->PalUserX1 = p1_.x;
    settings_->PalUserY1 = p1_.y;
    settings_->PalUserX2 = p2_.x;
    settings_->PalUserY2 = p2_.y;
    ui::palette::ComputeUserPalette(p1_, p2_, w_, h_, palettes_.UserBackTable());
    palettes_.SwapUserTable(lock_);
    owner_.UserPaletteChanged();
}

}  // namespace ui::palette
