#pragma once
// Drawing helpers of the skin painter: the panel's colours and the shapes every face is made
// of (bevelled keys, recessed fields, indicators, glyphs). All coordinates are pixels of the
// bitmap being painted; rectangles are exclusive at right and bottom.

#include "platform/gui/colorref.h"
#include "platform/gui/mem_dc.h"
#include "platform/gui/wnd_types.h"

namespace resources::skin {

using platform::gui::ColorRef;
using platform::gui::MemDC;
using platform::gui::Rect;
using platform::gui::Rgb;

// The panel: dark grey-blue metal, amber legends, lit amber and green indicators.
namespace colour {
inline constexpr ColorRef kGround = Rgb(30, 32, 35);
inline constexpr ColorRef kGroundLight = Rgb(40, 43, 47);
inline constexpr ColorRef kEdgeLight = Rgb(70, 74, 80);
inline constexpr ColorRef kEdgeDark = Rgb(10, 11, 12);
inline constexpr ColorRef kOutline = Rgb(4, 4, 5);
inline constexpr ColorRef kCaption = Rgb(196, 128, 0);
inline constexpr ColorRef kAmberLit = Rgb(255, 178, 48);
inline constexpr ColorRef kAmberOff = Rgb(64, 44, 16);
inline constexpr ColorRef kGreenLit = Rgb(96, 255, 120);
inline constexpr ColorRef kGreenOff = Rgb(28, 56, 34);
inline constexpr ColorRef kRedLit = Rgb(255, 64, 48);
inline constexpr ColorRef kRedOff = Rgb(132, 36, 30);
inline constexpr ColorRef kGlyph = Rgb(208, 212, 218);
inline constexpr ColorRef kGlyphGrey = Rgb(84, 86, 90);
inline constexpr ColorRef kLcdDeep = Rgb(8, 16, 12);
inline constexpr ColorRef kLcdGlass = Rgb(16, 30, 24);
}  // namespace colour

// The faces of a key: up (raised), down (sunk, content one pixel lower right), grey (flat).
enum class KeyState { kUp, kDown, kGrey };

// Key colour schemes: the dark keys of most controls, the light keys of the mode buttons and
// the test button.
enum class KeyTone { kDark, kLight };

ColorRef Mix(ColorRef a, ColorRef b, int bWeight256);

void FillGradientV(MemDC& dc, const Rect& r, ColorRef top, ColorRef bottom);
// A one-pixel ring: top and left edges in one colour, bottom and right in the other.
void Ring(MemDC& dc, const Rect& r, ColorRef topLeft, ColorRef bottomRight);
// A bevelled key filling r, with a dark outline so it stands off the panel.
void Key(MemDC& dc, const Rect& r, KeyState state, KeyTone tone = KeyTone::kDark);
// A field set into the panel: dark outer ring, light lower-right ring, filled with fill.
void Recess(MemDC& dc, const Rect& r, ColorRef fill);

void FillTriangle(MemDC& dc, int x0, int y0, int x1, int y1, int x2, int y2, ColorRef c);
// A disc of radius r (pixels) centred on (cx, cy), which may lie between pixels.
void FillDisc(MemDC& dc, double cx, double cy, double r, ColorRef c);
// An indicator: lit draws a bright core with a soft halo, unlit a dark lens.
void LampBar(MemDC& dc, const Rect& r, bool lit, ColorRef litColour, ColorRef offColour);
void LampDisc(MemDC& dc, double cx, double cy, double r, bool lit, ColorRef litColour,
              ColorRef offColour);

// Our program mark: a sine wave crossing a ring, in a box of size x size at (x, y).
void Logo(MemDC& dc, int x, int y, int size, ColorRef ring, ColorRef wave);

}  // namespace resources::skin
