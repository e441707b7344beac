/*
 * Implements a vertical skinned slider whose knob position, 0 at the top to travel_ pixels, maps
 * linearly to a value through step_. Create must run first: it loads the knob and sets travel_
 * from the track height, and SetRange divides by travel_. Mouse presses and drags go through
 * MoveKnobTo, which posts to the parent only on a real change. Forwarded wheel messages go through
 * SetValue instead, which posts nothing, and then may ask the owner to re-apply the setting by
 * slider id.
 */
#include "ui/controls/bitmap_slider.h"

#include <algorithm>

#include "resources/skin/skin_store.h"
#include "ui/controls/forwarded_wheel.h"

namespace ui::controls {

namespace {

using platform::gui::LParam;
using platform::gui::LResult;
using platform::gui::Point;
using platform::gui::WParam;

// Covers 335 to 336 to 337 inclusive; these get one step per notch and are ignored while the
// waterfall is hidden.
bool IsWaterfallSlider(int id) { return id >= kVelSlider && id <= kContrastSlider; }

}  // namespace

bool ReappliesOnWheel(int id, const SliderWheelStates& s) {
    // Ids 330 to 334 follow the owner's current state flag for each one; the three waterfall ids
    // always re-apply.
    switch (id) {
        case 330: return s.mainAvgOn;
        case 331: return s.secAvgOn;
        case 332: return s.noiseBlankerOn;
        case 333: return s.noiseReductionOn;
        case 334: return s.volumeChecked;
        case 335:
        case 336:
        case 337: return true;
        default: return false;
    }
}

int CBitmapSliderV::Create(int id, int x, int y, std::string_view name, int trackNumber,
                           Wnd* parent, CMainWndOwner* owner) {
    sliderId_ = id;
    owner_ = owner;
    position_ = 0;
    knob_ = resources::skin::LoadSkinBitmap(kKnobBitmap);
    if (knob_.Width() == 0) return 0;
    if (CBitmapWnd::Create(x, y, name, trackNumber, WndStyle::kChild, parent) != 1) return 0;
    knobHeight_ = knob_.Height();
    // Knob positions run from 0 to travel_ so the whole knob stays on the track.
    travel_ = height_ - knobHeight_;
    Show(platform::gui::ShowCmd::kShow);
    return 1;
}

void CBitmapSliderV::SetRange(double valueAtBottom, double valueAtTop) {
    valueAtBottom_ = valueAtBottom;
    valueAtTop_ = valueAtTop;
    // Pixels grow downward, so step_ is the value change per pixel moving down. For example, a
    // range of 0 to 100 with travel 128 gives step_ -0.78125, so position 0 reads 100 and position
    // 128 reads 0.
    step_ = (valueAtBottom - valueAtTop) / travel_;
}

double CBitmapSliderV::GetValue() const { return valueAtTop_ + position_ * step_; }

void CBitmapSliderV::SetValue(double value) {
    // Adds 0.5 before truncating to round to the nearest pixel. Continuing the example, value 50
    // gives (50 - 100) / -0.78125 = 64, plus 0.5 truncates to 64.
    const int p = static_cast<int>((value - valueAtTop_) / step_ + 0.5);
    position_ = std::clamp(p, 0, travel_);
    Invalidate(false);
}

void CBitmapSliderV::SetEnabled(bool enabled) {
    enabled_ = enabled;
    Invalidate(false);
}

void CBitmapSliderV::OnPaint(MemDC& dc) {
    CBitmapWnd::OnPaint(dc);
    // The knob is drawn with its top edge at position_.
    dc.BitBlt(0, position_, width_, knobHeight_, knob_, 0, 0);
}

void CBitmapSliderV::MoveKnobTo(int position) {
    position = std::clamp(position, 0, travel_);
    // An unchanged position returns early so a drag within one pixel posts nothing.
    if (position == position_) return;
    position_ = position;
    if (Parent() != nullptr) {
        Parent()->PostMessage(platform::gui::kWmUser + sliderId_, static_cast<WParam>(sliderId_),
                              static_cast<LParam>(position_));
    }
    Invalidate(false);
}

void CBitmapSliderV::OnLButtonDown(unsigned, Point p) {
    // Capture is taken even when disabled, so the matching button-up still arrives here and
    // releases it.
    SetCapture();
    if (!enabled_) return;
    // The pointer is remembered here too, so that a drag that starts without a move before
    // the press (a touch screen) does not jump by the distance from a stale point.
    lastY_ = p.y;
    // Both the top and the bottom row count as the knob.
    if (p.y >= position_ && p.y <= position_ + knobHeight_) {
        grabbed_ = true;
        return;
    }
    grabbed_ = false;
    // A press off the knob centres the knob on the pointer: with a 14-pixel knob, a press at y 50
    // moves it to 43.
    MoveKnobTo(p.y - knobHeight_ / 2);
}

void CBitmapSliderV::OnMouseMove(unsigned flags, Point p) {
    if (!enabled_) return;
    if ((flags & platform::gui::kMkLButton) == 0) {
        // Tracks the pointer between drags so the next grabbed drag measures from a current point.
        lastY_ = p.y;
        return;
    }
    if (grabbed_) {
        // A grabbed knob moves by the pointer's relative motion, so it keeps the offset at which
        // it was picked up.
        const int target = position_ + (p.y - lastY_);
        lastY_ = p.y;
        MoveKnobTo(target);
    } else {
        MoveKnobTo(p.y - knobHeight_ / 2);
    }
}

void CBitmapSliderV::OnLButtonUp(unsigned, Point) { ReleaseCapture(); }

void CBitmapSliderV::Reapply() {
    switch (sliderId_) {
        case 330: owner_->OnMainAvgSlider(); break;
        case 331: owner_->OnSecAvgSlider(); break;
        case 332: owner_->OnNoiseBlankerSlider(); break;
        case 333: owner_->OnNoiseRedSlider(); break;
        case 334: owner_->OnVolumeSlider(); break;
        case 335: owner_->OnVelSlider(); break;
        case 336: owner_->OnBrightnessSlider(); break;
        case 337: owner_->OnContrastSlider(); break;
        default: break;
    }
}

LResult CBitmapSliderV::OnMessage(unsigned msg, WParam wp, LParam lp) {
    if (msg != kWmForwardedWheel) return CBitmapWnd::OnMessage(msg, wp, lp);
    // A slider created without an owner, as the slider dialog's is, ignores the wheel but still
    // marks the message handled.
    if (owner_ == nullptr) return 1;
    const SliderWheelStates states = owner_->GetSliderWheelStates();
    if (IsWaterfallSlider(sliderId_) && !states.waterfallShown) return 1;
    const int steps = IsWaterfallSlider(sliderId_) ? 1 : 5;
    double v = GetValue();
    // The top holds the larger value and step_ is negative, so a turn away from the user
    // (positive delta) raises the value and the knob.
    v += platform::gui::WheelDeltaOf(wp) > 0 ? -steps * step_ : steps * step_;
    if (v > valueAtTop_) {
        v = valueAtTop_;
    } else if (v < valueAtBottom_) {
        v = valueAtBottom_;
    }
    // SetValue moves the knob without posting to the parent; the owner is told only through
    // Reapply.
    SetValue(v);
    if (ReappliesOnWheel(sliderId_, states)) Reapply();
    return 1;
}

}  // namespace ui::controls
