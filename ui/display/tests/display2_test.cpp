/*
 * Tests the main CDisplay2 through MainDisplayHost. Spectra of 1024 bins over 125 kHz go in
 * through the static SpectrumCallback. The tests check trace values, pointer and peak readouts,
 * markers, waterfall colours, time labels and the calls logged on host.dsp. SetUp applies the
 * settings once; tests that change host.status then call ApplySettings, Reconfigure or Refresh
 * before checking.
 */
#include "ui/display/tests/display_fixture.h"

#include <cmath>
#include <mutex>
#include <string>

#include "platform/gui/testbench/gui_bench.h"
#include "ui/controls/forwarded_wheel.h"
#include "ui/display/display.h"
#include "ui/display/waterfall_scales.h"

namespace {

using namespace platform::gui;

constexpr int kN = 1024;
// 125 kHz over 1024 bins is about 0.122 kHz per bin, used to turn bin offsets into frequencies.
constexpr double kStep = 125.0 / 1024;  // kHz per bin

struct MainDisplay : ::testing::Test {
    MainDisplayHost host;
    CDisplay2& d = host.display;
    void SetUp() override {
        host.status.Preselector = 0;  // calibration -4 dB: no attenuation, preamplifier off
        d.ApplySettings();            // as the main window does after any change of them
    }
    // The callback takes the view as a CDisplay2View pointer, hence the cast; each call is one
    // spectrum of kN levels at 125 kHz.
    void Spectrum(const std::vector<double>& db) { CDisplay2::SpectrumCallback(db.data(), kN, 125.0, static_cast<CDisplay2View*>(&d)); }
};

// The plot is 820 columns wide and centred on bin 512, so the shown bins are 512 - 410 = 102 up to
// 102 + 819 = 921. The expected log pins the order of the controller calls, ending with the lock
// pair of ClearTraces.
TEST_F(MainDisplay, ReconfigureSizesEverythingUnderTheQueueLock) {
    EXPECT_EQ(d.Bins(), kN);
    EXPECT_EQ(d.CentreBin(), 512);
    EXPECT_EQ(d.FirstBin(), 102);
    EXPECT_EQ(d.LastBin(), 921);
    EXPECT_DOUBLE_EQ(d.Step(), kStep);
    EXPECT_EQ(d.Trace(0).Count(), kN);
    EXPECT_EQ(d.Trace(1).Count(), kN);
    EXPECT_STREQ(d.GetName(), "CDisplay2");
    EXPECT_EQ(d.TimerPeriodMs(0), 100);  // the pointer-leave check, id = x origin
    const auto calls = host.dsp.log.Calls();
    const std::vector<std::string> expected = {
        CallText("LockMainSpectrum"),          CallText("SetMainSpectrumZoom", 0),
        CallText("SetMainFFTSize", kN, 1, 820), CallText("SetMainSpectrumInterval", 0.032768),
        CallText("SetMainSpectrumRatio", 1.0),  CallText("UnlockMainSpectrum"),
        CallText("LockMainSpectrum"),          CallText("UnlockMainSpectrum"),  // ClearTraces
    };
    EXPECT_EQ(calls, expected);
}

TEST_F(MainDisplay, FrequencyMappingRoundsAndRoundTrips) {
    // Bin 600 is 88 bins above the centre: 7100 + 88 x kStep, about 7110.74 kHz.
    const double f600 = 7100.0 + (600 - 512) * kStep;
    EXPECT_DOUBLE_EQ(d.PixelToFreq(600), f600);
    // FreqToPixel rounds to the nearest bin: 0.49 of a step stays at 600, while 0.51 moves to 601.
    EXPECT_EQ(d.FreqToPixel(f600 + 0.49 * kStep), 600);
    EXPECT_EQ(d.FreqToPixel(f600 + 0.51 * kStep), 601);
    EXPECT_EQ(d.FreqToPixel(f600 - 0.49 * kStep), 600);
    // Every plot column must survive both round trips: column to bin to column, and bin to
    // frequency to bin.
    for (int x = 0; x <= 820; ++x) {
        ASSERT_EQ(d.BinToX(d.XToBin(x)), x);
        ASSERT_EQ(d.FreqToPixel(d.PixelToFreq(d.XToBin(x))), d.XToBin(x)) << x;
    }
    EXPECT_EQ(d.XToBin(410), 512);

    // IF source: the view offset (ModeShift - FreqOffset) / 1000 moves the scale.
    host.status.ModeShift = 1500.0;
    host.status.FreqOffset = -2500;
    d.SetSpectrumSource(1);
    d.Reconfigure();
    EXPECT_EQ(d.Bins(), 1024);  // IF width index 5
    EXPECT_DOUBLE_EQ(d.ViewOffset(), 4.0);
    EXPECT_DOUBLE_EQ(d.PixelToFreq(512), 7104.0);
    for (int x = 0; x <= 820; x += 41) ASSERT_EQ(d.FreqToPixel(d.PixelToFreq(d.XToBin(x))), d.XToBin(x)) << x;

    // With a zero rate there is no scale, and FreqToPixel answers -1.
    host.dsp.mainSpectrumRateKHz = 0.0;
    d.Reconfigure();
    EXPECT_EQ(d.FreqToPixel(7100.0), -1);
}

TEST_F(MainDisplay, WithMaxHoldTheBrightTraceNeverFallsAndTheGreyOneFollows) {
    // Under max hold, trace 0 keeps each bin's maximum: bin 300 stays at max(-50, -70) = -50 and
    // bin 200 rises to -90. Trace 1 shows the latest spectrum. Turning max hold off hides trace 1,
    // and trace 0 then takes the latest levels.
    d.SetMaxHold(true);
    auto a = Flat(kN, -100.0);
    a[300] = -50.0;
    auto b = Flat(kN, -90.0);
    b[300] = -70.0;
    Spectrum(a);
    Spectrum(b);
    EXPECT_EQ(d.Trace(0).values[300], -50.0);
    EXPECT_EQ(d.Trace(0).values[200], -90.0);
    EXPECT_EQ(d.Trace(1).values[300], -70.0);
    EXPECT_EQ(d.Trace(1).state, SpectrumTrace::kDrawn);
    d.SetMaxHold(false);
    Spectrum(b);
    EXPECT_EQ(d.Trace(0).values[300], -70.0);
    EXPECT_EQ(d.Trace(1).state, SpectrumTrace::kHidden);
}

TEST_F(MainDisplay, PauseFreezesValuesAndTheReadoutLevel) {
    PointerOverPlot pointer(&d.Plot());
    d.Plot().SetPointerPos({400, 100});
    Spectrum(Flat(kN, -80.0));
    const double level = d.SmoothedLevel();
    d.SetPause(true);
    Spectrum(Flat(kN, -20.0));
    EXPECT_EQ(d.Trace(0).values[400], -80.0);
    EXPECT_DOUBLE_EQ(d.SmoothedLevel(), -84.0);  // unsmoothed while paused: -80 - 4 dB
    // The smoothed level before the pause had not reached -84 dB, so the paused readout differs
    // from it.
    EXPECT_NE(level, -84.0);
}

TEST_F(MainDisplay, PointerLevelSmoothsByAnEighth) {
    d.Plot().SetPointerPos({400, 100});
    // Smoothing starts from 0 and moves an eighth of the way to -84 dB (the -80 dB input less 4
    // dB) on each spectrum: -10.5, then -19.6875, and so on.
    double expected = 0.0;
    for (int k = 0; k < 5; ++k) {
        Spectrum(Flat(kN, -80.0));
        expected += (-84.0 - expected) / 8.0;
        ASSERT_DOUBLE_EQ(d.SmoothedLevel(), expected) << k;
    }
    EXPECT_DOUBLE_EQ(d.LastReadout().level, expected);
    // 249 rows over 150 dB (10 dB x 15): -84 dB is row trunc(249 / 150 x 84).
    EXPECT_EQ(d.LastReadout().traceRow, static_cast<int>(249.0 / 150.0 * 84.0));
}

TEST_F(MainDisplay, PeakSearchStaysInsideThePlot) {
    struct Case {
        int px;
        int peakX;      // where the highest level inside the window is
        int outsideX;   // a higher level just outside the plot's columns
    };
    // With the pointer at column 3 or 816, the window would reach column -1 or 820, where a higher
    // level lies. The search keeps to columns 0..819 and finds the -60 dB peak, read 4 dB lower.
    const Case cases[] = {{3, 0, -1}, {816, 819, 820}};
    for (const auto& c : cases) {
        auto s = Flat(kN, -100.0);
        s[static_cast<size_t>(d.XToBin(c.peakX))] = -60.0;
        s[static_cast<size_t>(d.XToBin(c.outsideX))] = -10.0;
        d.Plot().SetPointerPos({c.px, 50});
        Spectrum(s);
        const auto r = d.LastReadout();
        EXPECT_EQ(r.peakColumn, c.peakX) << c.px;
        EXPECT_DOUBLE_EQ(r.peakLevel, -64.0) << c.px;
    }
    // Nothing above -150 dB: the peak stays 10 columns right of the pointer at row 0.
    d.Plot().SetPointerPos({400, 50});
    Spectrum(Flat(kN, -400.0));
    // No level here clears -150 dB, so the peak falls back to 400 + 10 = 410.
    EXPECT_EQ(d.LastReadout().peakColumn, 410);
    EXPECT_EQ(d.LastReadout().peakRow, 0);
    EXPECT_DOUBLE_EQ(d.LastReadout().peakLevel, -154.0);
}

TEST_F(MainDisplay, NoDataFlagFollowsTheLevelUnderThePointer) {
    // Before any spectrum nothing has been received, so the flag starts set.
    EXPECT_TRUE(d.Plot().NoData());
    d.Plot().SetPointerPos({400, 50});
    auto s = Flat(kN, -80.0);
    // -499 dB is exactly the no-data threshold and still counts as no data; -498.9 lies just above
    // it.
    s[static_cast<size_t>(d.XToBin(400))] = -499.0;
    Spectrum(s);
    EXPECT_TRUE(d.Plot().NoData());
    s[static_cast<size_t>(d.XToBin(400))] = -498.9;
    Spectrum(s);
    EXPECT_FALSE(d.Plot().NoData());
    // Reconfigure empties the traces, so the flag comes back.
    d.Reconfigure();
    EXPECT_TRUE(d.Plot().NoData());
}

TEST_F(MainDisplay, MarkersAreMeasuredAbsoluteOrRelativeToTheFirst) {
    // Columns 100 and 300 lie 200 bins apart, which gives the delta frequency of 200 x kStep.
    ASSERT_TRUE(d.AddMarker(100));
    ASSERT_TRUE(d.AddMarker(300));
    auto s = Flat(kN, -100.0);
    s[static_cast<size_t>(d.XToBin(100))] = -60.0;
    s[static_cast<size_t>(d.XToBin(300))] = -75.0;
    Spectrum(s);
    const MarkerList& m = d.Markers();
    EXPECT_DOUBLE_EQ(m.Frequency(0), d.PixelToFreq(d.XToBin(100)));
    // -75 dB less 4 dB; the state is the row of -79 dB on the 249-row, 150 dB scale.
    EXPECT_DOUBLE_EQ(m.Level(1), -79.0);
    EXPECT_EQ(m.State(1), static_cast<int>(249.0 / 150.0 * 79.0));
    d.SetMarkerDelta(1);
    Spectrum(s);
    // In delta mode marker 1 stays absolute (-60 - 4), while marker 2 reads -75 - (-60) = -15 dB.
    EXPECT_DOUBLE_EQ(m.Level(0), -64.0);
    EXPECT_DOUBLE_EQ(m.Frequency(1), 200 * kStep);
    EXPECT_DOUBLE_EQ(m.Level(1), -15.0);
    d.ClearMarkers();
    // ClearMarkers drops the markers but keeps the delta flag.
    EXPECT_EQ(m.Count(), 0);
    EXPECT_EQ(m.Delta(), 1);
}

// A marker reads only a bin on the spectrum that holds a level (above -499 dB, as for the
// pointer readout); in delta mode marker 2 is a difference to marker 1 and reads nothing
// while marker 1 reads nothing. Marker 2 always sits on a measured bin.
TEST_F(MainDisplay, MarkersReadOnlyBinsThatHoldALevel) {
    struct Case {
        const char* what;
        int delta;
        int column1;  // 1000 lies beyond the last bin (1102 of 1024)
        double level1;
        bool measured1, measured2;
    };
    // A marker-1 level at or below -499 dB, or a column past the spectrum, leaves marker 1
    // unmeasured; in delta mode marker 2 then goes unmeasured too.
    const Case cases[] = {
        {"just above no data", 1, 100, -498.9, true, true},
        {"no data, absolute", 0, 100, -499.0, false, true},
        {"no data, delta", 1, 100, -499.0, false, false},
        {"off the spectrum, absolute", 0, 1000, -80.0, false, true},
        {"off the spectrum, delta", 1, 1000, -80.0, false, false},
    };
    for (const Case& c : cases) {
        d.ClearMarkers();
        d.SetMarkerDelta(c.delta);
        ASSERT_TRUE(d.AddMarker(c.column1));
        ASSERT_TRUE(d.AddMarker(300));
        auto s = Flat(kN, -100.0);
        // Column 1000 has no bin, so a level is only written for a column on the plot.
        if (c.column1 < 820) s[static_cast<size_t>(d.XToBin(c.column1))] = c.level1;
        Spectrum(s);
        const MarkerList& m = d.Markers();
        EXPECT_EQ(m.State(0) != MarkerList::kNotMeasured, c.measured1) << c.what;
        EXPECT_EQ(m.State(1) != MarkerList::kNotMeasured, c.measured2) << c.what;
        if (c.measured2 && !c.measured1) {
            EXPECT_DOUBLE_EQ(m.Frequency(1), d.PixelToFreq(d.XToBin(300))) << c.what;
        }
        if (!c.measured2) {
            // With no measured marker, the log line is only the time of epoch 0 followed by the
            // newline.
            EXPECT_EQ(m.LogLine(0, 0, 0), "00:00:00.000   \n") << c.what;
        }
    }
}

TEST_F(MainDisplay, MarkersOverTheWaterfallSitAtItsNewestEdge) {
    // RevWF 0 puts the glyph at the waterfall's top edge; after RevWF 1 and ApplySettings it moves
    // to the bottom edge.
    host.status.RevWF = 0;
    d.AddMarker(100);
    d.SetDisplayFunction(1);
    Spectrum(Flat(kN, -90.0));
    EXPECT_EQ(d.Markers().State(0), MarkerList::kWaterfallTop);
    host.status.RevWF = 1;
    d.ApplySettings();
    Spectrum(Flat(kN, -90.0));
    EXPECT_EQ(d.Markers().State(0), MarkerList::kWaterfallBottom);
}

TEST_F(MainDisplay, WaterfallColoursAreLevelsAboveTheReferenceTimesContrast) {
    // With WFAgc 1 the reference is the median less 3 dB, so the flat bins sit 3 dB above it. The
    // colour is brightness plus contrast times that height: -10 + 14 x 3 at bin 400, and bin 500,
    // 20 dB higher, gives -10 + 14 x 23.
    host.status.WFAgc = 1;
    d.SetBrightness(0);    // -10
    d.SetContrast(255);    // 14
    d.SetDisplayFunction(1);
    auto s = Flat(kN, -120.0);
    s[500] = -100.0;
    Spectrum(s);
    // Reference: the median -120 dB, 3 dB lower.
    EXPECT_EQ(d.Trace(0).points[400].y, static_cast<int>(-10.0 + 14.0 * 3.0));
    EXPECT_EQ(d.Trace(0).points[500].y, static_cast<int>(-10.0 + 14.0 * 23.0));
}

// WFAgc 1 sets the total to the count of levels one spectrum added: 820 usable bins, or 823 for a
// network source on a legacy server.
TEST_F(MainDisplay, NoiseFloorRangeIsTheUsableBinsOrTheLegacyServersBand) {
    struct Case {
        int network, legacy;
        std::int64_t levels;
    };
    const Case cases[] = {{0, 1, 820}, {1, 0, 820}, {1, 1, 823}};  // 102..921, or 101..923
    host.status.WFAgc = 1;
    d.SetDisplayFunction(1);
    for (const auto& c : cases) {
        d.SetNetworkSource(c.network);
        host.status.legacyServer.store(c.legacy);
        Spectrum(Flat(kN, -100.0));
        EXPECT_EQ(d.Histogram().Total(), c.levels) << c.network << c.legacy;
    }
}

TEST_F(MainDisplay, UpdateScaleFollowsARetune) {
    // CenterFreq 9000000 shows as 9000 kHz at the centre bin after Refresh, on both the display
    // and its bar.
    host.status.CenterFreq = 9000000;
    d.Refresh();
    EXPECT_DOUBLE_EQ(d.PixelToFreq(512), 9000.0);
    EXPECT_DOUBLE_EQ(d.Bar().FreqOfBin(600), 9000.0 + 88 * kStep);
    EXPECT_EQ(d.FreqToPixel(9000.0), 512);
}

TEST(WaterfallMaps, BrightnessAndContrastAtTheEnds) {
    // Brightness spans -10..60 and contrast 1..14 over slider values 0..255.
    EXPECT_DOUBLE_EQ(display::BrightnessOf(0), -10.0);
    EXPECT_DOUBLE_EQ(display::BrightnessOf(255), 60.0);
    EXPECT_DOUBLE_EQ(display::ContrastOf(0), 1.0);
    EXPECT_DOUBLE_EQ(display::ContrastOf(255), 14.0);
}

TEST_F(MainDisplay, SpeedSetsTheRatioAndTheNetworkScalesIt) {
    struct Case {
        int v;
        int network;
        int legacy;
        int serverMode;
        int videoRate;
        double ratio;
    };
    // Slider 0, 127 and 255 give ratios of 1/256, 0.5 and 1. A network source multiplies these by
    // factors set by server mode and client video rate, but a legacy server gets the unscaled
    // ratio.
    const Case cases[] = {
        {0, 0, 0, 0, 80, 1.0 / 256}, {127, 0, 0, 2, 80, 0.5},          {255, 0, 0, 1, 80, 1.0},
        {255, 1, 0, 0, 80, 0.8},     {255, 1, 0, 1, 80, 0.8 * 0.32},   {127, 1, 0, 2, 50, 0.5 * 0.5 * 0.16},
        {255, 1, 1, 2, 50, 1.0},  // a legacy server gets the ratio as it stands
    };
    for (const auto& c : cases) {
        d.SetNetworkSource(c.network);
        host.status.legacyServer.store(c.legacy);
        host.status.ServerMode.store(c.serverMode);
        host.status.ClientVideoRate = c.videoRate;
        // Clearing the log leaves only the four calls one speed change makes.
        host.dsp.log.Clear();
        d.SetWaterfallSpeed(c.v);
        EXPECT_DOUBLE_EQ(d.SpeedRatio(), c.ratio) << c.v << " " << c.serverMode;
        const std::vector<std::string> expected = {
            CallText("LockMainSpectrum"), CallText("SetMainSpectrumInterval", 0.032768),
            CallText("SetMainSpectrumRatio", c.ratio), CallText("UnlockMainSpectrum")};
        EXPECT_EQ(host.dsp.log.Calls(), expected);
    }
}

TEST_F(MainDisplay, TimeLabelIntervalCoversFortyLines) {
    struct Case {
        double period;
        int v;
        int interval;
    };
    // The interval is the smallest choice covering forty line periods: 0.25 s x 40 = 10 s, and 1 s
    // x 40 = 40 s rounds up to 60 s. Half speed doubles the period, giving 120 s.
    const Case cases[] = {
        {0.032768, 255, 2}, {0.02, 255, 1}, {0.25, 255, 10}, {1.0, 127, 120}, {1.0, 255, 60},
        {0.032768, 0, 600}, {20.0, 255, 600},  // 800 s: none fits
    };
    for (const auto& c : cases) {
        host.dsp.mainSpectrumInterval = c.period;
        d.SetWaterfallSpeed(c.v);
        EXPECT_DOUBLE_EQ(d.SpectrumPeriod(), c.period);
        EXPECT_EQ(d.TimeLabelInterval(), c.interval) << c.period << " " << c.v;
    }
}

TEST_F(MainDisplay, TimeLabelsOnlyOverTheWaterfallAtMultiplesOfTheInterval) {
    const std::int64_t noon = 1765627200;
    host.dsp.mainSpectrumInterval = 0.25;  // interval 10 s at full speed
    // The label goes into the ring before the next frame, on the newest line of the frame
    // before (a spectrum's frame adds its line after).
    auto ticked = [&](std::int64_t t) {
        // Blanking the ring first means the pixel test can only see a label drawn in this step.
        d.Plot().RingDC().FillRect({0, 0, 820, 249}, 0);
        const int row = d.Plot().WaterfallRow();
        d.UpdateTimeLabelsAt(t);
        Spectrum(Flat(kN, -300.0));
        return d.Plot().RingDC().GetPixel(0, row) == CDisplay::kPale;
    };
    host.status.WFVel = 255;
    d.SetWaterfallSpeed(255);
    EXPECT_FALSE(ticked(noon));  // spectrum mode
    d.SetDisplayFunction(1);
    ASSERT_EQ(d.TimeLabelInterval(), 10);
    // 30 s later falls on the 10 s interval and gets a label, 31 s does not, and with ShowdBs 0 no
    // label is drawn even on the interval.
    EXPECT_TRUE(ticked(noon));
    EXPECT_TRUE(ticked(noon + 30));
    EXPECT_FALSE(ticked(noon + 31));
    host.status.ShowdBs = 0;
    EXPECT_FALSE(ticked(noon + 40));
}

TEST(WaterfallTime, NowOrThePlaybackPosition) {
    CStatus s;
    // With no recording open or playing, the time passed in is returned as it stands. Otherwise
    // the result is the playback start plus bytes / (bytes per pair x rate), truncated: 6 x 125000
    // x 30 + 5 bytes give 30 s, and one byte short of 7 s at 2000 kS/s gives 6 s.
    s.PlaybackStartTime = 1765627200;
    EXPECT_EQ(display::WaterfallTime(100, s, 123456789), 100);
    s.PlaybackOpen = 1;
    s.DdcSamplingRateIdx = 0;  // 125 kS/s, 6 bytes a pair
    EXPECT_EQ(display::WaterfallTime(100, s, 6LL * 125000 * 30 + 5), 1765627200 + 30);
    s.PlaybackOpen = 0;
    s.Playing = 1;
    s.DdcSamplingRateIdx = 4;  // 2000 kS/s, 4 bytes a pair
    EXPECT_EQ(display::WaterfallTime(100, s, 4LL * 2000000 * 7 - 1), 1765627200 + 6);
    const std::int64_t midnight = 1765584000;
    // Labels repeat each day; arguments 0 and 5 give no label at this time.
    EXPECT_EQ(display::TimeLabelAt(midnight + 45296, 2), "12:34:56");
    EXPECT_EQ(display::TimeLabelAt(midnight + 86400 + 45296, 2), "12:34:56");  // the next day
    EXPECT_EQ(display::TimeLabelAt(midnight + 45296, 0), std::nullopt);
    EXPECT_EQ(display::TimeLabelAt(midnight + 45296, 5), std::nullopt);
}

TEST_F(MainDisplay, ForwardedWheelTunesThroughTheOwner) {
    // The forwarded wheel message is handled (result 1), and its -240 reaches the owner unchanged.
    EXPECT_EQ(d.SendMessage(ui::controls::kWmForwardedWheel, MakeWheelWParam(-240, 0)), 1);
    EXPECT_EQ(host.owner.wheel, std::vector<int>{-240});
}

TEST_F(MainDisplay, LeavingThePlotRemovesTheCursorReadout) {
    PointerOverPlot pointer(&d.Plot());
    d.Plot().SetPointerPos({300, 40});
    // Timer 0 keeps the position while the probe reports the plot; once it does not, the position
    // becomes (-1, -1).
    ASSERT_TRUE(bench::FireTimer(d, 0));
    EXPECT_EQ(d.Plot().PointerPos(), (Point{300, 40}));
    pointer.overPlot = false;
    ASSERT_TRUE(bench::FireTimer(d, 0));
    EXPECT_EQ(d.Plot().PointerPos(), (Point{-1, -1}));
}

TEST_F(MainDisplay, RepositionResizesPlotAndTraceMapping) {
    // Reposition(200, 100) grows the 820 x 249 plot to 1020 x 349. Column 510 is its middle and
    // maps to the centre bin 512, and the client rect is 20 rows taller than the plot.
    d.Reposition(200, 100);
    EXPECT_EQ(d.Plot().PlotSize(), (Size{1020, 349}));
    EXPECT_EQ(d.XToBin(510), 512);
    EXPECT_EQ(d.ClientRect(), (Rect{0, 0, 1020, 369}));
}

}  // namespace
