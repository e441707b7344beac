// The record bar: seeks and loops from the mouse, the times, the progress colours and the
// idle cases.
#include <gtest/gtest.h>

#include "platform/gui/gui_font.h"
#include "ui/controls/bitmap_rec_bar.h"
#include "ui/controls/tests/owner_fake.h"

namespace ui::controls::testing {
namespace {

using platform::gui::kMkLButton;
using platform::gui::Point;
using platform::gui::bench::Button;
using Call = RecordingOwner::Call;

const GuiFont& TimeFont() {
    static const GuiFont f = GuiFont::Create(12, 0, 400, "Terminal");
    return f;
}

struct RecBarFixture : ::testing::Test {
    MessageHost host;
    RecordingOwner owner;
    CBitmapRecBar bar;
    void SetUp() override {
        ASSERT_EQ(bar.Create(&TimeFont(), &host, &owner), 1);
        ASSERT_EQ(bar.BarWidth(), 831);
        bar.SetMode(1);
        bar.SetLength(831000);  // 1000 units a pixel
    }
    void Drag(int fromX, int toX) {
        platform::gui::bench::Press(bar, Button::kLeft, Point{fromX, 15});
        platform::gui::bench::Move(bar, Point{toX, 15}, kMkLButton);
        platform::gui::bench::Release(bar, Button::kLeft, Point{toX, 15});
    }
    ColorRef Pixel(int x) { return bar.PaintNow().GetPixel(x, 16); }
};

TEST_F(RecBarFixture, ShortDragSeeksAndWiderOneSetsALoop) {
    Drag(105, 109);  // 4 pixels: a seek to the release point
    Drag(205, 210);  // 5 pixels: a loop
    Drag(410, 305);  // right to left: the ends are swapped
    Drag(600, 2000);  // beyond the right end: the end of the bar
    Drag(300, -40);   // left of the first pixel: from 0
    EXPECT_EQ(owner.calls, (std::vector<Call>{{"SeekPlayback", 104000},
                                              {"SetPlaybackLoop", 200000, 205000},
                                              {"SetPlaybackLoop", 300000, 405000},
                                              {"SetPlaybackLoop", 595000, 831000},
                                              {"SetPlaybackLoop", 0, 295000}}));
    EXPECT_EQ(bar.SelectionStart(), -40);  // the last loop stays drawn
    EXPECT_EQ(bar.SelectionEnd(), 300);
    owner.calls.clear();
    platform::gui::bench::Click(bar, Button::kLeft, Point{3, 15});
    EXPECT_EQ(owner.calls, (std::vector<Call>{{"SeekPlayback", 0}}));
    EXPECT_EQ(bar.SelectionStart(), bar.SelectionEnd());  // a seek clears the selection
    EXPECT_EQ(platform::gui::Wnd::GetCapture(), nullptr);
}

TEST_F(RecBarFixture, IdleBarIgnoresTheMouse) {
    bar.SetMode(0);
    Drag(100, 200);
    bar.SetMode(1);
    bar.SetLength(0);  // no length yet: no division by zero, no seek
    Drag(100, 200);
    platform::gui::bench::Click(bar, Button::kLeft, Point{100, 15});
    bar.SetPosition(5000);
    EXPECT_EQ(bar.PositionX(), CBitmapRecBar::kMargin);
    EXPECT_TRUE(owner.calls.empty());
}

TEST_F(RecBarFixture, LengthsAndPositionsBeyond32Bits) {
    const std::uint64_t length = 6'000'000'000ULL;
    bar.SetLength(length);
    bar.SetPosition(length / 2);
    EXPECT_EQ(bar.PositionX(), 5 + 415);
    bar.SetPosition(length * 2);  // past the end: held at the bar's end
    EXPECT_EQ(bar.PositionX(), 5 + 831);
    platform::gui::bench::Click(bar, Button::kLeft, Point{836, 15});
    ASSERT_EQ(owner.calls.size(), 1u);
    EXPECT_EQ(owner.calls[0].op, "SeekPlayback");
    EXPECT_NEAR(static_cast<double>(owner.calls[0].a), static_cast<double>(length), 10.0);
}

TEST_F(RecBarFixture, EndTimeFollowsTheSampleSize) {
    // 10 minutes at 125 kS/s: 2 x 3 bytes a sample, or 2 x 2 at 2000 kS/s.
    const std::time_t start = 1765584000 + 3600 * 13 + 60 * 5 + 7;  // 13:05:07 UTC
    bar.SetLength(600ULL * 125000 * 6);
    bar.SetTimes(start, 125.0, 3);
    EXPECT_EQ(bar.StartText(), "13:05:07");
    EXPECT_EQ(bar.EndText(), "13:15:07");
    bar.SetLength(600ULL * 2000000 * 4);
    bar.SetTimes(start, 2000.0, 2);
    EXPECT_EQ(bar.EndText(), "13:15:07");
    EXPECT_EQ(RecBarEndTime(start, 600ULL * 2000000 * 6, 2000.0, 2), start + 900);
    bar.SetTimes(0, 125.0, 3);
    EXPECT_EQ(bar.StartText(), "");
    bar.SetTimes(start, 125.0, 3);
    bar.SetMode(0);
    EXPECT_EQ(bar.EndText(), "");
}

TEST_F(RecBarFixture, ProgressIsDrawnInThreePiecesOverALoop) {
    bar.SetPosition(100000);  // x 105
    EXPECT_EQ(Pixel(50), CBitmapRecBar::kProgress);
    EXPECT_EQ(Pixel(104), CBitmapRecBar::kProgress);
    EXPECT_EQ(Pixel(105), CBitmapRecBar::kTrack);
    Drag(200, 400);  // a loop from x 200 to 400
    EXPECT_EQ(Pixel(104), CBitmapRecBar::kProgress);  // before the loop: one piece
    EXPECT_EQ(Pixel(150), CBitmapRecBar::kTrack);
    EXPECT_EQ(Pixel(300), CBitmapRecBar::kSelection);  // not reached yet
    bar.SetPosition(295000);  // x 300, inside the loop
    EXPECT_EQ(Pixel(150), CBitmapRecBar::kProgress);
    EXPECT_EQ(Pixel(250), CBitmapRecBar::kLoopProgress);
    EXPECT_EQ(Pixel(350), CBitmapRecBar::kSelection);
    bar.SetPosition(495000);  // x 500, past the loop
    EXPECT_EQ(Pixel(150), CBitmapRecBar::kProgress);
    EXPECT_EQ(Pixel(399), CBitmapRecBar::kLoopProgress);
    EXPECT_EQ(Pixel(450), CBitmapRecBar::kProgress);
    EXPECT_EQ(Pixel(600), CBitmapRecBar::kTrack);
}

}  // namespace
}  // namespace ui::controls::testing
