// The S-meter: the bar on both scales, the ticks and readout in both units, the marks set with
// the mouse, the converter switch, and its look in four states.
#include <gtest/gtest.h>

#include "platform/gui/testbench/golden.h"
#include "ui/controls/s_meter.h"
#include "ui/controls/tests/owner_fake.h"

namespace ui::controls::testing {
namespace {

using platform::gui::MemDC;
using platform::gui::Point;
using platform::gui::Rect;
using platform::gui::bench::Button;
using platform::gui::bench::Click;
using Call = RecordingOwner::Call;

constexpr int kBarRow = 40;

struct SMeterFixture : ::testing::Test {
    MessageHost host;
    RecordingOwner owner;
    CSMeter meter;
    void SetUp() override {
        // The main window's meter.
        ASSERT_EQ(meter.Create(&host, Rect{597, 370, 907, 438}, &owner), 1);
    }
    bool RegionHas(Rect r, platform::gui::ColorRef colour) const {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (meter.Bitmap().GetPixel(x, y) == colour) return true;
        return false;
    }
};

TEST_F(SMeterFixture, WindowIsSixPixelsSmallerAndTheBitmapOneLarger) {
    EXPECT_EQ(meter.ClientRect().Width(), 304);
    EXPECT_EQ(meter.ClientRect().Height(), 62);
    EXPECT_EQ(meter.Bitmap().Width(), 311);
    EXPECT_EQ(meter.Bitmap().Height(), 69);
    EXPECT_EQ(meter.Id(), CSMeter::kControlId);
    EXPECT_DOUBLE_EQ(meter.GetLevel(), -200.0);
}

TEST_F(SMeterFixture, BarEndsOnBothScales) {
    // x = 10 + (level - min) x 286 / 130 in tenths; green up to S9 (x 135), red above it over
    // the remaining 161 pixels, clipped at the scale's end (x 296).
    const struct {
        int converter;
        double dbm;
        int greenEnd;
        int barEnd;
    } cases[] = {
        {0, -130.0, 12, 12},  {0, -140.0, 12, 12},  {0, -100.0, 76, 76}, {0, -73.0, 135, 135},
        {0, -72.9, 135, 135}, {0, -72.0, 135, 137}, {0, 0.0, 135, 296},  {0, 25.0, 135, 296},
        {1, -150.0, 12, 12},  {1, -93.0, 135, 135}, {1, -92.0, 135, 137}, {1, -20.0, 135, 296},
        {1, 5.0, 135, 296},
    };
    for (const auto& c : cases) {
        meter.SetConverterScale(c.converter);
        meter.SetLevel(0, 0, c.dbm);
        EXPECT_EQ(meter.GreenEnd(), c.greenEnd) << c.converter << " " << c.dbm;
        EXPECT_EQ(meter.BarEnd(), c.barEnd) << c.converter << " " << c.dbm;
        // Pixel probes: green just inside its end, red just inside the bar's end, sand after.
        const MemDC& b = meter.Bitmap();
        if (c.greenEnd > 12) {
            EXPECT_EQ(b.GetPixel(c.greenEnd - 1, kBarRow), CSMeter::kGreen) << c.dbm;
        }
        if (c.barEnd > c.greenEnd) {
            EXPECT_EQ(b.GetPixel(c.barEnd - 1, kBarRow), CSMeter::kRed) << c.dbm;
        }
        if (c.barEnd < 296) {
            EXPECT_EQ(b.GetPixel(c.barEnd, kBarRow), CSMeter::kSand) << c.dbm;
        }
        EXPECT_EQ(b.GetPixel(296, kBarRow), 0u) << c.dbm;  // clipped inside the box's black edge
        EXPECT_EQ(b.GetPixel(12, kBarRow), c.barEnd > 12 ? CSMeter::kGreen : CSMeter::kSand) << c.dbm;
    }
}

TEST_F(SMeterFixture, TicksAreLabelledInDbuvFromMinus20OrMinus40) {
    meter.SetDbuV(0);
    std::vector<SMeterTick> t = meter.TopTicks();
    ASSERT_EQ(t.size(), 27u);  // -130..0
    EXPECT_EQ(t.front(), (SMeterTick{-130, 10, 6}));
    EXPECT_EQ(t[1], (SMeterTick{-125, 21, 4}));
    EXPECT_EQ(t[2], (SMeterTick{-120, 32, 10}));
    EXPECT_EQ(t.back(), (SMeterTick{0, 296, 10}));
    meter.SetDbuV(1);
    t = meter.TopTicks();
    EXPECT_EQ(t.front(), (SMeterTick{-20, 16, 10}));
    EXPECT_EQ(t.back().value, 105);
    meter.SetConverterScale(1);
    t = meter.TopTicks();
    EXPECT_EQ(t.front(), (SMeterTick{-40, 16, 10}));
    EXPECT_EQ(t.back().value, 85);
    for (const auto& tick : t) EXPECT_LE(tick.x, 296);
}

TEST(SMeterReadout, FormatsTheLevelInBothUnits) {
    EXPECT_EQ(SMeterReadout(-730, 0), " -73.0      ");
    EXPECT_EQ(SMeterReadout(-730, 1), "  34.0      ");
    EXPECT_EQ(SMeterReadout(-2000, 0), "-200.0      ");
    EXPECT_EQ(SMeterReadout(-2000, 1), " -93.0      ");
    EXPECT_EQ(SMeterReadout(-1234, 1), " -16.4      ");
}

TEST_F(SMeterFixture, KeepsTheLevelInTruncatedTenths) {
    meter.SetLevel(0, 0, -73.46);
    EXPECT_NEAR(meter.GetLevel(), -73.4, 1e-9);
    meter.SetLevel(0, 0, 1e300);  // a reading far off every scale does not overflow
    EXPECT_EQ(meter.BarEnd(), 296);
}

TEST_F(SMeterFixture, LeftClicksSetTheMarksOnTheClickScale) {
    // A click at x reads (max - min) x (x - 10) / (client width - 24) + min dBm: over 280
    // pixels of this 304-pixel meter, -130 at x 10 and 0 at x 290. Below S9 (-73) it sets the
    // squelch mark, from S9 up the upper mute, outside [-130, 0] nothing; the mark keeps
    // tenths of a dB (truncated), the window is told whole dBm (tenths / 10, truncated).
    const struct {
        int x;
        std::vector<Call> calls;
        int squelchTenths, upperMuteTenths;  // afterwards
    } cases[] = {
        {76, {{"SetSquelch", 1, -99}}, -993, 0},         // -99.36 dBm
        {200, {{"SetUpperMute", 1, -41}}, -993, -417},   // -41.79 dBm
        {132, {{"SetSquelch", 1, -73}}, -733, -417},     // -73.36 dBm, just below S9
        {133, {{"SetUpperMute", 1, -72}}, -733, -728},   // -72.89 dBm
        {10, {{"SetSquelch", 1, -130}}, -1300, -728},    // the scale's minimum
        {290, {{"SetUpperMute", 1, 0}}, -1300, 0},       // its maximum
        {9, {}, -1300, 0},                               // -130.46 dBm: left of the scale
        {291, {}, -1300, 0},                             // 0.46 dBm: right of it
        {296, {}, -1300, 0},                             // 2.79 dBm, the drawn scale's end
    };
    for (const auto& c : cases) {
        owner.calls.clear();
        Click(meter, Button::kLeft, Point{c.x, 40});
        EXPECT_EQ(owner.calls, c.calls) << c.x;
        EXPECT_EQ(meter.SquelchTenths(), c.squelchTenths) << c.x;
        EXPECT_EQ(meter.UpperMuteTenths(), c.upperMuteTenths) << c.x;
    }
    EXPECT_EQ(platform::gui::Wnd::GetCapture(), nullptr);
}

TEST_F(SMeterFixture, MarksAreDrawnOnTheDrawnScaleAndRightClicksSwitchThemOff) {
    Click(meter, Button::kLeft, Point{76, 40});   // squelch -99.3 dBm
    Click(meter, Button::kLeft, Point{200, 40});  // upper mute -41.7 dBm
    // Drawn at x = 10 + (tenths + 1300) x 286 / 130 / 10: 77 and 204, their vertical edges
    // black in the bar's rows.
    EXPECT_EQ(meter.TenthsToX(-993), 77);
    EXPECT_EQ(meter.TenthsToX(-417), 204);
    meter.SetLevel(0, 0, -140.0);
    EXPECT_EQ(meter.Bitmap().GetPixel(77, 40), 0u);
    EXPECT_EQ(meter.Bitmap().GetPixel(204, 40), 0u);
    EXPECT_EQ(meter.Bitmap().GetPixel(76, 38), CSMeter::kSand);  // the squelch's triangle lies right
    EXPECT_EQ(meter.Bitmap().GetPixel(205, 38), CSMeter::kSand);  // the upper mute's left

    owner.calls.clear();
    Click(meter, Button::kRight, Point{2, 40});    // outside, left: still the squelch goes off
    Click(meter, Button::kRight, Point{303, 40});  // outside, right: the upper mute goes off
    EXPECT_EQ(owner.calls, (std::vector<Call>{{"SetSquelch", 0, -99}, {"SetUpperMute", 0, -41}}));
    int squelchTenths = 0;
    EXPECT_EQ(meter.GetSquelch(&squelchTenths), 0);
    EXPECT_EQ(squelchTenths, -993);  // switched off, not moved
    EXPECT_EQ(meter.UpperMuteOn(), 0);
    EXPECT_EQ(platform::gui::Wnd::GetCapture(), nullptr);
}

TEST_F(SMeterFixture, ConverterSwitchMovesS9AndClearsBothMarksThroughTheOwner) {
    meter.SetSquelchLevel(-110.0);
    meter.SetUpperMuteLevel(-50.0);
    owner.calls.clear();
    meter.SetConverterScale(1);
    EXPECT_EQ(meter.Scale().s9Dbm, -93);
    EXPECT_EQ(meter.Scale().minDbm, -150);
    EXPECT_EQ(meter.Scale().maxDbm, -20);
    EXPECT_EQ(owner.calls, (std::vector<Call>{{"SetUpperMute", 0, -50}, {"SetSquelch", 0, -110}}));
    EXPECT_EQ(meter.GetSquelch(nullptr), 0);
    EXPECT_EQ(meter.UpperMuteOn(), 0);
    // On the converter scale a click reads -150 at x 10, -20 at x 290.
    EXPECT_DOUBLE_EQ(meter.XToLevel(10), -150.0);
    EXPECT_DOUBLE_EQ(meter.XToLevel(290), -20.0);
    meter.SetConverterScale(0);
    EXPECT_EQ(meter.Scale().s9Dbm, -73);
}

TEST_F(SMeterFixture, IndicatorsLightOnlyWhileTheirFlagsAreSet) {
    const Rect clip{210, 1, 262, 14};
    const Rect lock{267, 1, 300, 14};
    meter.SetLevel(0, 0, -100.0);
    EXPECT_FALSE(RegionHas(clip, 0x000000FF));
    EXPECT_FALSE(RegionHas(clip, 0x00FFFFFF));
    EXPECT_FALSE(RegionHas(lock, 0x00004000));
    meter.SetLevel(1, 1, -100.0);
    EXPECT_TRUE(RegionHas(clip, 0x000000FF));
    EXPECT_TRUE(RegionHas(clip, 0x00FFFFFF));
    EXPECT_TRUE(RegionHas(lock, 0x00004000));
    EXPECT_TRUE(RegionHas(lock, 0x00FFFFFF));
}

TEST_F(SMeterFixture, LooksRightInFourStates) {
    const struct {
        int overload;
        int lock;
        double dbm;
        int dbuv;
    } states[] = {{0, 0, -200.0, 0}, {0, 1, -95.5, 0}, {1, 1, -40.0, 1}, {1, 0, 12.0, 0}};
    const int h = meter.ClientRect().Height();
    const int w = meter.ClientRect().Width();
    MemDC strip(w, 4 * h + 3 * 2);
    strip.FillRect(Rect{0, 0, w, strip.Height()}, 0x00FFFFFF);
    meter.SetSquelchLevel(-110.0);
    meter.SetUpperMuteLevel(-30.0);
    for (int i = 0; i < 4; ++i) {
        meter.SetDbuV(states[i].dbuv);
        meter.SetLevel(states[i].overload, states[i].lock, states[i].dbm);
        const MemDC& shot = meter.PaintNow();
        strip.BitBlt(0, i * (h + 2), w, h, shot, 0, 0);
    }
    EXPECT_MATCHES_GOLDEN(strip.Image(), "s-meter");
}

}  // namespace
}  // namespace ui::controls::testing
