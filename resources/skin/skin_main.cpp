// The main window's skin, 1024 x 620. Bands that the window stretches when it grows (title
// band, display area, button row, mode band, left filler, the gap between the lower panels,
// the patches at P5 and P14) hold only what is constant along their stretch direction:
// horizontal rules in horizontal bands, vertical rules in vertical ones, plain ground in
// patches stretched both ways. Captions and frames sit in the copied regions.
#include <string_view>

#include "platform/gui/gui_font.h"
#include "resources/skin/skin_layout.h"
#include "resources/skin/skin_painter.h"
#include "resources/strings/ui_strings.h"

namespace resources::skin {

namespace {

using platform::gui::GuiFont;

constexpr int W = kMainSkinWidth;
constexpr int H = kMainSkinHeight;

void HLine(MemDC& dc, int x0, int x1, int y, ColorRef c) { dc.FillRect(Rect{x0, y, x1, y + 1}, c); }
void VLine(MemDC& dc, int x, int y0, int y1, ColorRef c) { dc.FillRect(Rect{x, y0, x + 1, y1}, c); }

// A group legend: the caption at (x, y) (top left), followed by an engraved rule to right
// when there is room for one.
void Legend(MemDC& dc, const GuiFont& font, int x, int y, std::string_view text, int right = 0) {
    dc.SelectFont(&font);
    dc.SetBkMode(platform::gui::kTransparent);
    dc.SetTextColor(colour::kCaption);
    dc.SetTextAlign(platform::gui::kTaLeft | platform::gui::kTaTop);
    dc.TextOut(x, y, text);
    const int end = x + dc.GetTextExtent(text).cx + 4;
    if (right > end + 4) {
        const int mid = y + font.CellHeight() / 2;
        HLine(dc, end, right, mid, Mix(colour::kCaption, colour::kGround, 170));
        HLine(dc, end, right, mid + 1, colour::kEdgeDark);
    }
}

// A legend centred over the span [x0, x1).
void LegendCentred(MemDC& dc, const GuiFont& font, int x0, int x1, int y, std::string_view text) {
    dc.SelectFont(&font);
    Legend(dc, font, (x0 + x1 - dc.GetTextExtent(text).cx) / 2, y, text);
}

// A frame set into the panel round the control at r (the control covers r itself).
void FrameAround(MemDC& dc, const Rect& r) {
    Ring(dc, Rect{r.left - 2, r.top - 2, r.right + 2, r.bottom + 2}, colour::kEdgeDark, colour::kEdgeLight);
    Ring(dc, Rect{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1}, colour::kOutline, colour::kOutline);
}

void PaintBands(MemDC& dc) {
    dc.FillRect(Rect{0, 0, W, H}, colour::kGround);
    // Title band: brushed top plate with a rule under it, the whole width.
    FillGradientV(dc, Rect{0, 0, W, 27}, Rgb(52, 55, 61), Rgb(32, 34, 38));
    HLine(dc, 0, W, 0, colour::kEdgeLight);
    HLine(dc, 0, W, 27, colour::kOutline);
    // Left column edge, down to the bottom band; it frames the display on the left.
    VLine(dc, 176, 28, 565, colour::kOutline);
    VLine(dc, 175, 28, 565, colour::kEdgeLight);
    // Right strip edge beside the display, down to the mode band.
    VLine(dc, 998, 28, 323, colour::kOutline);
    VLine(dc, 999, 28, 323, Mix(colour::kGround, colour::kEdgeLight, 96));
    // Button row under the display: a rule on top.
    HLine(dc, 177, 998, 299, colour::kOutline);
    HLine(dc, 177, 998, 300, Mix(colour::kGround, colour::kEdgeLight, 96));
    // Mode band: a lighter plate between two rules.
    FillGradientV(dc, Rect{177, 324, W, 365}, colour::kGroundLight, colour::kGround);
    HLine(dc, 177, W, 323, colour::kOutline);
    HLine(dc, 177, W, 324, Mix(colour::kGroundLight, colour::kEdgeLight, 128));
    HLine(dc, 177, W, 365, colour::kOutline);
    // The rule over the bottom band.
    HLine(dc, 0, W, 563, colour::kOutline);
    HLine(dc, 0, W, 564, Mix(colour::kGround, colour::kEdgeLight, 96));
}

void PaintLegends(MemDC& dc) {
    const GuiFont title = GuiFont::Create(16, 0, 500, "Terminal");
    const GuiFont legend = GuiFont::Create(12, 0, 500, "Terminal");
    Legend(dc, title, 32, 6, ui_text::kAppTitle);

    // Left column, each legend over its group, with a rule out to the column's edge.
    constexpr int kRight = 166;
    Legend(dc, legend, 5, 33, ui_text::kCapAttenuator, kRight);
    Legend(dc, legend, 5, 79, ui_text::kCapFrontEnd, kRight);
    Legend(dc, legend, 5, 129, ui_text::kCapRefLevel, kRight);
    Legend(dc, legend, 5, 169, ui_text::kCapScale, kRight);
    Legend(dc, legend, 5, 270, ui_text::kCapSpan, kRight);
    Legend(dc, legend, 5, 310, ui_text::kCapCfStep, kRight);
    Legend(dc, legend, 5, 350, ui_text::kCapWheelStep, kRight);
    Legend(dc, legend, 5, 451, ui_text::kCapRate, kRight);
    Legend(dc, legend, 5, 498, ui_text::kCapSource, kRight);

    // Lower left panel.
    Legend(dc, legend, 181, 372, ui_text::kCapBandwidth);
    LegendCentred(dc, legend, 437, 489, 382, ui_text::kCapAveraging);
    LegendCentred(dc, legend, 507, 529, 382, ui_text::kCapBlanker);

    // Lower right panel.
    Legend(dc, legend, 545, 372, ui_text::kCapMarkers);
    Legend(dc, legend, 545, 437, ui_text::kCapAgc);
    LegendCentred(dc, legend, 907, 946, 377, ui_text::kCapDetector);
    LegendCentred(dc, legend, 960, 982, 382, ui_text::kCapNoiseReduction);
    LegendCentred(dc, legend, 992, 1014, 382, ui_text::kCapVolume);
    Legend(dc, legend, 597, 442, ui_text::kCapLists, 946);
}

}  // namespace

void PaintMainSkin(MemDC& dc) {
    PaintBands(dc);
    // Frames round the frequency readout, the passband display, the S-meter, the list panel
    // and the transport keys.
    FrameAround(dc, Rect{4, 226, 166, 266});
    FrameAround(dc, Rect{6, 588, 130, 608});
    FrameAround(dc, Rect{221, 368, 425, 515});
    FrameAround(dc, Rect{597, 370, 907, 438});
    FrameAround(dc, Rect{597, 457, 946, 535});
    PaintLegends(dc);
}

}  // namespace resources::skin
