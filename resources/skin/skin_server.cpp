// The server window's skin, 550 x 515: a title band with the program's name between the logo
// key (4, 3) and the minimise and exit keys (500, 3) and (525, 3); a recessed well round the
// log pane at (5, 30)-(545, 476); and a lower band under it for the six status labels.
#include "platform/gui/gui_font.h"
#include "resources/skin/skin_painter.h"
#include "resources/skin/skin_store.h"
#include "resources/strings/server_strings.h"

namespace resources::skin {

namespace {

constexpr int W = kServerSkinWidth;
constexpr int H = kServerSkinHeight;
constexpr int kTitleBottom = 27;

void HLine(MemDC& dc, int x0, int x1, int y, ColorRef c) { dc.FillRect(Rect{x0, y, x1, y + 1}, c); }

}  // namespace

void PaintServerSkin(MemDC& dc) {
    dc.FillRect(Rect{0, 0, W, H}, colour::kGround);
    FillGradientV(dc, Rect{0, 0, W, kTitleBottom}, Rgb(52, 55, 61), Rgb(32, 34, 38));
    HLine(dc, 0, W, 0, colour::kEdgeLight);
    HLine(dc, 0, W, kTitleBottom, colour::kOutline);
    Ring(dc, Rect{0, 0, W, H}, colour::kEdgeLight, colour::kOutline);

    const platform::gui::GuiFont title = platform::gui::GuiFont::Create(16, 0, 500, "Roman");
    dc.SelectFont(&title);
    dc.SetBkMode(platform::gui::kTransparent);
    dc.SetTextColor(colour::kCaption);
    dc.SetTextAlign(platform::gui::kTaLeft | platform::gui::kTaTop);
    dc.TextOut(32, 6, server_text::kAppTitle);
    dc.SelectFont(nullptr);

    // The pane's well: its outer rings sit just outside the pane, which covers the rest.
    Ring(dc, Rect{3, 28, 547, 478}, colour::kEdgeDark, colour::kEdgeLight);
    Ring(dc, Rect{4, 29, 546, 477}, colour::kOutline, colour::kOutline);
    dc.FillRect(Rect{5, 30, 545, 476}, Rgb(0, 0, 0));

    // The lower band, a shade lighter than the ground.
    FillGradientV(dc, Rect{1, 478, W - 1, H - 1}, colour::kGroundLight, colour::kGround);
}

}  // namespace resources::skin
