#pragma once
// CBitmapSliderV: a vertical slider, a knob on a skinned track. The knob's top edge is its
// position, 0 (top) to travel pixels; value = value at top + position x step. Moves made with
// the mouse post kWmUser + identifier (wp = identifier, lp = position) to the parent, only when
// the position changed; wheel turns forwarded by the main window move it without a post and let
// the main window re-apply the setting.

#include <string_view>

#include "ui/controls/bitmap_wnd.h"
#include "ui/controls/main_window_owner.h"

namespace ui::controls {

// Identifiers of the waterfall's sliders ("Vel", "Brightness", "Contrast"), which move one step
// per wheel notch and only while the waterfall is shown; the others move five.
constexpr int kVelSlider = 335;
constexpr int kContrastSlider = 337;

// Whether a wheel turn over slider id re-applies its setting in these states.
bool ReappliesOnWheel(int id, const SliderWheelStates& s);

class CBitmapSliderV : public CBitmapWnd {
public:
    static constexpr int kKnobBitmap = 188;  // 20 x 14

    // A visible child at (x, y) on track bitmap trackNumber; wheel re-applies go to owner.
    // Returns 1, or 0 when a bitmap is missing or the window cannot be made.
    int Create(int id, int x, int y, std::string_view name, int trackNumber, Wnd* parent,
               CMainWndOwner* owner);
    // The values at the two ends; the top may be the larger.
    void SetRange(double valueAtBottom, double valueAtTop);
    double GetValue() const;
    // Places the knob at the nearest position, limited to the track.
    void SetValue(double value);
    // A disabled slider looks the same but ignores the mouse.
    void SetEnabled(bool enabled);

    int Position() const { return position_; }
    int Travel() const { return travel_; }
    int KnobHeight() const { return knobHeight_; }

protected:
    void OnPaint(MemDC& dc) override;
    void OnLButtonDown(unsigned flags, platform::gui::Point p) override;
    void OnMouseMove(unsigned flags, platform::gui::Point p) override;
    void OnLButtonUp(unsigned flags, platform::gui::Point p) override;
    platform::gui::LResult OnMessage(unsigned msg, platform::gui::WParam wp,
                                     platform::gui::LParam lp) override;

private:
    // Stores a new position limited to 0..travel; posts and repaints when it changed.
    void MoveKnobTo(int position);
    void Reapply();

    int sliderId_ = 0;
    CMainWndOwner* owner_ = nullptr;
    MemDC knob_;
    int knobHeight_ = 0;
    int travel_ = 0;
    int position_ = 0;
    bool grabbed_ = false;
    int lastY_ = 0;
    double valueAtTop_ = 0.0;
    double valueAtBottom_ = 0.0;
    double step_ = 0.0;  // value per pixel, downward
    bool enabled_ = true;
};

}  // namespace ui::controls
