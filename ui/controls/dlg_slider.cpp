#include "ui/controls/dlg_slider.h"

#include <QWidget>

#include <algorithm>

#include "resources/skin/skin_painter.h"
#include "resources/skin/skin_store.h"

namespace ui::controls {

namespace {

using platform::gui::DialogTemplate;
using platform::gui::DlgKind;
using platform::gui::kWmUser;
using platform::gui::LParam;
using platform::gui::LResult;
using platform::gui::WParam;

constexpr const char* kBackgroundName = "BKGDLGSLIDER";  // 92 x 168
constexpr int kBackground = 2300;                        // the painted area under the slider
// The slider's place on the 92-pixel-wide background.
constexpr int kSliderX = 25;
constexpr int kSliderY = 10;

DialogTemplate SliderTemplate() {
    const MemDC bk = resources::skin::LoadSkinBitmap(kBackgroundName);
    return {"Slider",
            {bk.Width(), bk.Height()},
            {{kBackground, DlgKind::kPainted, "", {0, 0, bk.Width(), bk.Height()}}}};
}

}  // namespace

CDlgSlider::CDlgSlider() : Dialog(SliderTemplate()) {
    Map().Message(kWmUser + kInnerSlider, [this](WParam, LParam) -> LResult {
        OnSliderMoved();
        return 0;
    });
}

int CDlgSlider::Open(std::string_view caption, int messageId, double valueAtBottom,
                     double valueAtTop, double initialValue, Wnd* parent) {
    if (!CreateModeless(parent)) return 0;
    messageId_ = messageId;
    SetTitle(caption);
    // As wide as a window manager's title bar needs to show the caption beside its icon and
    // buttons; the background is painted across the width and the slider keeps its place
    // relative to the middle.
    const platform::gui::Size base = Template().size;
    const int width = std::max(base.cx, platform::gui::DialogTitleWidth(caption));
    Widget()->setFixedSize(width, base.cy);
    Item(kBackground)->setGeometry(0, 0, width, base.cy);
    const int sliderX = kSliderX + (width - base.cx) / 2;
    if (slider_.Create(kInnerSlider, sliderX, kSliderY, "Slider", kTrackBitmap, this, nullptr) != 1) return 0;
    slider_.SetRange(valueAtBottom, valueAtTop);
    slider_.SetValue(initialValue);
    return 1;
}

void CDlgSlider::OnPaintArea(int id, MemDC& dc) {
    if (id != kBackground) return;
    // The background's painter draws at any size; at the skin's own size it gives the skin.
    resources::skin::PaintSliderDialog(dc);
}

void CDlgSlider::OnSliderMoved() {
    if (Parent() == nullptr) return;
    const int value = static_cast<int>(slider_.GetValue());
    Parent()->PostMessage(kWmUser + messageId_, static_cast<WParam>(messageId_),
                          static_cast<LParam>(value));
}

}  // namespace ui::controls
