// Button faces: keys with glyphs and lamps.
#include "resources/skin/skin_painter.h"

namespace resources::skin {

namespace {

using platform::gui::Pen;

// Centres the glyph in the bitmap, shifted by (ox, oy). The ink is grey on a grey key, lit amber
// on a pressed one and the plain glyph colour otherwise; stop, play, record, logo and exit choose
// their own colours by the same three cases.
void DrawGlyph(MemDC& dc, Glyph glyph, KeyState state, int ox, int oy) {
    const int w = dc.Width(), h = dc.Height();
    const bool grey = state == KeyState::kGrey;
    const bool down = state == KeyState::kDown;
    const ColorRef ink = grey ? colour::kGlyphGrey : down ? colour::kAmberLit : colour::kGlyph;
    const int cx = w / 2 + ox, cy = h / 2 + oy;
    switch (glyph) {
        case Glyph::kNone:
            break;
        case Glyph::kArrowUp:
            // The base is ten pixels wide two rows below the centre and the apex is four rows
            // above it, so the scanned box is 11 x 7 pixels.
            FillTriangle(dc, cx - 5, cy + 2, cx + 5, cy + 2, cx, cy - 4, ink);
            break;
        case Glyph::kArrowDown:
            FillTriangle(dc, cx - 5, cy - 3, cx + 5, cy - 3, cx, cy + 3, ink);
            break;
        case Glyph::kArrowLeft:
            FillTriangle(dc, cx + 2, cy - 5, cx + 2, cy + 5, cx - 4, cy, ink);
            break;
        case Glyph::kArrowRight:
            FillTriangle(dc, cx - 3, cy - 5, cx - 3, cy + 5, cx + 3, cy, ink);
            break;
        case Glyph::kStop: {
            const ColorRef c = grey ? colour::kGlyphGrey : down ? colour::kAmberLit : colour::kGlyph;
            // When pressed, a 10 x 10 square blended 150/256 toward the ground lies under the 8 x
            // 8 stop square as a glow.
            if (down) dc.FillRect(Rect{cx - 5, cy - 5, cx + 5, cy + 5}, Mix(c, colour::kGround, 150));
            dc.FillRect(Rect{cx - 4, cy - 4, cx + 4, cy + 4}, c);
            break;
        }
        case Glyph::kPlay: {
            const ColorRef c = grey ? colour::kGlyphGrey : down ? colour::kGreenLit : colour::kGlyph;
            if (down) FillTriangle(dc, cx - 5, cy - 6, cx - 5, cy + 6, cx + 6, cy, Mix(c, colour::kGround, 150));
            FillTriangle(dc, cx - 4, cy - 5, cx - 4, cy + 5, cx + 5, cy, c);
            break;
        }
        case Glyph::kRecord:
            // A grey key gets a flat disc; otherwise the record lamp is lit exactly while the key
            // is pressed.
            if (grey) FillDisc(dc, cx, cy, 4.5, colour::kGlyphGrey);
            else LampDisc(dc, cx, cy, 4.5, down, colour::kRedLit, colour::kRedOff);
            break;
        case Glyph::kLogo:
            // The logo box is a square of side w - 4 with a two-pixel margin, so the bitmap's
            // height is not used.
            Logo(dc, 2 + ox, 2 + oy, w - 4, grey ? colour::kGlyphGrey : colour::kCaption,
                 grey ? colour::kGlyphGrey : down ? colour::kAmberLit : colour::kGlyph);
            break;
        case Glyph::kMinimize:
            dc.FillRect(Rect{cx - 5, cy + 3, cx + 5, cy + 5}, ink);
            break;
        case Glyph::kMaximize: {
            // A two-pixel title bar over a 10 x 10 one-pixel frame.
            dc.FillRect(Rect{cx - 5, cy - 5, cx + 5, cy - 3}, ink);
            Ring(dc, Rect{cx - 5, cy - 5, cx + 5, cy + 5}, ink, ink);
            break;
        }
        case Glyph::kExit: {
            const ColorRef c = grey ? colour::kGlyphGrey : down ? colour::kRedLit : Rgb(236, 120, 100);
            const Pen old = dc.SelectPen(c);
            // Each diagonal is drawn twice, one pixel apart sideways, to make a two-pixel cross;
            // the pen is put back afterwards.
            for (int t = 0; t < 2; ++t) {
                dc.MoveTo(cx - 4 + t, cy - 4);
                dc.LineTo(cx + 5 + t, cy + 5);
                dc.MoveTo(cx + 4 - t, cy - 4);
                dc.LineTo(cx - 5 - t, cy + 5);
            }
            dc.SelectPen(old);
            break;
        }
    }
}

}  // namespace

void PaintPushFace(MemDC& dc, Glyph glyph, KeyState state) {
    dc.FillRect(Rect{0, 0, dc.Width(), dc.Height()}, colour::kGround);
    Key(dc, Rect{0, 0, dc.Width(), dc.Height()}, state);
    // A pressed face moves its glyph one pixel right and down, matching the sunk key.
    const int shift = state == KeyState::kDown ? 1 : 0;
    DrawGlyph(dc, glyph, state, shift, shift);
}

void PaintCheckFace(MemDC& dc, CheckKind kind, bool pressed, bool checked) {
    const int w = dc.Width(), h = dc.Height();
    const KeyTone tone = kind == CheckKind::kMode ? KeyTone::kLight : KeyTone::kDark;
    Key(dc, Rect{0, 0, w, h}, pressed ? KeyState::kDown : KeyState::kUp, tone);
    const int s = pressed ? 1 : 0;
    switch (kind) {
        case CheckKind::kDark:
        case CheckKind::kRate: {
            // The caption is laid out 8 pixels below the top; the lamp lives above it.
            const int half = kind == CheckKind::kDark ? 8 : 6;
            LampBar(dc, Rect{w / 2 - half + s, 3 + s, w / 2 + half + s, 6 + s}, checked,
                    colour::kAmberLit, colour::kAmberOff);
            break;
        }
        case CheckKind::kSquare:
            LampBar(dc, Rect{w / 2 - 4 + s, h / 2 - 4 + s, w / 2 + 4 + s, h / 2 + 4 + s}, checked,
                    colour::kAmberLit, colour::kAmberOff);
            break;
        case CheckKind::kMode:
            // A mode key shows a green disc near its left edge, centred vertically, and moved with
            // the face when pressed.
            LampDisc(dc, 9.5 + s, h / 2.0 + s, 3.5, checked, colour::kGreenLit, colour::kGreenOff);
            break;
    }
}

void PaintTestFace(MemDC& dc, bool pressed) {
    Key(dc, Rect{0, 0, dc.Width(), dc.Height()}, pressed ? KeyState::kDown : KeyState::kUp,
        KeyTone::kLight);
}

}  // namespace resources::skin
