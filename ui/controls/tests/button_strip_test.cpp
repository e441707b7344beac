// One strip of every button class in every state, with captions, as the windows show them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/gui/testbench/golden.h"
#include "ui/controls/tests/controls_fixture.h"

namespace ui::controls::testing {
namespace {

using platform::gui::MemDC;
using platform::gui::Rect;

// Lays the rendered cells out left to right in a fixed 520x236 image and wraps to a new row when
// the next cell does not fit.
class Strip {
public:
    // The dark fill is part of the golden image: it shows in every gap and in any unused area.
    Strip() : dc_(kWidth, kHeight) { dc_.FillRect(Rect{0, 0, kWidth, kHeight}, Rgb(30, 32, 35)); }
    void Put(const MemDC& cell) {
        // The fit test counts the gap after the cell. At x 400, a 120-wide cell needs 400 + 120 +
        // 4 = 524 > 520, so it goes to a new row.
        if (x_ + cell.Width() + kGap > kWidth) NewRow();
        dc_.BitBlt(x_, y_, cell.Width(), cell.Height(), cell, 0, 0);
        x_ += cell.Width() + kGap;
        // The row height is the tallest cell placed so far, so the next row starts below it.
        rowHeight_ = std::max(rowHeight_, cell.Height());
    }
    void NewRow() {
        x_ = kGap;
        // Right after a wrap rowHeight_ is 0, so a second NewRow moves down only one gap.
        y_ += rowHeight_ + kGap;
        rowHeight_ = 0;
    }
    const MemDC& Image() const { return dc_; }

private:
    static constexpr int kWidth = 520;
    static constexpr int kHeight = 236;
    static constexpr int kGap = 4;
    MemDC dc_;
    int x_ = kGap;
    int y_ = kGap;
    int rowHeight_ = 0;
};

TEST(ButtonStrip, EveryClassInEveryStateMatchesTheGolden) {
    Host host;
    Strip strip;
    // Each button takes ++id, so ids start at 1001 and no two are the same.
    int id = 1000;

    // Transport: up, down flag, pressed without and with the flag, disabled.
    for (const char* base : {"STOP", "PLAY", "RECORD"}) {
        Probe<C3SButton> b;
        ASSERT_TRUE(b.Create(base, 0, 0, &host, ++id));
        strip.Put(b.Render(false));
        b.SetDown(true);
        // The cells come in order: up, down flag, pressed with the flag, pressed without it,
        // disabled. Swapping any two moves their cells in the golden image.
        strip.Put(b.Render(false));
        strip.Put(b.Render(true));
        b.SetDown(false);
        strip.Put(b.Render(true));
        b.enabled_ = false;
        strip.Put(b.Render(false));
    }
    strip.NewRow();

    // Check buttons: UU, UC, DU, DC, then disabled unchecked and checked.
    struct Chk { const char* base; const char* caption; };
    for (const Chk& c : {Chk{"IDB_CHKDARK", "Presel"}, Chk{"IDB_CHK30", "1000"}, Chk{"SQUARE", ""}}) {
        Probe<CChkButton> b;
        ASSERT_TRUE(b.Create(c.base, c.caption, &ButtonFont(), kCaptionColour, 0, 0, &host, ++id));
        // A disabled button is drawn only unpressed, so each check button gives four enabled cells
        // and two disabled ones.
        for (bool enabled : {true, false}) {
            b.SetEnabled(enabled);
            for (bool checked : {false, true}) {
                b.SetCheck(checked);
                strip.Put(b.Render(false));
                if (enabled) strip.Put(b.Render(true));
            }
        }
    }
    {
        Probe<CChkButton> rule;
        ASSERT_TRUE(rule.Create("IDB_CHKDARK", "/", &ButtonFont(), kCaptionColour, 0, 0, &host, ++id));
        // A check button whose whole caption is "/", drawn once, unpressed.
        strip.Put(rule.Render(false));
    }
    strip.NewRow();

    // Mode buttons, with the "/RTTY" rule.
    for (const char* caption : {"USB", "/RTTY"}) {
        Probe<CChkButtonDem> b;
        ASSERT_TRUE(b.Create("IDB_CHK49x25", caption, &ModeFont(), kModeColour, 0, 0, &host, ++id));
        for (bool enabled : {true, false}) {
            b.SetEnabled(enabled);
            for (bool checked : {false, true}) {
                b.SetCheck(checked);
                strip.Put(b.Render(false));
                if (enabled) strip.Put(b.Render(true));
            }
        }
    }
    strip.NewRow();

    // Icon buttons: up, pressed, disabled (title-bar buttons fall back to up).
    for (const char* base : {"ARROWU", "ARROWD", "ARROWL", "ARROWR", "IDB_QM", "IDB_MINIMIZE",
                             "IDB_MAXIMIZE", "IDB_EXIT"}) {
        Probe<CIconButton> b;
        ASSERT_TRUE(b.Create(base, 0, 0, &host, ++id));
        strip.Put(b.Render(false));
        strip.Put(b.Render(true));
        b.SetEnabled(false);
        strip.Put(b.Render(false));
    }
    strip.NewRow();
    for (const char* caption : {"Cal", "File.."}) {
        Probe<CIconButton> b;
        // Text buttons are created with CreateWithText on the "BTNDARK" base and drawn in the same
        // three states as the icons.
        ASSERT_TRUE(b.CreateWithText("BTNDARK", caption, &ButtonFont(), kCaptionColour, 0, 0, &host, ++id));
        strip.Put(b.Render(false));
        strip.Put(b.Render(true));
        b.SetEnabled(false);
        strip.Put(b.Render(false));
    }

    // The test button, up and pressed.
    TestProbe t;
    ASSERT_TRUE(t.Create("Test", &ButtonFont(), Rect{0, 0, 0, 0}, &host, ++id));
    strip.Put(t.Render(false));
    strip.Put(t.Render(true));

    // Every Put shifts the cells after it, so adding, removing or reordering a state changes this
    // image.
    EXPECT_MATCHES_GOLDEN(strip.Image().Image(), "button-strip");
}

}  // namespace
}  // namespace ui::controls::testing
