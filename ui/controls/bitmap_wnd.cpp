#include "ui/controls/bitmap_wnd.h"

#include <QIcon>
#include <QPixmap>
#include <QWidget>

#include "resources/skin/skin_store.h"

namespace ui::controls {

namespace {

using platform::gui::Rect;

int g_frameWidth = 0;

// The frame a style adds round the client area, in pixels on each side. Our main window is
// frameless and sized by its own code; children and pop-ups have no frame either, and a
// captioned window's frame belongs to the window manager, outside our rectangle.
int FrameOf(WndStyle) { return 0; }

}  // namespace

int CBitmapWnd::FrameWidth() { return g_frameWidth; }

int CBitmapWnd::Create(int x, int y, std::string_view name, int bitmapNumber, WndStyle style,
                       Wnd* parent, int iconNumber) {
    MemDC icon;
    if (iconNumber != 0) {
        icon = resources::skin::LoadSkinBitmap(iconNumber);
        if (icon.Width() == 0) return 0;
    }
    MemDC bitmap = resources::skin::LoadSkinBitmap(bitmapNumber);
    if (bitmap.Width() == 0) return 0;
    x_ = x;
    y_ = y;
    width_ = bitmap.Width();
    height_ = bitmap.Height();
    Rect r{x, y, x + width_, y + height_};
    if (bitmapNumber == resources::skin::kMainSkin) {
        const int frame = FrameOf(style);
        r = Rect{r.left - frame, r.top - frame, r.right + frame, r.bottom + frame};
        g_frameWidth = frame;
    }
    const unsigned classFlags = doubleClicks_ ? platform::gui::kWndDblClks : 0;
    if (!Wnd::Create(parent, r, 0, name, style, classFlags)) return 0;
    SetCursor(platform::gui::Cursor::kArrow);
    if (icon.Width() != 0) Widget()->setWindowIcon(QIcon(QPixmap::fromImage(icon.Image())));
    memDC_ = std::move(bitmap);
    return 1;
}

void CBitmapWnd::SetText(std::string_view text) {
    caption_ = text;
    Invalidate(false);
}

void CBitmapWnd::OnPaint(MemDC& dc) {
    dc.BitBlt(0, 0, width_, height_, memDC_, 0, 0);
}

int CBitmapText::Create(const GuiFont* font, ColorRef colour, int x, int y, std::string_view name,
                        int bitmapNumber, Wnd* parent, unsigned alignment) {
    font_ = font;
    colour_ = colour;
    alignment_ = alignment;
    const int ok = CBitmapWnd::Create(x, y, name, bitmapNumber, WndStyle::kChild, parent);
    if (ok) Show(platform::gui::ShowCmd::kShow);
    return ok;
}

// The longest value is the span label's at 2000 kS/s with 1024 points, "1601.6 / 1953.1": 15
// cells, 105 pixels in the label face's stand-in, 120 in a face of 8-pixel cells, and 110
// between the margins.
const GuiFont* CBitmapText::FittingFont(MemDC& dc) {
    if (fitted_.font == font_ && fitted_.width == width_ && fitted_.caption == caption_)
        return fitted_.condensed ? &condensed_ : font_;
    fitted_ = Fitted{caption_, width_, font_, false};
    const int room = width_ - 2 * kMargin;
    dc.SelectFont(font_);
    const int width = dc.GetTextExtent(caption_).cx;
    if (width <= room || room <= 0) return font_;
    // Glyph advances round to whole pixels, so the first guess may still be a pixel too wide.
    for (int percent = 100 * room / width; percent >= 1; --percent) {
        condensed_ = font_->Condensed(percent);
        dc.SelectFont(&condensed_);
        if (dc.GetTextExtent(caption_).cx <= room) break;
    }
    fitted_.condensed = true;
    return &condensed_;
}

void CBitmapText::OnPaint(MemDC& dc) {
    CBitmapWnd::OnPaint(dc);
    if (caption_.empty()) return;
    const GuiFont* oldFont = dc.SelectFont(font_);
    dc.SelectFont(FittingFont(dc));
    const unsigned oldAlign = dc.SetTextAlign(alignment_ | platform::gui::kTaBottom);
    const int oldMode = dc.SetBkMode(platform::gui::kTransparent);
    const ColorRef oldColour = dc.SetTextColor(colour_);
    const int x = alignment_ == kRight ? width_ - kMargin : kMargin;
    dc.TextOut(x, height_ - 3, caption_);
    dc.SelectFont(oldFont);
    dc.SetTextColor(oldColour);
    dc.SetBkMode(oldMode);
    dc.SetTextAlign(oldAlign);
}

}  // namespace ui::controls
