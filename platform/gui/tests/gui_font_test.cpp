/*
 * Checks how GuiFont maps each requested face name, in any letter case, to an installed family,
 * and its rules for height, weight and width. It then checks MemDC text drawing: anchoring, opaque
 * backgrounds and centred DrawText. Measured extents must equal the font's own advance, and drawn
 * pixels must equal those of a plain QPainter. kFaces pairs each requested face with the family
 * and boldness it must resolve to, and the loops repeat the checks for every face and several
 * heights.
 */
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <string>
#include <vector>

#include "platform/gui/gui_font.h"
#include "platform/gui/gui_log.h"
#include "platform/gui/mem_dc.h"

namespace {

using namespace platform::gui;

// face is the name requested, family is the family expected after mapping, and bold tells whether
// the resolved font is bold when weight 400 is requested.
struct FaceCase { const char* face; const char* family; bool bold; };
const FaceCase kFaces[] = {
    {"Terminal", "DejaVu Sans Mono", false},
    {"Verdana", "DejaVu Sans", false},
    {"verdana", "DejaVu Sans", false},
    {"Roman", "DejaVu Serif", false},
    {"Arial Rounded MT Bold", "Liberation Sans", true},
};

TEST(GuiFont, EachFaceResolvesToItsStandIn) {
    for (const FaceCase& c : kFaces) {
        const GuiFont f = GuiFont::Create(16, 0, 400, c.face);
        EXPECT_EQ(f.Family(), c.family) << c.face;
        const QFontInfo info(f.Font());
        // QFontInfo reports the font that was actually matched, so the mapped family must exist on
        // the system and not only be named.
        EXPECT_EQ(info.family().toStdString(), c.family) << c.face;
        EXPECT_EQ(info.bold(), c.bold) << c.face;
        // Each font turns antialiasing off, which the pixel-for-pixel comparison later in this
        // file depends on.
        EXPECT_FALSE(f.Font().styleStrategy() & QFont::PreferAntialias) << c.face;
        EXPECT_TRUE(f.Font().styleStrategy() & QFont::NoAntialias) << c.face;
    }
    // Weight 700 makes the font bold and 500 does not.
    EXPECT_TRUE(GuiFont::Create(16, 0, 700, "Terminal").IsBold());
    EXPECT_FALSE(GuiFont::Create(16, 0, 500, "Terminal").IsBold());
}

TEST(GuiFont, PositiveHeightIsTheCellNegativeTheCharacter) {
    for (const FaceCase& c : kFaces) {
        // A positive height is the whole cell: 12 gives a text extent 12 pixels high.
        const GuiFont cell12 = GuiFont::Create(12, 0, 500, c.face);
        EXPECT_EQ(cell12.CellHeight(), 12) << c.face;
        MemDC dc(40, 20);
        dc.SelectFont(&cell12);
        EXPECT_EQ(dc.GetTextExtent("Ag").cy, 12) << c.face;
        // A negative height sets the character's pixel size instead, so the cell comes out taller
        // than 12.
        const GuiFont char12 = GuiFont::Create(-12, 0, 500, c.face);
        EXPECT_EQ(char12.Font().pixelSize(), 12) << c.face;
        EXPECT_GT(char12.CellHeight(), 12) << c.face;
    }
    // 6.8 points at 96 pixels per inch: a 9-pixel character.
    EXPECT_EQ(GuiFont::CreatePoint(68, "Verdana").Font().pixelSize(), 9);
}

// A nonzero width sets the average character width, to within one pixel, while the cell height
// stays that of the natural font.
TEST(GuiFont, WidthStretchesToTheAverageCharacter) {
    const GuiFont natural = GuiFont::Create(36, 0, 400, "Arial Rounded MT Bold");
    const GuiFont narrow = GuiFont::Create(36, 15, 400, "Arial Rounded MT Bold");
    const int w = QFontMetrics(narrow.Font()).averageCharWidth();
    EXPECT_NEAR(w, 15, 1);
    EXPECT_EQ(narrow.CellHeight(), natural.CellHeight());
    const GuiFont status = GuiFont::Create(12, 5, 500, "Verdana");
    EXPECT_NEAR(QFontMetrics(status.Font()).averageCharWidth(), 5, 1);
}

// Two requests for the same missing face write only one log line. Both requests fall back to the
// same family, and the first keeps its requested cell height of 12.
TEST(GuiFont, AMissingFaceLogsOneLineAndFallsBack) {
    std::vector<std::string> lines;
    // The previous sink is restored straight after the two requests, so later tests log wherever
    // they did before.
    const GuiLogSink previous = SetGuiLogSink([&](const std::string& l) { lines.push_back(l); });
    const GuiFont a = GuiFont::Create(12, 0, 400, "No Such Face");
    const GuiFont b = GuiFont::Create(20, 0, 700, "No Such Face");
    SetGuiLogSink(previous);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("No Such Face"), std::string::npos);
    EXPECT_EQ(a.Family(), "DejaVu Sans");
    EXPECT_EQ(QFontInfo(b.Font()).family().toStdString(), "DejaVu Sans");
    EXPECT_EQ(a.CellHeight(), 12);
}

// The extent of the ink, or an empty rectangle when nothing was drawn.
Rect Ink(const MemDC& dc, ColorRef background) {
    // The bounds start inverted, with left and top at the far edges and right and bottom at -1, so
    // the first differing pixel sets all four; right and bottom end up one past the ink.
    Rect r{dc.Width(), dc.Height(), -1, -1};
    for (int y = 0; y < dc.Height(); ++y)
        for (int x = 0; x < dc.Width(); ++x)
            if (dc.GetPixel(x, y) != background) {
                r.left = std::min(r.left, x);
                r.top = std::min(r.top, y);
                r.right = std::max(r.right, x + 1);
                r.bottom = std::max(r.bottom, y + 1);
            }
    return r;
}

TEST(MemDCText, RightAndBottomAnchoredTextEndsAtItsAnchor) {
    for (const FaceCase& c : kFaces) {
        for (int height : {12, 16, 36}) {
            const GuiFont f = GuiFont::Create(height, 0, 500, c.face);
            MemDC dc(200, 80);
            dc.SelectFont(&f);
            dc.SetBkMode(kTransparent);
            dc.SetTextColor(0xFFFFFF);
            dc.SetTextAlign(kTaRight | kTaBottom);
            dc.TextOut(150, 60, "14.150g");
            const Rect ink = Ink(dc, 0);
            // With right and bottom alignment, the anchor (150, 60) is the exclusive corner, so
            // the ink must end at or before it. The slack is 3 pixels across and 2 plus a sixth of
            // the height down, for example 2 + 6 = 8 at height 36.
            EXPECT_LE(ink.right, 150) << c.face << " " << height;
            EXPECT_GE(ink.right, 150 - 3) << c.face << " " << height;
            EXPECT_LE(ink.bottom, 60) << c.face << " " << height;
            EXPECT_GE(ink.bottom, 60 - 2 - height / 6) << c.face << " " << height;
        }
    }
}

TEST(MemDCText, TopLeftAnchorsCentreAndOpaqueBackground) {
    const GuiFont f = GuiFont::Create(16, 0, 500, "Terminal");
    MemDC dc(100, 40);
    dc.SelectFont(&f);
    dc.SetTextColor(0xFFFFFF);
    dc.SetBkColor(0x191919);
    dc.SetBkMode(kOpaque);
    dc.SetTextAlign(kTaLeft | kTaTop);
    dc.TextOut(10, 5, "000");
    const Size ext = dc.GetTextExtent("000");
    EXPECT_EQ(ext.cy, 16);
    EXPECT_EQ(dc.GetPixel(10, 5), 0x191919u);  // the background box starts at the anchor
    // The box covers exactly the text extent: (10 + cx - 1, 5 + 15) is its last pixel. The pixel
    // one past the right edge and the pixel left of the anchor stay black.
    EXPECT_EQ(dc.GetPixel(10 + ext.cx - 1, 5 + 15), 0x191919u);
    EXPECT_EQ(dc.GetPixel(10 + ext.cx, 5), 0u);
    EXPECT_EQ(dc.GetPixel(9, 5), 0u);

    MemDC c(100, 40);
    c.SelectFont(&f);
    c.SetTextColor(0xFFFFFF);
    c.SetBkMode(kTransparent);
    // DrawText returns the height it drew, which is 16 for one line of this font.
    const int h = c.DrawText("Off", {0, 0, 39, 20}, kDtCenter | kDtVCenter | kDtSingleLine);
    EXPECT_EQ(h, 16);
    const Rect ink = Ink(c, 0);
    const int inkCentreX2 = ink.left + ink.right;  // twice the centre, in pixels
    // The box spans 0 to 39, so twice the ink centre should be near 39; the tolerance of 3 is one
    // and a half pixels.
    EXPECT_NEAR(inkCentreX2, 39, 3);
    // 16-pixel text centred in a box 20 high leaves 2 pixels above and below it.
    EXPECT_GE(ink.top, 2);
    EXPECT_LE(ink.bottom, 18);
}

// Text is measured and drawn from one shaping: the extent must still be the font's own
// advance of the string (trailing spaces, tabs, non-ASCII included), and the pixels those
// of the painter drawing the string at the same baseline.
TEST(MemDCText, OneShapingGivesTheFontsAdvanceAndThePaintersPixels) {
    const char* const texts[] = {"14.150g", "  MHz  ", "-120 dB", "a\tb", "12\xC2\xB5V \xC2\xB0", "W"};
    for (const FaceCase& c : kFaces) {
        for (int height : {12, 16, 36}) {
            const GuiFont f = GuiFont::Create(height, 0, 500, c.face);
            for (const char* text : texts) {
                const QString q = QString::fromUtf8(text);
                MemDC dc(300, 60);
                dc.SelectFont(&f);
                dc.SetBkMode(kTransparent);
                dc.SetTextColor(0xFFFFFF);
                dc.TextOut(7, 3, text);
                // The extent must be the font's horizontalAdvance of the whole string, not the
                // width of the ink.
                EXPECT_EQ(dc.GetTextExtent(text).cx, QFontMetrics(f.Font()).horizontalAdvance(q))
                    << c.face << " " << height << " " << text;
                // The reference draws the same string with antialiasing off, on a black RGB32
                // image, with its baseline at 3 plus the ascent. That is where the default
                // alignment of TextOut puts a string anchored at top 3, so the two images must
                // match pixel for pixel.
                QImage peer(300, 60, QImage::Format_RGB32);
                peer.fill(0xFF000000u);
                QPainter p(&peer);
                p.setRenderHint(QPainter::TextAntialiasing, false);
                p.setFont(f.Font());
                p.setPen(Qt::white);
                p.drawText(QPoint(7, 3 + f.Ascent()), q);
                p.end();
                EXPECT_TRUE(dc.Image() == peer) << c.face << " " << height << " " << text;
            }
        }
    }
}

}  // namespace
