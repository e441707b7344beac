#pragma once
// CDlgSlider: a small modeless dialog that holds one vertical slider on its own background. A
// move of the slider posts kWmUser + the dialog's message identifier to the parent, with the
// identifier as first and the value truncated to an integer as second parameter; the parent
// reads the exact value with GetValue. Closing the dialog only hides it.

#include <string_view>

#include "platform/gui/dialog.h"
#include "ui/controls/bitmap_slider.h"

namespace ui::controls {

class CDlgSlider : public platform::gui::Dialog {
public:
    static constexpr int kInnerSlider = 338;
    static constexpr int kTrackBitmap = 187;  // 20 x 142

    CDlgSlider();

    // Creates the dialog hidden, captioned caption, with its slider at initialValue between the
    // two ends. Returns 1, or 0 when the dialog or its slider cannot be made.
    int Open(std::string_view caption, int messageId, double valueAtBottom, double valueAtTop,
             double initialValue, Wnd* parent);
    double GetValue() const { return slider_.GetValue(); }
    CBitmapSliderV& Slider() { return slider_; }

protected:
    void OnPaintArea(int id, MemDC& dc) override;
    void OnSliderMoved();

private:
    CBitmapSliderV slider_;
    int messageId_ = 0;
};

}  // namespace ui::controls
