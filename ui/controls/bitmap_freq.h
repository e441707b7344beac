#pragma once
// CBitmapFreq: the main window's large frequency readout. It shows the tuned frequency as
// MHz.kHz in a large font with the Hz digits small beside them, tunes one digit per wheel notch
// (the digit under the pointer), and shows the frequency keypad on a double-click.

#include <cstdint>
#include <string>

#include "platform/gui/gui_font.h"
#include "ui/controls/bitmap_wnd.h"
#include "ui/controls/main_window_owner.h"

namespace ui::controls {

// The two texts of the readout: the large "%c%d.%03d" (MHz and kHz) or "%c%d" (kHz only) with
// the sign ('-' or a blank), and the small Hz digits "%03d".
struct FreqTexts {
    std::string large;
    std::string small;
};
FreqTexts FormatFrequency(std::int32_t hz);

// The digit (0 = 1 Hz .. 7 = 10 MHz) under client x of a readout w pixels wide.
int DigitIndexAt(int x, int w);

class CBitmapFreq : public CBitmapText {
public:
    static constexpr ColorRef kTextColour = 0x0038CBF5;
    static constexpr int kSkinBitmap = 189;  // 162 x 40

    // Creates the fonts and the visible window "Freq" at (4, 226) of parent; wheel turns go to
    // owner, which must outlive the readout. Returns 1, or 0 when the window cannot be made.
    int Create(Wnd* parent, CMainWndOwner* owner);
    // The frequency keypad dialog, shown on a double-click (created hidden by its owner).
    void SetKeypad(Wnd* keypad) { keypad_ = keypad; }

    void SetFrequency(std::int32_t hz);
    std::int32_t Frequency() const { return frequencyHz_; }

protected:
    void OnPaint(MemDC& dc) override;
    void OnLButtonDblClk(unsigned flags, platform::gui::Point p) override;
    void OnMouseMove(unsigned flags, platform::gui::Point p) override;
    platform::gui::LResult OnMessage(unsigned msg, platform::gui::WParam wp,
                                     platform::gui::LParam lp) override;

private:
    std::int32_t frequencyHz_ = 0;
    GuiFont largeFont_;
    GuiFont smallFont_;
    CMainWndOwner* owner_ = nullptr;
    Wnd* keypad_ = nullptr;
};

}  // namespace ui::controls
