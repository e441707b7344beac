// The created main window: every control where the table puts it, the skin painted from
// bitmap 422, children following a resize without accumulating, moving and resizing by the
// window system, and the maximise toggle.
#include "ui/main/tests/main_wnd_fixture.h"

#include <QImage>

#include <algorithm>
#include <string>

#include "platform/gui/dialog.h"
#include "platform/gui/gui_font.h"
#include "resources/skin/skin_store.h"

namespace ui::mainwnd::testing {
namespace {

using platform::gui::bench::Button;

// The face a control of this kind is sized from.
std::string FaceOf(const ControlSpec& c) {
    switch (c.kind) {
        case ControlKind::kCheck:
        case ControlKind::kCheckDem:
        case ControlKind::kDrop: return std::string(c.skin) + "UU";
        default: return std::string(c.skin) + "U";
    }
}

bool HasClass(platform::gui::Wnd* w, ControlKind k) {
    switch (k) {
        case ControlKind::kIcon:
        case ControlKind::kIconText: return dynamic_cast<CIconButton*>(w) != nullptr;
        case ControlKind::kCheck: return dynamic_cast<CChkButton*>(w) != nullptr && dynamic_cast<ui::controls::CChkButtonDem*>(w) == nullptr && dynamic_cast<CChkButtonDrop*>(w) == nullptr;
        case ControlKind::kCheckDem: return dynamic_cast<ui::controls::CChkButtonDem*>(w) != nullptr;
        case ControlKind::kThreeState: return dynamic_cast<C3SButton*>(w) != nullptr;
        case ControlKind::kDrop: return dynamic_cast<CChkButtonDrop*>(w) != nullptr;
    }
    return false;
}

// The caption a button draws (its window text is its skin's name for push buttons).
struct IconCaption : CIconButton {
    static const std::string& Of(const CIconButton& b) { return b.*(&IconCaption::caption_); }
};
struct CheckCaption : CChkButton {
    static const std::string& Of(const CChkButton& b) { return b.*(&CheckCaption::caption_); }
};
std::string CaptionOf(platform::gui::Wnd* w) {
    if (auto* i = dynamic_cast<CIconButton*>(w)) return IconCaption::Of(*i);
    if (auto* c = dynamic_cast<CChkButton*>(w)) return CheckCaption::Of(*c);
    return "";
}

using MainWndLayout = MainWndTest;

TEST_F(MainWndLayout, CreatesEveryControlOfTheTableAtItsPlaceWithItsClassSkinAndCaption) {
    ASSERT_EQ(ControlTable().size(), 99u);
    for (const ControlSpec& c : ControlTable()) {
        platform::gui::Wnd* b = w->ChildById(c.id);
        ASSERT_NE(b, nullptr) << c.id;
        EXPECT_TRUE(HasClass(b, c.kind)) << c.id;
        const auto face = resources::skin::LoadSkinBitmap(FaceOf(c));
        ASSERT_GT(face.Width(), 0) << c.id << " " << FaceOf(c);
        EXPECT_EQ(ChildRect(*b), (Rect{c.x, c.y, c.x + face.Width(), c.y + face.Height()})) << c.id;
        EXPECT_EQ(CaptionOf(b), c.caption) << c.id;
    }
    for (const ChildSpec& c : OtherChildren()) {
        platform::gui::Wnd* child = w->Label(c.name) ? static_cast<platform::gui::Wnd*>(w->Label(c.name))
                                    : w->Slider(c.name) ? static_cast<platform::gui::Wnd*>(w->Slider(c.name))
                                    : nullptr;
        if (child == nullptr) continue;  // the readout, list panel and record bar are checked below
        EXPECT_EQ(ChildRect(*child).left, c.x) << c.name;
        EXPECT_EQ(ChildRect(*child).top, c.y) << c.name;
    }
    EXPECT_EQ(ChildRect(w->ListPanel()).left, 597);
    EXPECT_EQ(ChildRect(w->ListPanel()).top, 457);
    EXPECT_EQ(ChildRect(w->MainDisplay()), (Rect{177, 28, 997, 28 + 249 + 23}));
    EXPECT_EQ(ChildRect(w->SecDisplay()).left, 221);
    EXPECT_EQ(ChildRect(w->SecDisplay()).top, 368);
    EXPECT_EQ(w->GetSecDisplay(), static_cast<CDisplaySecView*>(&w->SecDisplay()));
    EXPECT_EQ(w->Label("VCom")->Text(), "VCom Off");
    EXPECT_EQ(w->Title(), "Tolvane #1");
    // The drop-down lists and their entries.
    EXPECT_EQ(w->Drop(1117)->List().Count(), 3);
    EXPECT_TRUE(w->Drop(1117)->List().IsExclusive());
    EXPECT_EQ(w->Drop(1118)->List().Label(3), "1kHz");
    EXPECT_EQ(w->Drop(1116)->List().Label(0), "Audio Delayer");
    EXPECT_FALSE(w->Drop(1116)->List().IsExclusive());
    // The pop-ups exist, hidden, placed beside the window's stored place and size.
    const Rect wr = w->WindowRect();
    EXPECT_EQ(w->AutoNotchDialog()->WindowRect().left, wr.left + 208);
    EXPECT_EQ(w->AutoNotchDialog()->WindowRect().top, wr.top + 30);
    // "CWPeak" at 300, or beside "AutoNotch" when that is wider than 92 to show its title.
    EXPECT_EQ(w->CwPeakDialog()->WindowRect().left,
              wr.left + std::max(300, 208 + w->AutoNotchDialog()->ClientRect().Width()));
    EXPECT_EQ(w->AutoNotchDialog()->ClientRect().Width(),
              std::max(92, platform::gui::DialogTitleWidth(w->AutoNotchDialog()->Title())));
    EXPECT_EQ(w->CwPeakDialog()->ClientRect().Width(),
              std::max(92, platform::gui::DialogTitleWidth(w->CwPeakDialog()->Title())));
    EXPECT_EQ(w->NetMessages()->WindowRect().left, wr.left + s.W - 426);
    EXPECT_EQ(w->NetMessages()->WindowRect().top, wr.top + s.H - 164);
    EXPECT_FALSE(w->AutoNotchDialog()->IsVisible());
    EXPECT_FALSE(w->CwPeakDialog()->IsVisible());
    EXPECT_FALSE(w->NetMessages()->IsVisible());
    EXPECT_FALSE(w->PaletteDialog().IsVisible());
}

TEST_F(MainWndLayout, EveryCaptionIsDrawnWholeInsideItsFace) {
    // A caption's pixels (its colour, or the disabled one) never fall on the 2-pixel outline
    // and bevel at the face's sides, nor on its bottom outline: a caption too wide for its
    // face would be cut at the button's edges, and one that only just fits would lie on them.
    // The captions of 7 characters, and those of 6 whose letters fill their cells, take the
    // narrow font.
    const auto isCaption = [](QRgb p) {
        const QRgb c = p & 0xFFFFFF;
        // Captions and mode captions, enabled and disabled.
        return c == 0xC48000 || c == 0x624000 || c == 0x101000 || c == 0x646464;
    };
    int narrow = 0;
    for (const ControlSpec& c : ControlTable()) {
        if (c.caption[0] == '\0') continue;
        platform::gui::Wnd* b = w->ChildById(c.id);
        ASSERT_NE(b, nullptr) << c.id;
        for (bool enabled : {true, false}) {
            if (auto* i = dynamic_cast<CIconButton*>(b)) i->SetEnabled(enabled);
            if (auto* k = dynamic_cast<CChkButton*>(b)) k->SetEnabled(enabled);
            const QImage face = b->PaintNow().Image();
            // Check buttons draw below their lamp (rows 8 on), icon buttons over the whole face.
            const int top = dynamic_cast<CChkButton*>(b) != nullptr ? 8 : 0;
            int pixels = 0;
            for (int y = top; y < face.height(); ++y)
                for (int x = 0; x < face.width(); ++x) {
                    if (!isCaption(face.pixel(x, y))) continue;
                    ++pixels;
                    EXPECT_TRUE(x >= 2 && x < face.width() - 2 && y < face.height() - 1)
                        << "\"" << c.caption << "\" at " << x << "," << y;
                }
            EXPECT_GT(pixels, 0) << c.caption;
        }
        const platform::gui::GuiFont* font = nullptr;
        if (auto* i = dynamic_cast<CIconButton*>(b)) font = i->CaptionFont();
        if (auto* k = dynamic_cast<CChkButton*>(b)) font = k->CaptionFont();
        if (font != nullptr && font->CellHeight() < 12) ++narrow;
    }
    for (const char* caption : {"Tolvane", "Palette", "PeakSrc", "CWPeak"}) {
        const platform::gui::GuiFont* font = nullptr;
        for (const ControlSpec& c : ControlTable()) {
            if (std::string(c.caption) != caption) continue;
            platform::gui::Wnd* b = w->ChildById(c.id);
            if (auto* i = dynamic_cast<CIconButton*>(b)) font = i->CaptionFont();
            if (auto* k = dynamic_cast<CChkButton*>(b)) font = k->CaptionFont();
        }
        ASSERT_NE(font, nullptr) << caption;
        EXPECT_EQ(font->CellHeight(), 10) << caption;
    }
    EXPECT_LE(narrow, 5);  // with "Labels"; the rest keep the button font
}

TEST_F(MainWndLayout, PaintsSkin422AtTheBaseSizeExceptTheTwoPatchedStrips) {
    w->Invalidate(true);
    const MemDC& painted = w->PaintNow();
    const MemDC skin = resources::skin::LoadSkinBitmap(kSkinBitmap);
    ASSERT_EQ(painted.Width(), kBaseWidth);
    ASSERT_EQ(painted.Height(), kBaseHeight);
    int differing = 0;
    for (int y = 0; y < kBaseHeight; ++y)
        for (int x = 0; x < kBaseWidth; ++x) {
            const bool rightStrip = x >= 998 && y >= 279 && y < 323;
            const bool corner = x >= 1016 && y >= 565;
            if (rightStrip || corner) continue;
            if (painted.Image().pixel(x, y) != skin.Image().pixel(x, y)) ++differing;
        }
    EXPECT_EQ(differing, 0);
}

TEST_F(MainWndLayout, ChildrenFollowTheGrowthFromTheirCreationPlaces) {
    w->SetLayoutReady(true);
    // Several resizes; the last one decides where everything is.
    for (const Size sz : {Size{1324, 770}, Size{1100, 640}, Size{1324, 770}}) ResizeTo(sz.cx, sz.cy);
    ASSERT_EQ(w->CurrentSize(), (Size{1324, 770}));
    const int dx = 300, dy = 150;
    for (const ControlSpec& c : ControlTable()) {
        const Point at = MovedBy(c.moves, c.x, c.y, dx, dy);
        const Rect r = ChildRect(*w->ChildById(c.id));
        EXPECT_EQ((Point{r.left, r.top}), at) << c.id;
    }
    EXPECT_EQ(ChildRect(*w->ChildById(144)).left, 1300);
    EXPECT_EQ(ChildRect(*w->Slider("Vel")).left, 1300);
    EXPECT_EQ(ChildRect(*w->Label("VCom")), (Rect{1250, 716, 1250 + w->Label("VCom")->ClientRect().Width(),
                                                716 + w->Label("VCom")->ClientRect().Height()}));
    EXPECT_EQ(ChildRect(w->ListPanel()).left, 897);
    EXPECT_EQ(ChildRect(w->SMeter()).left, 897);
    EXPECT_EQ(ChildRect(w->SecDisplay()).left, 221);
    EXPECT_EQ(ChildRect(w->SecDisplay()).top, 368 + dy);
    // The display keeps its origin and grows by dx and dy (its bar below the plot).
    const Rect d = ChildRect(w->MainDisplay());
    EXPECT_EQ((Rect{d.left, d.top, d.right, 0}), (Rect{177, 28, 1297, 0}));
    EXPECT_EQ(w->MainDisplay().Plot().ClientRect().Height(), 249 + dy);
    EXPECT_EQ(s.W, 1324);
    EXPECT_EQ(s.H, 770);
}

TEST_F(MainWndLayout, WideningLowersTheFftAndZoomIndicesToTheirNewLimits) {
    s.MainFFTIdx = 8;
    ResizeTo(2560, 700);  // 1.25 x (2560 - 205) -> 4096 points at least
    EXPECT_EQ(s.MainWidthIdx, 6);
    EXPECT_EQ(s.MainFFTIdx, 6);
    EXPECT_EQ(s.IfWidthIdx, 3);
    EXPECT_LE(w->ZoomIdx(), 3);
}

TEST_F(MainWndLayout, OnlyPressesInTheTitleBandMoveTheWindowAndTheBorderResizesIt) {
    platform::gui::bench::Press(*w, Button::kLeft, {400, 26});
    platform::gui::bench::Release(*w, Button::kLeft, {400, 26});
    EXPECT_EQ(w->moves, 1);
    platform::gui::bench::Press(*w, Button::kLeft, {400, 27});
    platform::gui::bench::Release(*w, Button::kLeft, {400, 27});
    EXPECT_EQ(w->moves, 1);
    EXPECT_TRUE(w->resizes.empty());
    platform::gui::bench::Press(*w, Button::kLeft, {1, 300});
    platform::gui::bench::Release(*w, Button::kLeft, {1, 300});
    platform::gui::bench::Press(*w, Button::kLeft, {1022, 619});
    platform::gui::bench::Release(*w, Button::kLeft, {1022, 619});
    EXPECT_EQ(w->resizes, (std::vector<unsigned>{platform::gui::kEdgeLeft,
                                                 platform::gui::kEdgeRight | platform::gui::kEdgeBottom}));
}

TEST_F(MainWndLayout, StoresWhereTheWindowSystemPutsTheWindow) {
    const Rect r = w->WindowRect();
    w->Move({r.left + 57, r.top + 21, r.right + 57, r.bottom + 21});
    platform::gui::bench::Pump();
    EXPECT_EQ(s.X, r.left + 57);
    EXPECT_EQ(s.X, w->WindowRect().left);
    EXPECT_EQ(s.Y, w->WindowRect().top);
}

TEST_F(MainWndLayout, MaximisesOnlyOnWorkAreasUpTo2560By1440) {
    w->OnMaximizeIn({0, 0, 3840, 2160});
    EXPECT_FALSE(w->IsMaximizedMark());
    EXPECT_EQ(s.WinMaximized, 0);
    EXPECT_EQ(w->ClientRect(), (Rect{0, 0, 2560, 1440}));
    w->OnMaximizeIn({0, 0, 1920, 1080});
    EXPECT_TRUE(w->IsMaximizedMark());
    EXPECT_EQ(s.WinMaximized, 1);
    w->OnMaximizeIn({0, 0, 1920, 1080});
    EXPECT_FALSE(w->IsMaximizedMark());
    EXPECT_EQ(s.WinMaximized, 0);
}

TEST_F(MainWndLayout, StartRectangleIsTheStoredPlaceAndSize) {
    s.X = 12;
    s.Y = 34;
    s.W = 1200;
    s.H = 700;
    const int f = ui::controls::CBitmapWnd::FrameWidth();
    EXPECT_EQ(w->GetStartRect(), (Rect{12, 34, 12 + 1200 + 2 * f, 34 + 700 + 2 * f}));
}

}  // namespace
}  // namespace ui::mainwnd::testing
