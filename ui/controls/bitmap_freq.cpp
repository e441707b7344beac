#include "ui/controls/bitmap_freq.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/gui/gui_system.h"
#include "ui/controls/forwarded_wheel.h"

namespace ui::controls {

namespace {

using platform::gui::LParam;
using platform::gui::LResult;
using platform::gui::Point;
using platform::gui::WParam;

// The large text's right-bottom anchor and the Hz digits' left-top anchor, measured from the
// window's right edge; the wheel's digit ranges follow the same layout.
constexpr int kLargeRightInset = 40;
constexpr int kSmallLeftInset = 38;
constexpr int kSmallTop = 6;

}  // namespace

FreqTexts FormatFrequency(std::int32_t hz) {
    // |INT32_MIN| does not fit in 32 bits.
    const std::int64_t m = std::llabs(static_cast<long long>(hz));
    const char sign = hz < 0 ? '-' : ' ';
    char large[32];
    char small[16];
    if (m / 1000000 != 0) {
        std::snprintf(large, sizeof large, "%c%d.%03d", sign, static_cast<int>(m / 1000000),
                      static_cast<int>(m % 1000000 / 1000));
    } else {
        std::snprintf(large, sizeof large, "%c%d", sign, static_cast<int>(m % 1000000 / 1000));
    }
    std::snprintf(small, sizeof small, "%03d", static_cast<int>(m % 1000));
    return {large, small};
}

int DigitIndexAt(int x, int w) {
    int index;
    if (x > w - 40) {
        index = 2 - (x - w + 37) / 12;  // Hz digits, 12 pixels each
    } else if (x > w - 104) {
        index = (w - x - 42) / 18 + 3;  // kHz digits, 18 pixels each
    } else {
        index = (w - x - 108) / 18 + 6;  // MHz digits
    }
    return std::clamp(index, 0, 7);
}

int CBitmapFreq::Create(Wnd* parent, CMainWndOwner* owner) {
    owner_ = owner;
    largeFont_ = GuiFont::Create(36, 15, 400, "Arial Rounded MT Bold");
    smallFont_ = GuiFont::Create(24, 9, 400, "Arial Rounded MT Bold");
    return CBitmapText::Create(&largeFont_, kTextColour, 4, 226, "Freq", kSkinBitmap, parent,
                               kLeft);
}

void CBitmapFreq::SetFrequency(std::int32_t hz) {
    frequencyHz_ = hz;
    Invalidate(false);
}

void CBitmapFreq::OnPaint(MemDC& dc) {
    CBitmapWnd::OnPaint(dc);
    const FreqTexts t = FormatFrequency(frequencyHz_);
    const int oldMode = dc.SetBkMode(platform::gui::kTransparent);
    const ColorRef oldColour = dc.SetTextColor(kTextColour);
    const GuiFont* oldFont = dc.SelectFont(&largeFont_);
    const unsigned oldAlign = dc.SetTextAlign(platform::gui::kTaRight | platform::gui::kTaBottom);
    dc.TextOut(width_ - kLargeRightInset, height_, t.large);
    dc.SelectFont(&smallFont_);
    dc.SetTextAlign(platform::gui::kTaLeft | platform::gui::kTaTop);
    dc.TextOut(width_ - kSmallLeftInset, kSmallTop, t.small);
    dc.SetTextAlign(oldAlign);
    dc.SelectFont(oldFont);
    dc.SetTextColor(oldColour);
    dc.SetBkMode(oldMode);
}

void CBitmapFreq::OnLButtonDblClk(unsigned, Point) {
    if (keypad_ != nullptr) keypad_->Show(platform::gui::ShowCmd::kShow);
}

// The readout takes the focus when the pointer enters it, so that wheel turns and
// double-clicks reach it, with the normal double-click time (buttons shorten it).
void CBitmapFreq::OnMouseMove(unsigned, Point) {
    if (HasFocus()) return;
    SetFocus();
    platform::gui::SetDoubleClickTimeMs(0);
}

LResult CBitmapFreq::OnMessage(unsigned msg, WParam wp, LParam lp) {
    if (msg != kWmForwardedWheel) return CBitmapText::OnMessage(msg, wp, lp);
    const Point p = ScreenToClient(WheelPointOf(lp));
    if (owner_ != nullptr) {
        owner_->StepFrequencyDigit(DigitIndexAt(p.x, ClientRect().Width()),
                                   platform::gui::WheelDeltaOf(wp));
    }
    return 1;
}

}  // namespace ui::controls
