#pragma once
// Skinned panels: CBitmapWnd shows one skin bitmap; CBitmapText shows one line of text over
// its bitmap. The main windows of both programs and their fixed panels are built on them.

#include <string>
#include <string_view>

#include "platform/gui/gui_font.h"
#include "platform/gui/mem_dc.h"
#include "platform/gui/wnd.h"

namespace ui::controls {

using platform::gui::ColorRef;
using platform::gui::GuiFont;
using platform::gui::MemDC;
using platform::gui::Wnd;
using platform::gui::WndStyle;

class CBitmapWnd : public Wnd {
public:
    CBitmapWnd() = default;

    // Creates the window at (x, y) (screen for a top-level window, else the parent's client
    // area) at the size of skin bitmap bitmapNumber, with the program icon iconNumber when
    // non-zero. Returns 1, or 0 when the icon or the bitmap is not in the skin or the window
    // cannot be made. For the main window's skin the rectangle grows by the frame the style
    // adds, and half of that growth becomes the program-wide frame width.
    int Create(int x, int y, std::string_view name, int bitmapNumber, WndStyle style,
               Wnd* parent, int iconNumber = 0);

    // Replaces the caption and repaints the whole window without erasing.
    void SetText(std::string_view text);
    const std::string& Text() const { return caption_; }

    int BitmapWidth() const { return width_; }
    int BitmapHeight() const { return height_; }

    // The frame width of the main window, which its layout reads (0 until one is created).
    static int FrameWidth();

protected:
    void OnPaint(MemDC& dc) override;
    // The stock null brush: nothing is erased, the bitmap covers the window.
    bool OnEraseBkgnd(MemDC&) override { return false; }

    // Whether the window receives double-clicks; set it before Create.
    bool doubleClicks_ = true;
    std::string caption_;
    // The skin bitmap, kept for the window's life; paints copy from it.
    MemDC memDC_;
    int x_ = 0;
    int y_ = 0;
    int width_ = 0;
    int height_ = 0;
};

class CBitmapText : public CBitmapWnd {
public:
    // Text-align values of the caption: left or right.
    static constexpr unsigned kLeft = platform::gui::kTaLeft;
    static constexpr unsigned kRight = platform::gui::kTaRight;

    // A visible child panel; the font is borrowed and must outlive the window.
    int Create(const GuiFont* font, ColorRef colour, int x, int y, std::string_view name,
               int bitmapNumber, Wnd* parent, unsigned alignment);

    // The margin the caption keeps from either side, pixels.
    static constexpr int kMargin = 3;

protected:
    // The bitmap, then the caption on one line, its bottom 3 pixels above the bottom edge and
    // kMargin pixels in from the left (or, right-aligned, from the right). A caption wider than
    // the room between the margins is drawn in the font condensed just enough to fit, never
    // cut off at the far side: a value label must show every digit.
    void OnPaint(MemDC& dc) override;

private:
    // The font the caption fits in: font_, or a condensed copy of it (kept in condensed_).
    // Measured once for each caption, width and font, not at every paint.
    const GuiFont* FittingFont(MemDC& dc);

    const GuiFont* font_ = nullptr;
    GuiFont condensed_;
    // What FittingFont last measured, and whether it then chose condensed_.
    struct Fitted {
        std::string caption;
        int width = -1;
        const GuiFont* font = nullptr;
        bool condensed = false;
    } fitted_;
    ColorRef colour_ = 0;
    unsigned alignment_ = kLeft;
};

}  // namespace ui::controls
