// Which face each button shows in each state, and how its caption is coloured and placed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "resources/skin/skin_store.h"
#include "ui/controls/bitmap_wnd.h"
#include "ui/controls/tests/controls_fixture.h"

namespace ui::controls::testing {
namespace {

using platform::gui::ColorRef;
using platform::gui::MemDC;
using resources::skin::LoadSkinBitmap;

bool Same(const MemDC& a, const MemDC& b) { return a.Image() == b.Image(); }

int CountColour(const MemDC& dc, ColorRef c) {
    int n = 0;
    for (int y = 0; y < dc.Height(); ++y)
        for (int x = 0; x < dc.Width(); ++x) n += dc.GetPixel(x, y) == c;
    return n;
}

struct ThreeStateCase {
    bool pressed, enabled, down;
    const char* face;
};
const ThreeStateCase k3S[] = {
    {false, true, false, "U"},  {false, true, true, "D"},  {false, false, false, "G"},
    {false, false, true, "G"},  {true, true, false, "U"},  {true, true, true, "D"},
    {true, false, false, "U"},  {true, false, true, "D"},
};

TEST(ThreeStateButton, FaceFollowsPressEnabledAndDown) {
    Host host;
    Probe<C3SButton> b;
    ASSERT_TRUE(b.Create("PLAY", 10, 10, &host, 392));
    EXPECT_EQ(b.Width(), 40);
    for (const auto& c : k3S) {
        b.enabled_ = c.enabled;
        b.SetDown(c.down);
        EXPECT_TRUE(Same(b.Render(c.pressed), LoadSkinBitmap(std::string("PLAY") + c.face)))
            << c.pressed << c.enabled << c.down << " -> " << c.face;
    }
}

struct CheckCase {
    bool pressed, checked;
    const char* face;
};
const CheckCase kCheck[] = {
    {false, false, "UU"}, {false, true, "UC"}, {true, false, "DU"}, {true, true, "DC"}};

TEST(CheckButton, FaceFollowsPressAndCheckWhateverTheEnabledState) {
    Host host;
    Probe<CChkButton> b;
    ASSERT_TRUE(b.Create("SQUARE", "", &ButtonFont(), kCaptionColour, 10, 10, &host, 280));
    for (bool enabled : {true, false}) {
        b.SetEnabled(enabled);
        for (const auto& c : kCheck) {
            b.SetCheck(c.checked);
            EXPECT_TRUE(Same(b.Render(c.pressed), LoadSkinBitmap(std::string("SQUARE") + c.face)))
                << enabled << c.pressed << c.checked << " -> " << c.face;
            EXPECT_EQ(b.GetCheck(), c.checked);
        }
    }
}

struct IconCase {
    const char* base;
    bool pressed, enabled;
    const char* face;
};
const IconCase kIcon[] = {
    {"ARROWU", false, true, "U"},   {"ARROWU", true, true, "D"},
    {"ARROWU", false, false, "G"},  {"ARROWU", true, false, "G"},
    // The title-bar buttons have no G face: disabled shows U.
    {"IDB_EXIT", false, false, "U"}, {"IDB_EXIT", true, false, "U"},
    {"IDB_EXIT", true, true, "D"},
};

TEST(IconButton, FaceFollowsPressAndEnabledFallingBackToUp) {
    Host host;
    for (const auto& c : kIcon) {
        Probe<CIconButton> b;
        ASSERT_TRUE(b.Create(c.base, 10, 10, &host, 180));
        b.SetEnabled(c.enabled);
        EXPECT_TRUE(Same(b.Render(c.pressed), LoadSkinBitmap(std::string(c.base) + c.face)))
            << c.base << c.pressed << c.enabled << " -> " << c.face;
    }
}

TEST(TestButton, ShowsItsUpAndPressedFaces) {
    Host host;
    TestProbe b;
    ASSERT_TRUE(b.Create("", &ButtonFont(), platform::gui::Rect{5, 6, 0, 0}, &host, 99));
    EXPECT_EQ(b.Width(), 36);
    EXPECT_EQ(b.Height(), 20);
    EXPECT_TRUE(Same(b.Render(false), LoadSkinBitmap(136)));
    EXPECT_TRUE(Same(b.Render(true), LoadSkinBitmap(137)));
}

TEST(CheckButton, LeadingSlashDrawsARuleInsteadOfItself) {
    Host host;
    // Mode button: caption 18 pixels in, rule on row 5 from x 18 to 5 short of the right edge.
    Probe<CChkButtonDem> slash, plain;
    ASSERT_TRUE(slash.Create("IDB_CHK49x25", "/RTTY", &ModeFont(), kModeColour, 0, 0, &host, 343));
    ASSERT_TRUE(plain.Create("IDB_CHK49x25", "RTTY", &ModeFont(), kModeColour, 0, 30, &host, 344));
    const MemDC a = slash.Render(false), b = plain.Render(false);
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) {
            if (y == 5 && x >= 18 && x < 44) {
                EXPECT_TRUE(a.GetPixel(x, y) == Rgb(0, 0, 0) || a.GetPixel(x, y) == kModeColour) << x;
            } else {
                EXPECT_EQ(a.GetPixel(x, y), b.GetPixel(x, y)) << x << "," << y;
            }
        }
    EXPECT_GT(CountColour(b, kModeColour), 20);  // "RTTY" itself is drawn

    // "/" alone on a dark key: only the rule, 8 pixels lower for the lamp, from the left edge.
    Probe<CChkButton> rule;
    ASSERT_TRUE(rule.Create("IDB_CHKDARK", "/", &ButtonFont(), kCaptionColour, 0, 60, &host, 345));
    const MemDC r = rule.Render(false), face = LoadSkinBitmap("IDB_CHKDARKUU");
    for (int y = 0; y < r.Height(); ++y)
        for (int x = 0; x < r.Width(); ++x)
            EXPECT_EQ(r.GetPixel(x, y), (y == 13 && x < 34) ? Rgb(0, 0, 0) : face.GetPixel(x, y))
                << x << "," << y;
}


TEST(Buttons, DisabledCaptionsAreHalvedOrGreyForModes) {
    Host host;
    Probe<CChkButton> chk;
    Probe<CChkButtonDem> dem;
    Probe<CIconButton> icon;
    ASSERT_TRUE(chk.Create("IDB_CHKDARK", "Presel", &ButtonFont(), kCaptionColour, 0, 0, &host, 176));
    ASSERT_TRUE(dem.Create("IDB_CHK49x25", "USB", &ModeFont(), kModeColour, 0, 30, &host, 344));
    ASSERT_TRUE(icon.CreateWithText("BTNDARK", "Cal", &ButtonFont(), kCaptionColour, 0, 60, &host, 191));
    EXPECT_EQ(HalvedColour(Rgb(196, 128, 0)), Rgb(98, 64, 0));
    EXPECT_EQ(HalvedColour(Rgb(255, 1, 17)), Rgb(127, 0, 8));

    const auto check = [](auto& b, ColorRef on, ColorRef off, const char* what) {
        b.SetEnabled(true);
        MemDC e = b.Render(false);
        EXPECT_GT(CountColour(e, on), 10) << what;
        EXPECT_EQ(CountColour(e, off), 0) << what;
        b.SetEnabled(false);
        MemDC d = b.Render(false);
        EXPECT_GT(CountColour(d, off), 10) << what;
        EXPECT_EQ(CountColour(d, on), 0) << what;
    };
    check(chk, kCaptionColour, Rgb(98, 64, 0), "check");
    check(dem, kModeColour, Rgb(100, 100, 100), "mode");
    check(icon, kCaptionColour, Rgb(98, 64, 0), "icon");
    // The disabled icon button with a caption shows its G face under the dimmed caption.
    EXPECT_EQ(icon.Render(false).GetPixel(1, 1), LoadSkinBitmap("BTNDARKG").GetPixel(1, 1));
}

// The caption's pixels' bounding box.
platform::gui::Rect InkBox(const MemDC& dc, ColorRef c) {
    platform::gui::Rect r{dc.Width(), dc.Height(), -1, -1};
    for (int y = 0; y < dc.Height(); ++y)
        for (int x = 0; x < dc.Width(); ++x)
            if (dc.GetPixel(x, y) == c) {
                r.left = std::min(r.left, x);
                r.top = std::min(r.top, y);
                r.right = std::max(r.right, x + 1);
                r.bottom = std::max(r.bottom, y + 1);
            }
    return r;
}

TEST(BitmapText, CaptionSitsThreePixelsFromTheAnchoredEdges) {
    Host host;
    for (unsigned align : {CBitmapText::kLeft, CBitmapText::kRight}) {
        CBitmapText label;
        ASSERT_EQ(label.Create(&LabelFont(), kCaptionColour, 5, 143, "RefLev", 149, &host, align), 1);
        ASSERT_EQ(label.BitmapWidth(), 116);
        // Empty caption: the bitmap alone.
        EXPECT_TRUE(Same(label.PaintNow(), LoadSkinBitmap(149)));

        label.SetText("-120");
        EXPECT_EQ(label.Text(), "-120");
        const MemDC shown = label.PaintNow();
        // The same text anchored by hand: alignment plus bottom at (w - 3 or 3, h - 3).
        MemDC expected = LoadSkinBitmap(149);
        expected.SelectFont(&LabelFont());
        expected.SetBkMode(platform::gui::kTransparent);
        expected.SetTextColor(kCaptionColour);
        expected.SetTextAlign(align | platform::gui::kTaBottom);
        expected.TextOut(align == CBitmapText::kRight ? 116 - 3 : 3, 23 - 3, "-120");
        EXPECT_TRUE(Same(shown, expected)) << align;

        const auto ink = InkBox(shown, kCaptionColour);
        if (align == CBitmapText::kRight) {
            EXPECT_LE(ink.right, 113);
            EXPECT_GE(ink.right, 110);
        } else {
            EXPECT_GE(ink.left, 3);
            EXPECT_LE(ink.left, 5);
        }
        EXPECT_LE(ink.bottom, 20 - LabelFont().Descent());
        EXPECT_GE(ink.bottom, 20 - LabelFont().Descent() - 1);
    }
}

// A value too long for its panel: the span label's widest ("1601.6 / 1953.1" at 2000 kS/s
// with 1024 points) in the label face drawn with cells of 8 pixels or more (another stand-in
// face or other hinting gives them): 15 cells, at least 120 pixels, where 110 lie between the
// margins. The text is drawn condensed just enough: inside the margins at either alignment (the
// first digit too when right-aligned), no character narrower than 6 pixels, so that every digit
// stays readable. A caption that fits, shown after it, is drawn at the font's full width, and
// the wide one, shown again, is condensed again.
TEST(BitmapText, ACaptionTooWideForItsPanelIsCondensedToFit) {
    Host host;
    const GuiFont cells = GuiFont::Create(16, 9, 500, "Terminal");
    const std::string text = "1601.6 / 1953.1";
    MemDC measure(1, 1);
    measure.SelectFont(&cells);
    ASSERT_GE(measure.GetTextExtent(text).cx, 8 * static_cast<int>(text.size()));
    for (unsigned align : {CBitmapText::kLeft, CBitmapText::kRight}) {
        CBitmapText label;
        ASSERT_EQ(label.Create(&cells, kCaptionColour, 5, 284, "Span", 149, &host, align), 1);
        label.SetText(text);
        const MemDC condensed = label.PaintNow();
        const auto ink = InkBox(condensed, kCaptionColour);
        EXPECT_GE(ink.left, CBitmapText::kMargin) << align;
        EXPECT_LE(ink.right, label.BitmapWidth() - CBitmapText::kMargin) << align;
        EXPECT_GE(ink.right - ink.left, 6 * static_cast<int>(text.size() - 1)) << align;
        EXPECT_EQ(label.Text(), text);

        CBitmapText fresh;
        ASSERT_EQ(fresh.Create(&cells, kCaptionColour, 5, 310, "Fresh", 149, &host, align), 1);
        fresh.SetText("-120");
        label.SetText("-120");
        EXPECT_TRUE(Same(label.PaintNow(), fresh.PaintNow())) << align;
        label.SetText(text);
        EXPECT_TRUE(Same(label.PaintNow(), condensed)) << align;
    }
}

TEST(BitmapWnd, CreateFailsForASkinItDoesNotHold) {
    Host host;
    CBitmapWnd w;
    EXPECT_EQ(w.Create(0, 0, "Nothing", 999, platform::gui::WndStyle::kChild, &host), 0);
    EXPECT_FALSE(w.IsCreated());
    CBitmapWnd badIcon;
    EXPECT_EQ(badIcon.Create(0, 0, "Nothing", 190, platform::gui::WndStyle::kChild, &host, 77), 0);
    CBitmapWnd main;
    ASSERT_EQ(main.Create(10, 20, "Tolvane", 422, platform::gui::WndStyle::kFrameless, nullptr, 128), 1);
    EXPECT_EQ(main.ClientRect(), (platform::gui::Rect{0, 0, 1024, 620}));
    EXPECT_EQ(CBitmapWnd::FrameWidth(), 0);
    EXPECT_TRUE(Same(main.PaintNow(), LoadSkinBitmap(422)));
}

}  // namespace
}  // namespace ui::controls::testing
