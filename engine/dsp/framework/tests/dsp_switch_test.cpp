/*
 * Checks CDspSwitch: positions outside its range are refused, and data and sample-rate
 * announcements reach only the selected output. Re-selecting the current position changes nothing,
 * while selecting another one resets its buffer and hands it the rate. A disabled output does not
 * stall the head, and replacing the selected output redirects both data and rate.
 */
#include "engine/dsp/framework/dsp_switch.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/dsp/framework/dsp_dummy.h"
#include "engine/dsp/framework/tests/dsp_test_blocks.h"

namespace {

using namespace dsptest;

TEST(DspSwitch, RefusesPositionsOutsideItsRange) {
    CDspSwitch sw(3);
    Recorder r(16);
    EXPECT_STREQ(sw.GetName(), "CDspSwitch");
    EXPECT_EQ(sw.GetSelected(), -1);
    EXPECT_EQ(sw.GetInputBuffer(), nullptr);
    // With three positions the valid range is 0..2, so -1 and 3 sit just outside it; each refused
    // call must leave the selection at -1.
    for (int i : {-1, 3, 100}) {
        EXPECT_EQ(sw.Select(i), -1) << i;
        EXPECT_EQ(sw.SetOutput(i, &r), -1) << i;
    }
    EXPECT_EQ(sw.GetSelected(), -1);
    EXPECT_EQ(sw.SetOutput(2, &r), 0);
    EXPECT_EQ(sw.Select(2), 0);
    // A refused Select keeps the earlier selection, 2.
    EXPECT_EQ(sw.Select(3), -1);
    EXPECT_EQ(sw.GetSelected(), 2);
    EXPECT_EQ(sw.GetInputBuffer(), r.GetInputBuffer());
}

// head (512) -> switch: 0 recorder (384), 1 empty, 2 pass-through (128) -> recorder (128).
class DspSwitchRouting : public ::testing::Test {
protected:
    // The rate is set last, after every link exists, so it arrives while nothing is selected; the
    // rate test relies on that.
    DspSwitchRouting() {
        head.Connect(&sw);
        sw.SetOutput(0, &direct);
        sw.SetOutput(2, &tap);
        tap.Connect(&behind);
        head.SetSampleRate(250.0);
    }
    Head head{512};
    CDspSwitch sw{3};
    // With 512-sample pushes, direct fills one 384-sample block and keeps 128 samples, while tap
    // and behind turn each push into four 128-sample blocks.
    Recorder direct{384};
    CDspDummy tap{128};
    Recorder behind{128};
};

TEST_F(DspSwitchRouting, PassesDataOnlyToTheSelectedConsumer) {
    const auto ramp = Ramp(512 * 5);
    auto push = [&](int block) { head.Push(ramp.data() + 512 * block, 512); };
    push(0);  // nothing selected: dropped
    EXPECT_TRUE(direct.blocks.empty() && behind.blocks.empty());

    sw.Select(0);
    push(1);
    ASSERT_EQ(direct.blocks.size(), 1u);
    // Push 1 carries samples 512..1023, so the first recorded block starts at 512.
    EXPECT_EQ(direct.blocks[0][0].re, 512.0);
    EXPECT_EQ(direct.GetInputBuffer()->GetFilled(), 128);

    sw.Select(1);  // empty position: the head drops its output
    push(2);
    sw.Select(2);
    push(3);
    EXPECT_EQ(direct.blocks.size(), 1u);
    ASSERT_EQ(behind.blocks.size(), 4u);
    // Only push 3, with samples 1536..2047, reached tap, so the four blocks end at 1536 + 511 =
    // 2047.
    EXPECT_EQ(behind.blocks[0][0].re, 1536.0);
    EXPECT_EQ(behind.blocks[3][127].re, 2047.0);

    // Back to 0: its buffer is reset, so the 128 samples left over from block 1 are gone.
    sw.Select(0);
    EXPECT_EQ(direct.GetInputBuffer()->GetFilled(), 0);
    push(4);
    ASSERT_EQ(direct.blocks.size(), 2u);
    EXPECT_EQ(direct.blocks[1][0].re, 2048.0);
}

TEST_F(DspSwitchRouting, NewPositionGetsTheRateAndTheCurrentOneIsLeftAlone) {
    EXPECT_EQ(sw.GetSampleRate(), 250.0);
    EXPECT_EQ(direct.GetSampleRate(), 0.0);  // nothing selected when the rate came
    sw.Select(0);
    EXPECT_EQ(direct.GetSampleRate(), 250.0);
    EXPECT_EQ(direct.announcements, 1);

    head.Push(Ramp(512));
    EXPECT_EQ(direct.GetInputBuffer()->GetFilled(), 128);
    sw.Select(0);  // the current position: no reset, no announcement
    EXPECT_EQ(direct.GetInputBuffer()->GetFilled(), 128);
    EXPECT_EQ(direct.announcements, 1);

    sw.Select(2);
    EXPECT_EQ(tap.GetSampleRate(), 250.0);
    EXPECT_EQ(behind.GetSampleRate(), 250.0);
    EXPECT_EQ(behind.announcements, 1);
    sw.Select(1);
    EXPECT_EQ(sw.GetInputBuffer(), nullptr);
}

TEST_F(DspSwitchRouting, DisabledOutputReceivesNothingAndHoldsNobodyUp) {
    sw.Select(0);
    direct.SetEnabled(0);
    head.Push(Ramp(512 * 4));  // must return although the output never takes its block
    EXPECT_TRUE(direct.blocks.empty());
    sw.Select(2);
    head.Push(Ramp(512));
    EXPECT_EQ(behind.blocks.size(), 4u);
}

TEST_F(DspSwitchRouting, ReplacingTheSelectedOutputMovesTheRateAnnouncementsWithIt) {
    sw.Select(0);
    Recorder other(384);
    sw.SetOutput(0, &other);
    head.SetSampleRate(500.0);
    EXPECT_EQ(other.GetSampleRate(), 500.0);
    EXPECT_EQ(direct.GetSampleRate(), 250.0);
    head.Push(Ramp(512));
    EXPECT_EQ(other.blocks.size(), 1u);
    EXPECT_TRUE(direct.blocks.empty());
}

}  // namespace
