// The vertical slider: values, presses, drags, the forwarded wheel and what it re-applies.
#include <gtest/gtest.h>

#include <cmath>

#include "ui/controls/bitmap_slider.h"
#include "ui/controls/forwarded_wheel.h"
#include "ui/controls/tests/owner_fake.h"

namespace ui::controls::testing {
namespace {

using platform::gui::kMkLButton;
using platform::gui::kWmUser;
using platform::gui::MakeWheelWParam;
using platform::gui::Point;
using platform::gui::bench::Button;
using Message = MessageHost::Message;
using Call = RecordingOwner::Call;

// 142 track rows, less the 14-row knob, leave a travel of 128 positions.
constexpr int kLongTrack = 187;   // 20 x 142
// 58 rows less the same 14-row knob leave a travel of 44.
constexpr int kShortTrack = 207;  // 20 x 58

struct SliderFixture : ::testing::Test {
    MessageHost host;
    RecordingOwner owner;
    CBitmapSliderV slider;

    void Make(int id, int track) {
        // The id chooses both the message the slider posts (kWmUser + id) and its wheel rules.
        ASSERT_EQ(slider.Create(id, 10, 10, "slider", track, &host, &owner), 1);
    }
    // Pump first, because the slider posts its messages, then hand over and clear the queue so
    // each call returns only what arrived since the call before.
    std::vector<Message> Posted() {
        platform::gui::bench::Pump();
        auto m = host.messages;
        host.messages.clear();
        return m;
    }
    // The wheel comes through the forwarded message, with the point (5, 5) inside the slider given
    // in screen coordinates.
    void Wheel(int delta) {
        slider.SendMessage(kWmForwardedWheel, MakeWheelWParam(delta, 0),
                           MakeWheelLParam(slider.ClientToScreen(Point{5, 5})));
    }
};

TEST_F(SliderFixture, ValueRoundTripsWithinHalfAPixel) {
    Make(330, kLongTrack);
    ASSERT_EQ(slider.Travel(), 128);
    ASSERT_EQ(slider.KnobHeight(), 14);
    slider.SetRange(0.0, 100.0);
    // One pixel of travel is 100/128 of a unit, and SetValue lands on a whole position, so
    // GetValue may differ by up to half of that.
    const double pixel = 100.0 / 128;
    for (double v = 0.0; v <= 100.0; v += 3.7) {
        slider.SetValue(v);
        EXPECT_NEAR(slider.GetValue(), v, pixel / 2 + 1e-9) << v;
    }
    // Position 0 is the top of the track and means the range's maximum; position 128 means its
    // minimum. Values outside the range clamp to these ends.
    slider.SetValue(100.0);
    EXPECT_EQ(slider.Position(), 0);
    slider.SetValue(0.0);
    EXPECT_EQ(slider.Position(), 128);
    slider.SetValue(250.0);  // beyond the top
    EXPECT_EQ(slider.Position(), 0);
    slider.SetValue(-40.0);
    EXPECT_EQ(slider.Position(), 128);
    slider.SetRange(-3.0, 0.0);  // a range of negative values
    // -1.5 is the middle of -3..0, so it lands near position 64 and comes back within half a
    // pixel.
    slider.SetValue(-1.5);
    EXPECT_NEAR(slider.GetValue(), -1.5, 3.0 / 128 / 2);
}

TEST_F(SliderFixture, PressOnTheKnobGrabsItAndADragMovesItByThePointer) {
    Make(330, kLongTrack);
    // A range of 0..128 makes one unit one pixel, so value 64 sits at position 128 - 64 = 64.
    slider.SetRange(0.0, 128.0);
    slider.SetValue(64.0);
    ASSERT_EQ(slider.Position(), 64);
    // The knob covers rows 64..78, both ends included.
    platform::gui::bench::Press(slider, Button::kLeft, Point{5, 78});
    EXPECT_EQ(slider.Position(), 64);
    EXPECT_TRUE(Posted().empty());
    platform::gui::bench::Move(slider, Point{5, 78}, kMkLButton);  // no change: no post
    EXPECT_TRUE(Posted().empty());
    // Once the knob is grabbed, it follows the pointer row for row: moving from 78 to 88 takes it
    // from 64 to 74.
    platform::gui::bench::Move(slider, Point{5, 88}, kMkLButton);
    EXPECT_EQ(slider.Position(), 74);
    platform::gui::bench::Move(slider, Point{5, 300}, kMkLButton);  // captured, past the end
    EXPECT_EQ(slider.Position(), 128);
    platform::gui::bench::Release(slider, Button::kLeft, Point{5, 300});
    // Each change during the drag posts kWmUser + id with the id and the new position, and the
    // move that changed nothing posted nothing.
    EXPECT_EQ(Posted(), (std::vector<Message>{{kWmUser + 330, 330, 74}, {kWmUser + 330, 330, 128}}));
    EXPECT_EQ(platform::gui::Wnd::GetCapture(), nullptr);
}

TEST_F(SliderFixture, PressElsewhereCentresTheKnobClampedAtBothEnds) {
    Make(333, kLongTrack);
    slider.SetRange(0.0, 10.0);
    slider.SetValue(10.0);  // knob at the top, rows 0..14
    const struct {
        int y;
        int position;
    } presses[] = {{100, 93}, {15, 8}, {141, 128}, {20, 13}, {27, 13}};
    std::vector<Message> expected;
    for (const auto& p : presses) {
        platform::gui::bench::Click(slider, Button::kLeft, Point{5, p.y});
        EXPECT_EQ(slider.Position(), p.position) << p.y;
        // A message is expected only when the position changes; the press at 27 keeps 13 and adds
        // none.
        if (expected.empty() || expected.back().lp != p.position)
            expected.push_back({kWmUser + 333, 333, p.position});
    }
    // The last press lands on the knob (rows 13..27): nothing moves, nothing is posted.
    EXPECT_EQ(Posted(), expected);
    // From the bottom, a press near the top clamps at 0.
    slider.SetValue(0.0);
    // y 2 gives 2 - 7 = -5, which clamps to 0.
    platform::gui::bench::Click(slider, Button::kLeft, Point{5, 2});
    EXPECT_EQ(slider.Position(), 0);
    EXPECT_EQ(Posted(), (std::vector<Message>{{kWmUser + 333, 333, 0}}));
}

TEST_F(SliderFixture, DisabledSliderIgnoresTheMouse) {
    Make(334, kLongTrack);
    slider.SetRange(0.0, 128.0);
    slider.SetEnabled(false);
    // On an enabled slider this press would centre the knob at 93 and the drag would move it
    // further; disabled, nothing happens.
    platform::gui::bench::Press(slider, Button::kLeft, Point{5, 100});
    platform::gui::bench::Move(slider, Point{5, 120}, kMkLButton);
    platform::gui::bench::Release(slider, Button::kLeft, Point{5, 120});
    EXPECT_EQ(slider.Position(), 0);
    EXPECT_TRUE(Posted().empty());
}

TEST_F(SliderFixture, WheelMovesFiveStepsClampsAndPostsNothing) {
    Make(330, kLongTrack);
    slider.SetRange(0.0, 128.0);
    slider.SetValue(64.0);
    // Each notch of 120 moves five positions: 64 up to 59, then two notches down to 69.
    Wheel(120);  // away from the user: up
    EXPECT_EQ(slider.Position(), 59);
    Wheel(-120);
    Wheel(-120);
    EXPECT_EQ(slider.Position(), 69);
    // Value 126 sits at position 2, so a notch up would reach -3 and clamps to 0, which reads back
    // as exactly the maximum.
    slider.SetValue(126.0);
    Wheel(120);
    EXPECT_EQ(slider.Position(), 0);
    EXPECT_DOUBLE_EQ(slider.GetValue(), 128.0);
    slider.SetValue(3.0);
    Wheel(-120);
    EXPECT_EQ(slider.Position(), 128);
    EXPECT_TRUE(Posted().empty());
    EXPECT_TRUE(owner.calls.empty());  // averaging is off: nothing re-applied
    // Slider 330 re-applies its setting only while mainAvgOn is set, and the call carries the
    // slider's id.
    owner.states.mainAvgOn = true;
    Wheel(120);
    EXPECT_EQ(owner.calls, (std::vector<Call>{{"Reapply", 330}}));
}

TEST_F(SliderFixture, WaterfallSliderTakesTheWheelOnlyWhileTheWaterfallIsShown) {
    Make(336, kShortTrack);
    ASSERT_EQ(slider.Travel(), 44);
    slider.SetRange(0.0, 44.0);
    slider.SetValue(22.0);
    owner.states.waterfallShown = false;
    Wheel(120);
    EXPECT_EQ(slider.Position(), 22);
    EXPECT_TRUE(owner.calls.empty());
    owner.states.waterfallShown = true;
    Wheel(120);
    // The waterfall slider moves one position per notch instead of five, and only while the
    // waterfall is shown; while hidden, the wheel changes nothing and calls nothing.
    EXPECT_EQ(slider.Position(), 21);  // one step
    EXPECT_EQ(owner.calls, (std::vector<Call>{{"Reapply", 336}}));
    EXPECT_TRUE(Posted().empty());
}

// Each id is paired with the one state flag it needs before re-applying; rows with nullptr
// re-apply in every state.
TEST(SliderWheel, ReappliesEachSettingOnlyInItsState) {
    const struct {
        int id;
        bool SliderWheelStates::*state;  // nullptr: always
    } rows[] = {
        {330, &SliderWheelStates::mainAvgOn},      {331, &SliderWheelStates::secAvgOn},
        {332, &SliderWheelStates::noiseBlankerOn}, {333, &SliderWheelStates::noiseReductionOn},
        {334, &SliderWheelStates::volumeChecked},  {335, nullptr},
        {336, nullptr},                            {337, nullptr},
    };
    for (const auto& r : rows) {
        SliderWheelStates off;
        SliderWheelStates on;
        // The pointer to member sets only this row's flag, leaving the other five at their
        // defaults.
        if (r.state != nullptr) on.*r.state = true;
        EXPECT_EQ(ReappliesOnWheel(r.id, off), r.state == nullptr) << r.id;
        EXPECT_TRUE(ReappliesOnWheel(r.id, on)) << r.id;
        // Another slider's state does not count.
        SliderWheelStates others{true, true, true, true, true, true};
        if (r.state != nullptr) others.*r.state = false;
        EXPECT_EQ(ReappliesOnWheel(r.id, others), r.state == nullptr) << r.id;
    }
    // An id outside 330..337 never re-applies, even with every flag set.
    EXPECT_FALSE(ReappliesOnWheel(338, SliderWheelStates{true, true, true, true, true, true}));
}

}  // namespace
}  // namespace ui::controls::testing
