/*
 * Implements the skinned buttons. Each Create loads its faces from the skin into faces_ in the
 * order of the PushFace or CheckFace values, so a selected face's value indexes the array, and
 * CreateAt sizes the window from the first face. DrawItem blits the chosen face. For captioned
 * buttons it also draws the caption through DrawCaption, in the button's font, or in the narrow
 * one when CaptionFits says the caption would not fit. CChkButtonDem changes only the caption
 * layout, through the virtual GetTextLayout, and the disabled colour.
 */
#include "ui/controls/skinned_buttons.h"

#include <QFontMetrics>
#include <QRect>
#include <QString>

#include <string>

#include "platform/gui/gui_font.h"
#include "platform/gui/gui_system.h"
#include "resources/skin/skin_store.h"

namespace ui::controls {

namespace {

using platform::gui::Rgb;
using resources::skin::LoadSkinBitmap;

MemDC Face(std::string_view base, const char* suffix) {
    // The suffix is appended directly: base "x" with "UC" loads "xUC".
    return LoadSkinBitmap(std::string(base) + suffix);
}

// Caption drawing shared by the captioned buttons: transparent, one colour, one font.
void DrawCaption(MemDC& dc, std::string_view text, const Rect& r, unsigned format,
                 const GuiFont* font, ColorRef colour) {
    // Each setting is saved and restored afterwards, so the caption leaves the surface as it found
    // it.
    const int oldMode = dc.SetBkMode(platform::gui::kTransparent);
    const ColorRef oldColour = dc.SetTextColor(colour);
    const GuiFont* oldFont = dc.SelectFont(font);
    dc.DrawText(text, r, format);
    dc.SelectFont(oldFont);
    dc.SetTextColor(oldColour);
    dc.SetBkMode(oldMode);
}

constexpr unsigned kCentredLine =
    platform::gui::kDtCenter | platform::gui::kDtVCenter | platform::gui::kDtSingleLine;

// The button's font, or the narrow one when the caption would not fit in it.
const GuiFont* FittingFont(std::string_view text, int width, const GuiFont* font, const GuiFont* narrow) {
    // With either font missing, the button's own font is returned unchanged, even when it is null.
    if (font == nullptr || narrow == nullptr || CaptionFits(text, width, *font)) return font;
    return narrow;
}

}  // namespace

bool CaptionFits(std::string_view text, int width, const GuiFont& font) {
    const QFontMetrics metrics(font.Font());
    const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // Centred as DrawText centres: by the advance, blanks included (" 6 kHz"); the ink is that
    // of the glyphs between the blanks, where the leading blanks put it.
    const int left = (width - metrics.horizontalAdvance(s)) / 2;
    // Leading blanks move the ink right by their advance, and trailing ones are trimmed away.
    // Example: width 60 and advance 50 give left = 5, and ink from 0 to 47 fits, since 5 >= 2 and
    // 52 < 58.
    qsizetype blanks = 0;
    while (blanks < s.size() && s[blanks] == QLatin1Char(' ')) ++blanks;
    const QString glyphs = s.mid(blanks).trimmed();
    // A caption of blanks only has no ink and always fits.
    if (glyphs.isEmpty()) return true;
    const QRect ink = metrics.boundingRect(glyphs).translated(metrics.horizontalAdvance(s.left(blanks)), 0);
    // left is negative when the text's advance exceeds the width.
    return left + ink.left() >= kFaceEdge && left + ink.right() < width - kFaceEdge;
}

// ---- C3SButton

bool C3SButton::Create(std::string_view base, int x, int y, Wnd* parent, int id) {
    // The order U, D, G matches PushFace, so Select3SFace's result indexes faces_.
    faces_[0] = Face(base, "U");
    faces_[1] = Face(base, "D");
    faces_[2] = Face(base, "G");
    // The window text is the base name.
    return CreateAt(parent, x, y, faces_[0], id, base);
}

void C3SButton::DrawItem(MemDC& dc, bool pressed) {
    Blit(dc, faces_[static_cast<int>(Select3SFace(pressed, enabled_, down_))]);
}

void C3SButton::SetDown(bool down) {
    // An unchanged value skips the repaint.
    if (down == down_) return;
    down_ = down;
    Invalidate(false);
}

void C3SButton::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    Invalidate(false);
}

void C3SButton::MoveVertically(int dy) { MoveFromOrigin(0, dy); }

// ---- CChkButton

bool CChkButton::Create(std::string_view base, std::string_view caption, const GuiFont* font,
                        ColorRef textColour, int x, int y, Wnd* parent, int id) {
    font_ = font;
    caption_ = caption;
    textColour_ = textColour;
    // Computed once here; CChkButtonDem's Create replaces it.
    disabledColour_ = HalvedColour(textColour);
    // The order UU, UC, DU, DC matches CheckFace.
    faces_[0] = Face(base, "UU");
    faces_[1] = Face(base, "UC");
    faces_[2] = Face(base, "DU");
    faces_[3] = Face(base, "DC");
    return CreateAt(parent, x, y, faces_[0], id, caption);
}

void CChkButton::GetTextLayout(Rect& r, unsigned& format) const {
    // The caption area starts 8 pixels below the top, and the caption is centred on one line.
    r.top += 8;
    format = kCentredLine;
}

void CChkButton::DrawItem(MemDC& dc, bool pressed) {
    Blit(dc, faces_[static_cast<int>(SelectCheckFace(pressed, checked_))]);
    // This return also keeps text.front() below from reading an empty caption.
    if (caption_.empty()) return;
    Rect r = ClientRect();
    unsigned format = 0;
    GetTextLayout(r, format);
    std::string_view text = caption_;
    if (text.front() == '/') {
        // A leading "/" becomes a rule over the caption, drawn with the current pen.
        dc.MoveTo(r.left, r.top + 5);
        dc.LineTo(r.right - 5, r.top + 5);
        text.remove_prefix(1);
    }
    // Only a centred layout may switch to the narrow font, so CChkButtonDem's left-aligned caption
    // always uses font_.
    const GuiFont* font = (format & platform::gui::kDtCenter) != 0 ? FittingFont(text, r.Width(), font_, narrowFont_)
                                                                   : font_;
    DrawCaption(dc, text, r, format, font, enabled_ ? textColour_ : disabledColour_);
}

const GuiFont* CChkButton::CaptionFont() const {
    Rect r = ClientRect();
    unsigned format = 0;
    GetTextLayout(r, format);
    std::string_view text = caption_;
    // Must choose the same way as DrawItem, including the stripped "/", or it reports a font other
    // than the one drawn.
    if (!text.empty() && text.front() == '/') text.remove_prefix(1);
    return (format & platform::gui::kDtCenter) != 0 ? FittingFont(text, r.Width(), font_, narrowFont_) : font_;
}

void CChkButton::SetCheck(bool checked) {
    if (checked == checked_) return;
    checked_ = checked;
    Invalidate(false);
}

void CChkButton::SetEnabled(bool enabled) {
    // Unlike the other setters, this one always repaints.
    enabled_ = enabled;
    Invalidate(false);
}

void CChkButton::OnSetFocus() { platform::gui::SetDoubleClickTimeMs(kFocusedDoubleClickMs); }
void CChkButton::OnKillFocus() { platform::gui::SetDoubleClickTimeMs(0); }

// ---- CChkButtonDem

bool CChkButtonDem::Create(std::string_view base, std::string_view caption, const GuiFont* font,
                           ColorRef textColour, int x, int y, Wnd* parent, int id) {
    // The base Create runs first, so the grey set next replaces its halved colour. The base result
    // is returned as is.
    const bool ok = CChkButton::Create(base, caption, font, textColour, x, y, parent, id);
    disabledColour_ = Rgb(100, 100, 100);
    return ok;
}

void CChkButtonDem::GetTextLayout(Rect& r, unsigned& format) const {
    // The full height is kept, so the caption is vertically centred beside the lamp.
    r.left += 18;
    format = platform::gui::kDtVCenter | platform::gui::kDtSingleLine;
}

// ---- CIconButton

bool CIconButton::Create(std::string_view base, int x, int y, Wnd* parent, int id) {
    faces_[0] = Face(base, "U");
    faces_[1] = Face(base, "D");
    faces_[2] = Face(base, "G");  // may be missing: then disabled shows U
    // Plain Create leaves font_ null, so no caption is drawn.
    return CreateAt(parent, x, y, faces_[0], id, base);
}

bool CIconButton::CreateWithText(std::string_view base, std::string_view caption,
                                 const GuiFont* font, ColorRef textColour, int x, int y,
                                 Wnd* parent, int id) {
    // Fills the caption fields, then reuses Create for the faces and the window. The window text
    // is the base name, not the caption.
    font_ = font;
    textColour_ = textColour;
    caption_ = caption;
    dimmedColour_ = HalvedColour(textColour);
    return Create(base, x, y, parent, id);
}

void CIconButton::DrawItem(MemDC& dc, bool pressed) {
    // A zero-width G face means the skin lacks it.
    const PushFace face = SelectIconFace(pressed, enabled_, faces_[2].Width() != 0);
    Blit(dc, faces_[static_cast<int>(face)]);
    if (font_ == nullptr) return;
    // The caption spans the whole client rectangle, in the font CaptionFont picks.
    DrawCaption(dc, caption_, ClientRect(), kCentredLine, CaptionFont(), enabled_ ? textColour_ : dimmedColour_);
}

const GuiFont* CIconButton::CaptionFont() const {
    return FittingFont(caption_, ClientRect().Width(), font_, narrowFont_);
}

void CIconButton::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    Invalidate(false);
}

void CIconButton::SetText(std::string_view text) {
    caption_ = text;
    Invalidate(false);
}

void CIconButton::OnSetFocus() { platform::gui::SetDoubleClickTimeMs(kFocusedDoubleClickMs); }
void CIconButton::OnKillFocus() { platform::gui::SetDoubleClickTimeMs(0); }

// ---- CTestButton

bool CTestButton::Create(std::string_view caption, const GuiFont* font, const Rect& r,
                         Wnd* parent, int id) {
    font_ = font;
    // These faces are loaded by numeric id rather than by base name.
    faces_[0] = LoadSkinBitmap(136);
    faces_[1] = LoadSkinBitmap(137);
    return CreateAt(parent, r.left, r.top, faces_[0], id, caption);
}

void CTestButton::DrawItem(MemDC& dc, bool pressed) {
    Blit(dc, faces_[pressed ? 1 : 0]);
    // No text colour is set, so the caption uses the surface's current one. The text comes from
    // Title().
    const int oldMode = dc.SetBkMode(platform::gui::kTransparent);
    const GuiFont* oldFont = dc.SelectFont(font_);
    dc.DrawText(Title(), ClientRect(), kCentredLine);
    dc.SelectFont(oldFont);
    dc.SetBkMode(oldMode);
}

}  // namespace ui::controls
