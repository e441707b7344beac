#pragma once
// The owner-drawn buttons of the skinned windows. Each loads its faces from the skin by base
// name plus state suffix, takes its size from the first face, and paints a face chosen by
// the rules in skinned_button.h. Presses reach the parent as (id, clicked) commands, and only
// while the button is enabled. State changes repaint only the button, without erasing.
//
// Check and icon buttons set the application's double-click interval to 50 ms while they hold
// the focus, so that quick clicks on them count as separate clicks, and restore the default
// when they lose it.

#include <string>
#include <string_view>

#include "ui/controls/skinned_button.h"

namespace platform::gui {
class GuiFont;
}

namespace ui::controls {

using platform::gui::GuiFont;
using platform::gui::Rect;

// The interval check and icon buttons set while focused, in ms.
constexpr int kFocusedDoubleClickMs = 50;

// A face's outline and bevel take this many pixels on each side; a centred caption's ink
// stays inside them.
constexpr int kFaceEdge = 2;

// Whether text drawn centred across width pixels in font keeps its ink inside the face's
// edges.
bool CaptionFits(std::string_view text, int width, const GuiFont& font);

// Three-state push button (transport): U, D, G. The press does not change the face; the down
// flag does. A disabled button shows G and ignores presses.
class C3SButton : public SkinnedButton {
public:
    bool Create(std::string_view base, int x, int y, Wnd* parent, int id);
    void SetDown(bool down);
    bool IsDown() const { return down_; }
    void SetEnabled(bool enabled);
    bool IsEnabledButton() const { return enabled_; }
    void MoveVertically(int dy);

protected:
    void DrawItem(MemDC& dc, bool pressed) override;
    bool OnPress() override { return enabled_; }

    bool enabled_ = true;
    bool down_ = false;
    MemDC faces_[3];  // U, D, G
};

// Check button with a caption: UU, UC, DU, DC.
class CChkButton : public SkinnedButton {
public:
    // The font is borrowed and must outlive the button. The disabled caption colour is the
    // text colour with each channel halved.
    bool Create(std::string_view base, std::string_view caption, const GuiFont* font,
                ColorRef textColour, int x, int y, Wnd* parent, int id);
    void SetCheck(bool checked);
    bool GetCheck() const { return checked_; }
    void SetEnabled(bool enabled);
    bool IsEnabledButton() const { return enabled_; }
    void SetCaption(std::string_view caption) {
        caption_ = caption;
        Invalidate(false);
    }
    const std::string& Caption() const { return caption_; }
    // A narrower font (borrowed) for a centred caption whose ink would reach the face's
    // edges in the button's own font; none: the caption is always drawn in that font.
    void SetNarrowFont(const GuiFont* font) { narrowFont_ = font; }
    // The font the caption is drawn in.
    const GuiFont* CaptionFont() const;
    void MoveBy(int dx, int dy) { MoveFromOrigin(dx, dy); }

protected:
    // Where the caption goes in the client rectangle, and how: below the lamp, centred.
    virtual void GetTextLayout(Rect& r, unsigned& format) const;
    void DrawItem(MemDC& dc, bool pressed) override;
    bool OnPress() override { return enabled_; }
    void OnSetFocus() override;
    void OnKillFocus() override;

    std::string caption_;
    const GuiFont* font_ = nullptr;
    const GuiFont* narrowFont_ = nullptr;
    ColorRef textColour_ = 0;
    ColorRef disabledColour_ = 0;
    bool enabled_ = true;
    bool checked_ = false;
    MemDC faces_[4];  // UU, UC, DU, DC
};

// Demodulator mode button: the caption starts 18 pixels in, left-aligned, beside the lamp,
// and is grey (100, 100, 100) when disabled.
class CChkButtonDem : public CChkButton {
public:
    bool Create(std::string_view base, std::string_view caption, const GuiFont* font,
                ColorRef textColour, int x, int y, Wnd* parent, int id);

protected:
    void GetTextLayout(Rect& r, unsigned& format) const override;
};

// Push button with a glyph face, or with a caption over it: U, D and G (G may be missing).
class CIconButton : public SkinnedButton {
public:
    bool Create(std::string_view base, int x, int y, Wnd* parent, int id);
    // The font is borrowed; the dimmed colour is the text colour with each channel halved.
    bool CreateWithText(std::string_view base, std::string_view caption, const GuiFont* font,
                        ColorRef textColour, int x, int y, Wnd* parent, int id);
    void SetEnabled(bool enabled);
    bool IsEnabledButton() const { return enabled_; }
    void SetText(std::string_view text);
    const std::string& Text() const { return caption_; }
    // As CChkButton's: a narrower font for a caption that would not fit the face.
    void SetNarrowFont(const GuiFont* font) { narrowFont_ = font; }
    const GuiFont* CaptionFont() const;
    void MoveBy(int dx, int dy) { MoveFromOrigin(dx, dy); }

protected:
    void DrawItem(MemDC& dc, bool pressed) override;
    bool OnPress() override { return enabled_; }
    void OnSetFocus() override;
    void OnKillFocus() override;

    std::string caption_;
    const GuiFont* font_ = nullptr;  // none: no caption is drawn
    const GuiFont* narrowFont_ = nullptr;
    ColorRef textColour_ = 0;
    ColorRef dimmedColour_ = 0;
    bool enabled_ = true;
    MemDC faces_[3];  // U, D, G
};

// Plain test button: faces 136 (up) and 137 (pressed) with its window text over them in the
// surface's current text colour.
class CTestButton : public SkinnedButton {
public:
    bool Create(std::string_view caption, const GuiFont* font, const Rect& r, Wnd* parent, int id);

protected:
    void DrawItem(MemDC& dc, bool pressed) override;

    const GuiFont* font_ = nullptr;
    MemDC faces_[2];
};

}  // namespace ui::controls
