// One card drawn with every MemDC operation and every face, compared with its golden image.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gui/gui_font.h"
#include "platform/gui/mem_dc.h"
#include "platform/gui/testbench/golden.h"

namespace {

using namespace platform::gui;

void Caption(MemDC& dc, const GuiFont& f, int x, int y, const char* text) {
    dc.SelectFont(&f);
    dc.SetBkMode(kTransparent);
    dc.SetTextColor(0x009CC4);
    dc.SetTextAlign(kTaLeft | kTaTop);
    dc.TextOut(x, y, text);
}

MemDC DrawTestCard() {
    MemDC dc(480, 360);
    dc.FillRect({0, 0, 480, 360}, 0x191919);
    const GuiFont label = GuiFont::Create(11, 0, 500, "verdana");
    const GuiFont button = GuiFont::Create(12, 0, 500, "Terminal");
    const GuiFont title = GuiFont::Create(16, 0, 500, "Terminal");
    const GuiFont mode = GuiFont::Create(14, 0, 400, "Terminal");
    const GuiFont status = GuiFont::Create(12, 5, 500, "Verdana");
    const GuiFont small = GuiFont::CreatePoint(68, "Verdana");
    const GuiFont large = GuiFont::Create(36, 15, 400, "Arial Rounded MT Bold");
    const GuiFont hz = GuiFont::Create(24, 9, 400, "Arial Rounded MT Bold");
    const GuiFont roman = GuiFont::Create(16, 0, 400, "Roman");

    // Lines: copy pen, end points excluded; a polyline arrowhead; a grid in merge pen over the
    // passband highlight.
    Caption(dc, label, 4, 2, "lines / polyline / merge");
    dc.SelectPen(0xFFFFFF);
    dc.MoveTo(8, 20);
    dc.LineTo(80, 20);
    dc.MoveTo(8, 24);
    dc.LineTo(80, 60);
    // Starting again at (8, 24) gives the diagonal and the vertical a shared first pixel, so with
    // end points excluded the corner is still drawn while neither line's last pixel is.
    dc.MoveTo(8, 24);
    dc.LineTo(8, 60);
    const Point arrow[] = {{30, 62}, {35, 57}, {40, 62}};
    dc.SelectPen(0x0000FF);
    dc.Polyline(arrow);
    // The highlight is filled before the grid so that merge pen combines each grid pixel with it;
    // the grid runs from 84 to 156 and from 16 to 64, past the highlight, so part of every line
    // merges with the plain background instead.
    dc.FillRect({90, 18, 150, 62}, 0x364545);
    dc.SelectPen(0x202020);
    dc.SetRop2(kR2MergePen);
    // Five rows at y = 18, 29, 40, 51 and 62.
    for (int y = 18; y <= 62; y += 11) {
        dc.MoveTo(84, y);
        dc.LineTo(156, y);
    }
    // Five columns at x = 90, 105, 120, 135 and 150.
    for (int x = 90; x <= 150; x += 15) {
        dc.MoveTo(x, 16);
        dc.LineTo(x, 64);
    }
    // Back to copy pen, or every later line and rectangle outline would be merged too.
    dc.SetRop2(kR2CopyPen);

    // Rectangles: pen and brush, pen and null brush; set pixels.
    Caption(dc, label, 164, 2, "rect / null brush / pixels");
    dc.SelectPen(0x00FFFF);
    dc.SelectBrush(0x804000);
    dc.Rectangle(164, 18, 204, 50);
    dc.SelectBrush(Brush{true, 0});
    dc.Rectangle(210, 18, 250, 50);
    // Ten pixels on a diagonal three apart, from (256, 20) to (283, 47); the first two channels
    // trade off by 25 a step, so i = 9 gives Rgb(225, 30, 128).
    for (int i = 0; i < 10; ++i) dc.SetPixel(256 + 3 * i, 20 + 3 * i, Rgb(25 * i, 255 - 25 * i, 128));

    // Window and viewport origins: the same square drawn at logical (0, 0) twice.
    Caption(dc, label, 300, 2, "origins");
    // The viewport origin moves logical (0, 0) to device (300, 18), so the first square covers
    // 300..320 by 18..38.
    dc.SetViewportOrg(300, 18);
    dc.SelectPen(0x00FF00);
    dc.Rectangle(0, 0, 20, 20);
    // The window origin then shifts the same logical square again, so the golden image shows both
    // origins applied together; both are reset below so the following sections draw in device
    // coordinates.
    dc.SetWindowOrg(-30, -10);
    dc.SelectPen(0xFF00FF);
    dc.Rectangle(0, 0, 20, 20);
    dc.SetWindowOrg(0, 0);
    dc.SetViewportOrg(0, 0);

    // Edges.
    Caption(dc, label, 372, 2, "etched / bump");
    dc.FillRect({372, 18, 476, 62}, 0xC0C0C0);
    dc.DrawEdge({376, 22, 420, 58}, Edge::kEtched);
    dc.DrawEdge({428, 22, 472, 58}, Edge::kBump);

    // Copies: block copy, nearest stretch of a 2 x 1 pattern and of a checker, alpha 96.
    Caption(dc, label, 4, 70, "bitblt / stretch / alpha 96");
    // Neighbouring cells alternate, because (x + y) & 1 flips with each step in x or y.
    MemDC checker(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) checker.SetPixel(x, y, ((x + y) & 1) ? 0xFFFFFF : 0x0000C0);
    dc.BitBlt(8, 88, 4, 4, checker, 0, 0);
    // Four source pixels stretched to 30 is 7.5 destination pixels each, so nearest sampling has
    // to give some source pixels 7 and others 8.
    dc.StretchBlt(20, 88, 30, 30, checker, 0, 0, 4, 4);
    MemDC pair(2, 1);
    pair.SetPixel(0, 0, 0x0000FF);
    pair.SetPixel(1, 0, 0x00FF00);
    // Two pixels into 5 cannot split evenly, which checks how the stretch rounds; the 50-wide copy
    // below gives each exactly 25.
    dc.StretchBlt(56, 88, 5, 8, pair, 0, 0, 2, 1);
    dc.StretchBlt(66, 88, 50, 8, pair, 0, 0, 2, 1);
    // Six 20-wide bars from x = 122 to 242; the last, x = 5, is Rgb(255, 0, 200).
    for (int x = 0; x < 6; ++x) dc.FillRect({122 + 20 * x, 88, 142 + 20 * x, 118}, Rgb(51 * x, 255 - 51 * x, 40 * x));
    MemDC overlay(1, 1);
    overlay.FillRect({0, 0, 1, 1}, 0x364545);
    // The 1 x 1 source is stretched over 130..234 by 96..110, which crosses several bars, so the
    // alpha-96 blend shows over several different colours.
    dc.AlphaBlend(130, 96, 104, 14, overlay, 0, 0, 1, 1, 96);

    // Waterfall rows: 32-bit bottom-up device-independent rows through a colour ramp.
    Caption(dc, label, 252, 70, "DIB rows (bottom-up)");
    // 30 rows of 200 pixels, row r starting at r * 200.
    std::vector<std::uint32_t> rows(200 * 30);
    for (int r = 0; r < 30; ++r)
        for (int x = 0; x < 200; ++x)
            rows[r * 200 + x] = static_cast<std::uint32_t>(((x + r * 4) & 0xFF) << 16 | (r * 8) << 8 | (255 - x));
    dc.SetDIBits32(252, 88, 200, 30, rows.data());

    // TextOut anchors: the cross marks each anchor point.
    Caption(dc, label, 4, 124, "TextOut anchors (left/centre/right x top/bottom)");
    dc.SelectFont(&button);
    dc.SetTextColor(0x0080C4);
    dc.SetBkMode(kTransparent);
    const unsigned hAligns[] = {kTaLeft, kTaCenter, kTaRight};
    const unsigned vAligns[] = {kTaTop, kTaBottom};
    int n = 0;
    for (unsigned v : vAligns) {
        for (unsigned h : hAligns) {
            // n runs 0..5: x steps through 60, 190 and 320 and y is 146 for the top anchors and
            // 170 for the bottom ones.
            const int x = 60 + 130 * (n % 3), y = 146 + 24 * (n / 3);
            dc.SetTextAlign(h | v);
            dc.TextOut(x, y, "14.150");
            // The cross is drawn after the text so it stays visible on top of the glyphs.
            dc.SetPixel(x, y, 0x0000FF);
            dc.SetPixel(x - 2, y, 0x0000FF);
            dc.SetPixel(x + 2, y, 0x0000FF);
            dc.SetPixel(x, y - 2, 0x0000FF);
            dc.SetPixel(x, y + 2, 0x0000FF);
            ++n;
        }
    }

    // DrawText in button cells: centred, and left-aligned after an 18-pixel indent.
    Caption(dc, label, 4, 196, "DrawText centre+vcentre / left+vcentre / opaque");
    const char* captions[] = {"Off", "10 dB", "Presel", "/RTTY"};
    for (int i = 0; i < 4; ++i) {
        // Cells are 39 wide on a 45-pixel stride, the last covering 143..182.
        const Rect cell{8 + 45 * i, 212, 47 + 45 * i, 232};
        dc.FillRect(cell, 0x303030);
        dc.SelectFont(&button);
        dc.SetTextColor(0x0080C4);
        // The text rectangle starts 8 pixels below the cell top, so vertical centring uses
        // 220..232 and the caption sits low in its cell.
        dc.DrawText(captions[i], {cell.left, cell.top + 8, cell.right, cell.bottom},
                    kDtCenter | kDtVCenter | kDtSingleLine);
    }
    dc.SelectFont(&mode);
    dc.SetTextColor(0x001010);
    dc.FillRect({190, 210, 239, 235}, 0x40A0A0);
    // Without kDtCenter the text is left-aligned from x = 208, 18 pixels into the 190 fill.
    dc.DrawText("USB", {208, 210, 239, 235}, kDtVCenter | kDtSingleLine);
    dc.SelectFont(&status);
    // Opaque mode fills behind each glyph with the background colour, which stands out against the
    // lighter field filled below.
    dc.SetBkMode(kOpaque);
    dc.SetBkColor(0x191919);
    dc.SetTextColor(0x0080C4);
    dc.FillRect({250, 210, 470, 234}, 0x606060);
    dc.SetTextAlign(kTaLeft | kTaTop);
    dc.TextOut(254, 214, "00:12:34  UTC 2026/12/12");
    // Back to transparent, or the faces below would get the background fill as well.
    dc.SetBkMode(kTransparent);

    // Faces.
    Caption(dc, label, 4, 240, "faces");
    dc.SetTextAlign(kTaLeft | kTaTop);
    dc.SetTextColor(0xFFFFFF);
    struct Sample { const GuiFont* f; const char* text; int x, y; };
    const Sample samples[] = {
        {&button, "Terminal 12/500 AaBb 0123", 8, 256},
        {&title, "Terminal 16/500", 8, 270},
        {&mode, "Terminal 14/400", 8, 288},
        {&status, "Verdana 12 w5/500 Time File", 8, 304},
        {&label, "verdana 11 -20 dB", 8, 318},
        {&small, "Verdana 6.8pt Freq: 14150.000kHz", 8, 332},
        {&roman, "Roman 16 About", 8, 342},
    };
    for (const Sample& s : samples) {
        dc.SelectFont(s.f);
        dc.TextOut(s.x, s.y, s.text);
    }
    // The frequency readout's anchors: large MHz.kHz right/bottom, small Hz left/top.
    dc.FillRect({250, 260, 412, 300}, 0x202828);
    dc.SetTextColor(0x0038CBF5);
    dc.SelectFont(&large);
    dc.SetTextAlign(kTaRight | kTaBottom);
    // Right/bottom anchoring at (372, 300) makes the large digits end at x = 372 and sit on the
    // bottom edge of the panel, whatever their width.
    dc.TextOut(412 - 40, 300, " 14.150");
    dc.SelectFont(&hz);
    dc.SetTextAlign(kTaLeft | kTaTop);
    // Left/top anchoring at (374, 266) starts the small digits 2 pixels right of where the large
    // ones end.
    dc.TextOut(412 - 38, 266, "000");
    return dc;
}

TEST(TestCard, EveryOperationAndFaceMatchesTheGolden) {
    const MemDC card = DrawTestCard();
    EXPECT_MATCHES_GOLDEN(card.Image(), "testcard");
    // Drawing again gives the same pixels: nothing depends on state left by the first run.
    EXPECT_TRUE(DrawTestCard().Image() == card.Image());
}

}  // namespace
