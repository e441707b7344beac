// The slider dialog: what it posts to its parent, the exact value it keeps, closing and its
// look.
#include <gtest/gtest.h>

#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "platform/gui/testbench/golden.h"
#include "ui/controls/dlg_slider.h"
#include "ui/controls/tests/owner_fake.h"

namespace ui::controls::testing {
namespace {

using platform::gui::kWmUser;
using platform::gui::Point;
using platform::gui::bench::Button;
using Message = MessageHost::Message;

struct SliderDialogFixture : ::testing::Test {
    MessageHost host;
    CDlgSlider dialog;
    void SetUp() override { ASSERT_EQ(dialog.Open("AutoNotch", 339, -3.0, -0.2, -2.0, &host), 1); }
};

TEST_F(SliderDialogFixture, OpensHiddenWithItsCaptionAndInitialValue) {
    EXPECT_FALSE(dialog.IsVisible());
    EXPECT_EQ(dialog.Title(), "AutoNotch");
    const double pixel = 2.8 / 128;
    EXPECT_NEAR(dialog.GetValue(), -2.0, pixel / 2 + 1e-12);
    // Wide enough for a title bar to show the caption; the slider 25 pixels in on the
    // background's 92, as far from the middle on a wider one.
    const int width = std::max(92, platform::gui::DialogTitleWidth("AutoNotch"));
    EXPECT_GT(width, 92);
    EXPECT_EQ(dialog.ClientRect().Width(), width);
    EXPECT_EQ(dialog.ClientRect().Height(), 168);
    EXPECT_EQ(dialog.Slider().WindowRect().left - dialog.ClientToScreen(Point{0, 0}).x, 25 + (width - 92) / 2);
    EXPECT_EQ(dialog.Slider().WindowRect().top - dialog.ClientToScreen(Point{0, 0}).y, 10);
}

TEST_F(SliderDialogFixture, MovePostsItsIdentifierWithTheTruncatedValue) {
    dialog.ShowDialog();
    const int ys[] = {141, 0, 70, 40, 120, 12};  // bottom, top, and between
    for (int y : ys) {
        host.messages.clear();
        platform::gui::bench::Click(dialog.Slider(), Button::kLeft, Point{10, y});
        ASSERT_TRUE(platform::gui::bench::PumpUntil([&] { return !host.messages.empty(); })) << y;
        const double exact = dialog.GetValue();
        EXPECT_GE(exact, -3.0 - 1e-12) << y;
        EXPECT_LE(exact, -0.2 + 1e-12) << y;
        const auto expected = static_cast<platform::gui::LParam>(std::trunc(exact));
        EXPECT_EQ(host.messages, (std::vector<Message>{{kWmUser + 339, 339, expected}})) << y;
        EXPECT_GE(expected, -3) << y;
        EXPECT_LE(expected, 0) << y;
    }
    // The knob at the ends gives the ends exactly.
    platform::gui::bench::Click(dialog.Slider(), Button::kLeft, Point{10, 141});
    EXPECT_DOUBLE_EQ(dialog.GetValue(), -3.0);
    platform::gui::bench::Click(dialog.Slider(), Button::kLeft, Point{10, 0});
    EXPECT_NEAR(dialog.GetValue(), -0.2, 1e-12);
}

TEST_F(SliderDialogFixture, CloseOnlyHidesIt) {
    dialog.ShowDialog();
    ASSERT_TRUE(dialog.IsVisible());
    dialog.SendCommand(platform::gui::kIdCancel, platform::gui::kBnClicked);
    EXPECT_FALSE(dialog.IsVisible());
    dialog.ShowDialog();
    dialog.Widget()->close();  // the close box
    EXPECT_FALSE(dialog.IsVisible());
    // Still there: shown again, it still reports.
    dialog.ShowDialog();
    platform::gui::bench::Click(dialog.Slider(), Button::kLeft, Point{10, 100});
    EXPECT_TRUE(platform::gui::bench::PumpUntil([&] { return !host.messages.empty(); }));
}

TEST_F(SliderDialogFixture, LooksRight) {
    dialog.ShowDialog();
    platform::gui::bench::Pump();
    const QImage shot = dialog.Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.width(), std::max(92, platform::gui::DialogTitleWidth("AutoNotch")));
    ASSERT_EQ(shot.height(), 168);
    EXPECT_MATCHES_GOLDEN(shot, "slider-dialog");
}

}  // namespace
}  // namespace ui::controls::testing
