#pragma once
// The painters of the skin's bitmaps. Each paints the whole of a bitmap that the caller has
// already created at its size; the skin store calls them once per bitmap, at first use.

#include "resources/skin/skin_draw.h"

namespace resources::skin {

// Push-button faces (U, D, G): a key with a glyph, or a plain key for captioned buttons.
enum class Glyph {
    kNone, kArrowUp, kArrowDown, kArrowLeft, kArrowRight, kStop, kPlay, kRecord,
    kLogo, kMinimize, kMaximize, kExit,
};
void PaintPushFace(MemDC& dc, Glyph glyph, KeyState state);

// Check-button faces (UU, UC, DU, DC). The dark and rate keys carry their lamp in the top
// 8 pixels, above the caption; the square key a lamp in its middle; the mode key a green lamp
// in its left 18 pixels, beside its left-aligned caption.
enum class CheckKind { kDark, kRate, kSquare, kMode };
void PaintCheckFace(MemDC& dc, CheckKind kind, bool pressed, bool checked);

void PaintTestFace(MemDC& dc, bool pressed);  // 136, 137: a light key for dark text
void PaintValueLabel(MemDC& dc);              // 149
void PaintSliderTrack(MemDC& dc);             // 187, 207
void PaintSliderKnob(MemDC& dc);              // 188
void PaintFreqReadout(MemDC& dc);             // 189
void PaintListPanel(MemDC& dc);               // 190
void PaintStatusStrip(MemDC& dc);             // 201, 202, 205
void PaintRecordBar(MemDC& dc);               // 206
void PaintSliderDialog(MemDC& dc);            // "BKGDLGSLIDER"
void PaintProgramIcon(MemDC& dc);             // 128
void PaintMainSkin(MemDC& dc);                // 422
void PaintServerSkin(MemDC& dc);              // 239

}  // namespace resources::skin
