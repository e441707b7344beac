/*
 * Tests the passband display on the tuning host: its fixed 256-bin scale and the calls it sends
 * the controller, and the pointer and wheel gestures that move the passband edges, the notch and
 * the AM-rejection mark, each held to its limits. The gestures also tune, either through the
 * owner's centre frequency or through the frequency offset. The tests check results through
 * LowEdge, HighEdge and the columns, and through the calls recorded by the fake controller and the
 * fake owner. Frac turns a column into the fraction that the display sends.
 */
#include "ui/display/tests/tuning_fixture.h"

#include <string>

#include "platform/gui/testbench/gui_bench.h"
#include "ui/controls/forwarded_wheel.h"

namespace {

using namespace platform::gui;

// 204 columns, 256 bins: fraction v at column trunc(256 v + 102); the edges +-0.3072 start at
// columns 23 and 180.
constexpr double Frac(int x) { return (x - 102) / 256.0; }

struct PassbandDisplay : ::testing::Test {
    TuningHost host;
    CDisplaySec& d = host.sec;
    CStatus& s = host.status;

    void ExpectEdges(double low, double high) {
        EXPECT_DOUBLE_EQ(d.LowEdge(), low);
        EXPECT_DOUBLE_EQ(d.HighEdge(), high);
    }
    void Wheel(int delta, unsigned flags) {
        EXPECT_EQ(d.SendMessage(ui::controls::kWmForwardedWheel, MakeWheelWParam(delta, flags)), 1);
    }
};

TEST_F(PassbandDisplay, CreatesAndScalesItsFixedSpectrum) {
    EXPECT_STREQ(d.GetName(), "CDisplaySec");
    EXPECT_FALSE(d.Bar().IsEnabled());
    // 0.3072 of 256 is 78.64 columns, so the edges land at trunc(102 + 78.64) = 180 and trunc(102
    // - 78.64) = 23.
    EXPECT_EQ(d.Column(d.HighEdge()), 180);
    EXPECT_EQ(d.Column(d.LowEdge()), 23);
    // -10 is the column while no notch is shown; disabling the notch below brings it back to -10.
    EXPECT_EQ(d.NotchColumn(), -10);
    host.Clear();
    s.ModeShift = 1500.0;
    d.Reconfigure();
    // Reconfiguring takes the passband spectrum lock around the size and interval calls.
    const std::vector<std::string> calls = {CallText("LockSecSpectrum"), CallText("SetSecFFTSize", 256, 1),
                                            CallText("SetSecSpectrumInterval", 0.049), CallText("UnlockSecSpectrum")};
    EXPECT_EQ(host.dsp.log.Calls(), calls);
    EXPECT_EQ(d.Trace(0).Count(), 256);
    EXPECT_DOUBLE_EQ(d.PixelToFreq(128), 1500.0);
    // 12.8 kHz over 256 bins is 50 Hz a bin: 10 columns from 128 add 500 Hz to the 1500 Hz mode
    // shift.
    EXPECT_DOUBLE_EQ(d.PixelToFreq(138), 2000.0);  // 50 Hz per bin
    double high = 0.0, low = 0.0;
    d.GetPassbandKhz(high, low);
    // The edges scale by the 12.8 kHz span and shift by the mode shift: 1.5 - 3.93216 = -2.43216
    // kHz.
    EXPECT_DOUBLE_EQ(low, 1.5 - 12.8 * 0.3072);
    EXPECT_DOUBLE_EQ(high, 1.5 + 12.8 * 0.3072);

    // The controller calls back with the view pointer it registered; other sizes are skipped.
    CDisplaySecView* view = &d;
    const auto spectrum = Flat(256, -70.0);
    d.GetSpectrumCallback()(spectrum.data(), 256, 12.8, view);
    // A 512-bin spectrum is ignored, so the trace stays at the flat -70 dB of the first call and
    // points 100 and 200 share one row.
    d.GetSpectrumCallback()(Flat(512, -10.0).data(), 512, 12.8, view);
    EXPECT_EQ(d.Trace(0).points[100].y, d.Trace(0).points[200].y);
    EXPECT_LT(d.Trace(0).points[100].y, SpectrumTrace::kNoRow);
}

TEST_F(PassbandDisplay, DraggedEdgesStayWithinLimitsAndApart) {
    struct Step {
        const char* what;
        int x;
        double low, high;  // the edges after the pointer reached x
    };
    const double l0 = -0.3072;
    // The high edge: pressed at 181, it jumps to the pointer.
    d.OnPlotDragStart(kMkLButton, 181, 50);
    // Column 205 gives 103/256, about 0.402, over the +0.4 limit, so the edge stays; 204 gives
    // 0.3984 and is taken; column 20 is below the low edge and is refused.
    const Step high[] = {
        {"follows", 181, l0, Frac(181)},
        {"beyond +0.4", 205, l0, Frac(181)},
        {"at +0.4", 204, l0, Frac(204)},
        {"below the low edge", 20, l0, Frac(204)},
    };
    for (const auto& st : high) {
        SCOPED_TRACE(st.what);
        d.OnPlotMouseMove(kMkLButton, st.x, 50);
        ExpectEdges(st.low, st.high);
    }
    d.OnPlotLButtonUp(0, 20, 50);
    // The release hands the final edges to the controller.
    EXPECT_EQ(host.dsp.log.Last(), CallText("SetPassband", l0, Frac(204)));

    d.OnPlotDragStart(kMkLButton, 23, 50);
    // Column -1 is -0.4023, past -0.4. At 199 the gap to the high edge is (204 - 199)/256 =
    // 0.0195, under 0.02; at 198 it is 0.0234 and is taken.
    const Step low[] = {
        {"at -0.4 (rounded column)", 0, Frac(0), Frac(204)},
        {"beyond -0.4", -1, Frac(0), Frac(204)},
        {"within 0.02 of the high edge", 199, Frac(0), Frac(204)},
        {"0.0234 below the high edge", 198, Frac(198), Frac(204)},
    };
    for (const auto& st : low) {
        SCOPED_TRACE(st.what);
        d.OnPlotMouseMove(kMkLButton, st.x, 50);
        ExpectEdges(st.low, st.high);
    }
    d.OnPlotLButtonUp(0, 198, 50);
    // Released, the pointer moves edges no more.
    d.OnPlotMouseMove(0, 150, 50);
    ExpectEdges(Frac(198), Frac(204));
}

TEST_F(PassbandDisplay, TheHighEdgeWinsWhenBothAreNear) {
    // 256 * -0.005 + 102 = 100.72 and 256 * 0.01 + 102 = 104.56, truncated to columns 100 and 104;
    // column 102 is 2 from each.
    d.SetPassband(-0.005, 0.01);  // columns 100 and 104
    d.OnPlotDragStart(kMkLButton, 102, 50);
    d.OnPlotMouseMove(kMkLButton, 110, 50);
    ExpectEdges(-0.005, Frac(110));
    d.OnPlotLButtonUp(0, 110, 50);
    d.OnPlotMouseMove(0, 110, 50);
    EXPECT_TRUE(ShowsSizingCursor(d.Plot()));
    d.OnPlotMouseMove(0, 60, 50);
    EXPECT_FALSE(ShowsSizingCursor(d.Plot()));
}

TEST_F(PassbandDisplay, RightDragMovesBothEdges) {
    d.OnPlotRButtonDown(kMkRButton, 100, 50);
    d.OnPlotMouseMove(kMkRButton, 110, 50);
    // Ten columns right moves the edges from columns 23 and 180 to 33 and 190, and they take those
    // columns' fractions, not the old fractions plus 10/256.
    ExpectEdges(Frac(33), Frac(190));
    EXPECT_EQ(host.dsp.log.Last(), CallText("SetPassband", Frac(33), Frac(190)));
    // Column 210 would be 108/256, about 0.42, so the whole move is refused.
    d.OnPlotMouseMove(kMkRButton, 130, 50);  // the high edge would pass +0.4
    ExpectEdges(Frac(33), Frac(190));
    d.OnPlotMouseMove(kMkRButton, 100, 50);
    // The move is measured from the last pointer position, 130, even though that move was refused:
    // 30 columns back puts the edges at 3 and 160.
    ExpectEdges(Frac(3), Frac(160));
    d.OnPlotRButtonUp(0, 100, 50);
    d.OnPlotMouseMove(0, 120, 50);
    ExpectEdges(Frac(3), Frac(160));
}

TEST_F(PassbandDisplay, TheWheelWidensAndNarrowsWithinLimits) {
    struct Case {
        const char* what;
        double low, high;  // before
        int delta;
        unsigned flags;
        double newLow, newHigh;
    };
    const Case cases[] = {
        {"widen 4 columns a side", -0.3072, 0.3072, 120, 0, Frac(19), Frac(184)},
        {"narrow 1 column with Shift", -0.3072, 0.3072, -120, kMkShift, Frac(24), Frac(179)},
        {"narrow below 0.02 refused", -0.01, 0.01, -120, 0, -0.01, 0.01},
        {"widen held at +-0.4", -0.39, 0.39, 120, 0, -0.4, 0.4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        d.SetPassband(c.low, c.high);
        Wheel(c.delta, c.flags);
        ExpectEdges(c.newLow, c.newHigh);
    }
}

TEST_F(PassbandDisplay, TheNotchWidthFromTheWheelIsClamped) {
    d.SetNotchMode(1);
    // Each pair is a wheel delta and the width after it: the width moves by the delta and is held
    // to 20..1020, so -500 stops at 20 and +5000 at 1020.
    const int steps[][2] = {{120, 130}, {-500, 20}, {-120, 20}, {5000, 1020}, {120, 1020}};
    for (const auto& st : steps) {
        Wheel(st[0], 0);
        EXPECT_EQ(d.NotchWidth(), st[1]) << st[0];
        // The controller gets the width scaled by 0.02/128, e.g. 130 * 0.02 / 128 = 0.0203125.
        EXPECT_EQ(host.dsp.log.Last(), CallText("SetNotchWidth", st[1] * 0.02 / 128));
    }
    d.SetNotchMode(0);
    Wheel(-120, kMkControl);  // Ctrl sizes the notch without the notch mode
    // 1020 less the 120 of the wheel leaves 900, while the passband edges stay put.
    EXPECT_EQ(d.NotchWidth(), 900);
    ExpectEdges(-0.3072, 0.3072);
}

TEST_F(PassbandDisplay, NotchAndAmRejectionArePlacedAsFractionsFromTheColumn) {
    // The owner echoes the switch back to the display, so AmRejectLabel reflects what the owner
    // was told.
    host.owner.amRejectionShown = [this](int on) { d.SetAmRejection(on); };
    d.SetNotchMode(1);
    d.OnPlotDoubleClick(0, 150, 50);
    EXPECT_EQ(d.NotchColumn(), 150);
    // (150 - 102) / 256 = 0.1875.
    EXPECT_EQ(host.dsp.log.Last(), CallText("SetNotchFrequency", 0.1875));
    d.SetNotchMode(0);
    // Ctrl with the left button drags the notch without the notch mode; the passband edges are not
    // touched.
    d.OnPlotDragStart(kMkLButton | kMkControl, 150, 50);
    d.OnPlotMouseMove(kMkLButton | kMkControl, 120, 50);
    EXPECT_EQ(d.NotchColumn(), 120);
    EXPECT_EQ(host.dsp.log.Last(), CallText("SetNotchFrequency", Frac(120)));
    d.OnPlotLButtonUp(kMkControl, 120, 50);
    ExpectEdges(-0.3072, 0.3072);
    // Ctrl with the right button disables the notch.
    d.OnPlotRButtonDown(kMkRButton | kMkControl, 120, 50);
    EXPECT_EQ(host.dsp.log.Last(), CallText("SetNotchEnable", 0));
    EXPECT_EQ(d.NotchColumn(), -10);

    // Shift+double-click switches AM splatter rejection on at the column's level, Shift+right
    // click off; the label follows.
    host.Clear();
    d.OnPlotDoubleClick(kMkShift, 60, 50);
    EXPECT_EQ(d.AmRejectColumn(), 60);
    // Column 60 gives (60 - 102)/256 as the rejection level.
    EXPECT_EQ(host.dsp.log.Calls(), std::vector<std::string>{CallText("SetAmRejectLevel", Frac(60))});
    EXPECT_EQ(host.owner.log.Calls(), std::vector<std::string>{CallText("SetAmSplatterRejection", 1)});
    EXPECT_TRUE(d.AmRejectLabel());
    d.OnPlotRButtonDown(kMkRButton | kMkShift, 60, 50);
    EXPECT_EQ(host.owner.log.Last(), CallText("SetAmSplatterRejection", 0));
    EXPECT_FALSE(d.AmRejectLabel());
    d.OnPlotRButtonUp(kMkShift, 60, 50);
}

TEST_F(PassbandDisplay, InCentreTuningAPassbandDragRetunesOnlyWhenTheTimerFires) {
    s.TuneMode = 1;
    d.OnPlotDragStart(kMkLButton, 100, 50);  // between the edges: the passband
    ASSERT_TRUE(d.IsPassbandDragging());
    d.OnPlotMouseMove(kMkLButton, 110, 50);
    d.OnPlotMouseMove(kMkLButton, 114, 50);
    // 14 columns at 50 Hz is 0.7 kHz below 7100; the owner is not told until the timer fires.
    EXPECT_DOUBLE_EQ(d.PendingCentreKhz(), 7100.0 - 14 * 0.05);
    EXPECT_EQ(host.owner.log.Size(), 0u);
    d.UpdateScale();  // the passband display's own scale holds during the drag
    // No SetSecSpectrumInterval call is made while the passband is being dragged.
    EXPECT_EQ(host.dsp.log.Count("SetSecSpectrumInterval"), 0);

    ASSERT_TRUE(bench::FireTimer(d, 221));
    // The fake owner rounds 7099.3 kHz to the nearest hertz, 7099300.
    EXPECT_EQ(host.owner.log.Calls(), std::vector<std::string>{CallText("SetCenterFrequencyKhz", 7099.3)});
    EXPECT_EQ(s.CenterFreq, 7099300);
    EXPECT_EQ(host.dsp.log.Count("LockMainSpectrum"), 1);  // the main display rescaled
    host.Clear();
    // After the release the timer has nothing pending, so firing it again reaches the owner no
    // more.
    d.OnPlotLButtonUp(0, 114, 50);
    EXPECT_FALSE(d.IsPassbandDragging());
    EXPECT_EQ(host.dsp.log.Count("LockMainSpectrum"), 1);  // the release rescales it too
    ASSERT_TRUE(bench::FireTimer(d, 221));
    EXPECT_EQ(host.owner.log.Size(), 0u);
}

TEST_F(PassbandDisplay, InOffsetTuningAPassbandDragMovesTheOffsetWhileTheMainDisplayShowsIt) {
    d.OnPlotDragStart(kMkLButton, 100, 50);
    d.OnPlotMouseMove(kMkLButton, 110, 50);
    // Ten columns at 50 Hz give a 500 Hz offset, sent to the controller and shown by the main
    // display's tune bin, while the centre stays at 7100 kHz.
    EXPECT_EQ(s.FreqOffset, 500);
    EXPECT_EQ(host.dsp.frequencyOffsetHz, 500);
    EXPECT_EQ(host.main.TuneBin(), 507);
    EXPECT_EQ(host.owner.log.Last(), CallText("SetCenterFrequencyKhz", 7100.0));
    s.FreqOffset = 40500;
    host.dsp.frequencyOffsetHz = 40500;
    host.Clear();
    d.OnPlotMouseMove(kMkLButton, 120, 50);  // 41 kHz below the centre: column 0 of the main display
    // The move would take the offset past the main display's span, so the offset stays and no call
    // goes out.
    EXPECT_EQ(s.FreqOffset, 40500);
    EXPECT_EQ(host.dsp.log.Count("SetFrequencyOffset"), 0);
    EXPECT_EQ(host.owner.log.Size(), 0u);
    d.OnPlotLButtonUp(0, 120, 50);
}

TEST_F(PassbandDisplay, DoubleClickTunesToTheFrequencyUnderThePointer) {
    d.OnPlotDoubleClick(0, 122, 50);  // 20 bins, 1000 Hz above the tuned frequency
    // Twenty columns above the middle is 1000 Hz; in offset tuning it becomes an offset of -1000
    // Hz.
    EXPECT_EQ(s.FreqOffset, -1000);
    EXPECT_EQ(host.main.TuneBin(), 522);
    EXPECT_EQ(host.owner.log.Last(), CallText("SetCenterFrequencyKhz", 7100.0));

    s.TuneMode = 1;
    s.FreqOffset = 0;
    host.dsp.frequencyOffsetHz = 0;
    d.OnPlotDoubleClick(0, 92, 50);
    // In centre tuning, ten columns below the middle lowers the centre by 500 Hz.
    EXPECT_EQ(s.CenterFreq, 7099500);

    host.Clear();
    // With the input reporting out of range, double-clicks in either tuning mode change nothing
    // and send nothing.
    host.input.inRange = 0;
    for (int mode = 0; mode <= 1; ++mode) {
        s.TuneMode = mode;
        d.OnPlotDoubleClick(0, 150, 50);
    }
    EXPECT_EQ(s.CenterFreq, 7099500);
    EXPECT_EQ(host.dsp.log.Count("SetFrequencyOffset"), 0);
    EXPECT_EQ(host.owner.log.Size(), 0u);
}

TEST_F(PassbandDisplay, BandwidthTexts) {
    const std::pair<double, const char*> cases[] = {
        {999.9, "999.9 Hz"}, {1000.0, "1.00 kHz"}, {50.0, "50.0 Hz"}, {2400.0, "2.40 kHz"}, {12345.0, "12.35 kHz"}};
    for (const auto& [hz, text] : cases) {
        d.SetBandwidthText(hz);
        EXPECT_EQ(d.BandwidthText(), text);
    }
}

}  // namespace
