#include "ui/display/tests/tuning_fixture.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <string>

#include "platform/gui/testbench/gui_bench.h"

namespace {

using namespace platform::gui;

struct MainTuning : ::testing::Test {
    TuningHost host;
    CDisplay2& d = host.main;
    CStatus& s = host.status;

    // Source 0 or 1 (the IF, N 1024 at 0.1 kHz per bin) with the plot holding data.
    void UseSource(int source) {
        s.IfWidthIdx = 5;
        d.SetSpectrumSource(source);
        d.SetIfSpanIndex(5);
        d.Reconfigure();
        const auto spectrum = Flat(1024, -100.0);
        d.Plot().SetPointerPos({400, 100});
        CDisplay2::SpectrumCallback(spectrum.data(), 1024, 102.4, static_cast<CDisplay2View*>(&d));
    }
    void SetOffset(int hz) {
        s.FreqOffset = hz;
        host.dsp.frequencyOffsetHz = hz;
        d.UpdateFilterMarks();
        host.Clear();
    }
    bool NothingHappened() const {
        return host.dsp.log.Count("SetFrequencyOffset") == 0 && host.owner.log.Size() == 0;
    }
};

TEST_F(MainTuning, TheFilterMarksSitAroundTheTunedFrequency) {
    // Edges +-0.3072 x 12.8 kHz = +-3.93216 kHz: 39 bins either side of the tuning line.
    SetOffset(-4000);
    EXPECT_EQ(d.TuneBin(), 552);
    EXPECT_EQ(d.LowEdgeBin(), 513);
    EXPECT_EQ(d.HighEdgeBin(), 591);
    const MainPlotView v = d.Plot().View();
    EXPECT_EQ(v.tuneBin, 552);
    EXPECT_EQ(v.lowEdgeBin, 513);
    EXPECT_EQ(v.highEdgeBin, 591);
    EXPECT_TRUE(d.Bar().IsDraggable());
    EXPECT_TRUE(d.IsFrequencyVisible(-4000));
    EXPECT_TRUE(d.IsFrequencyVisible(40800));    // column 2
    EXPECT_FALSE(d.IsFrequencyVisible(40900));   // column 1
    EXPECT_TRUE(d.IsFrequencyVisible(-40700));   // column 817
    EXPECT_FALSE(d.IsFrequencyVisible(-40800));  // column 818
    d.SetTunedFrequency(7090.0);
    EXPECT_EQ(d.TuneBin(), 552);  // the marks follow the settings' tuning
}

TEST_F(MainTuning, TheControllerCallsBackWithTheViewPointerItRegistered) {
    CDisplay2View* view = &d;
    const auto spectrum = Flat(1024, -60.0);
    d.GetSpectrumCallback()(spectrum.data(), 1024, 102.4, view);
    EXPECT_DOUBLE_EQ(d.Trace(0).values[300], -60.0);
}

struct DoubleClickCase {
    int tuneMode, source, snapIdx, demIdx, x;
    int tunedHz;
};
// Centre 9904.6 kHz at column 410; column 423 is 9905.9 kHz.
const DoubleClickCase kDoubleClicks[] = {
    {0, 0, 0, 0, 410, 9904600}, {0, 0, 1, 0, 410, 9904600}, {0, 0, 2, 0, 410, 9904500},
    {0, 0, 3, 0, 410, 9905000}, {0, 0, 4, 0, 410, 9905000}, {0, 0, 5, 0, 410, 9909000},
    {0, 0, 6, 0, 410, 9900000}, {0, 0, 7, 0, 410, 9904600},
    {0, 0, 5, 2, 410, 9904600},  // CW: exact
    {0, 0, 5, 8, 410, 9904600},  // USER: exact
    {0, 0, 1, 0, 423, 9905900},  // a snapped frequency is not a hertz low
    {1, 0, 0, 0, 423, 9905900}, {1, 0, 3, 0, 423, 9906000},
    {0, 1, 3, 0, 423, 9905900},  // IF source: no snapping
    {1, 1, 3, 0, 423, 9905900},
};

TEST_F(MainTuning, DoubleClickTunesToTheSnappedFrequencyUnderThePointer) {
    for (const auto& c : kDoubleClicks) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.tuneMode << " source " << c.source << " snap "
                                          << c.snapIdx << " dem " << c.demIdx << " x " << c.x);
        s.CenterFreq = 9904600;
        s.TuneMode = c.tuneMode;
        s.SnapIdx = c.snapIdx;
        s.DemIdx = c.demIdx;
        SetOffset(0);
        UseSource(c.source);
        if (c.source == 1) {
            ASSERT_DOUBLE_EQ(d.PixelToFreq(512), 9904.6);
        }
        host.Clear();
        d.OnPlotDoubleClick(0, c.x, 100);
        EXPECT_EQ(host.Tuned(), c.tunedHz);
        if (c.tuneMode == 1) {
            EXPECT_EQ(s.FreqOffset, 0);
            EXPECT_EQ(host.owner.log.Last(), CallText("SetCenterFrequencyKhz", c.tunedHz / 1000.0));
        } else if (c.source == 0) {
            EXPECT_EQ(host.dsp.log.Last(), CallText("SetFrequencyOffset", s.FreqOffset));
            EXPECT_EQ(host.owner.log.Last(), CallText("SetFrequencyOffset", s.FreqOffset));
            EXPECT_EQ(d.TuneBin(), 512 + (c.tunedHz - 9904600) / 100);
        } else {
            EXPECT_EQ(host.dsp.log.Count("SetFrequencyOffset"), 1);
            EXPECT_DOUBLE_EQ(d.ViewOffset(), -s.FreqOffset / 1000.0);  // the view follows the tuning
            EXPECT_EQ(host.owner.log.Last(), CallText("SetCenterFrequencyKhz", 9904.6));
        }
        UseSource(0);
    }
}

TEST_F(MainTuning, KilohertzBecomeTheNearestHertz) {
    // Column 12 is 7060.206999999999 kHz as computed: truncating 1000 f would give a hertz low.
    for (int mode = 0; mode <= 1; ++mode) {
        SCOPED_TRACE(mode);
        s.CenterFreq = 7100007;
        s.TuneMode = mode;
        SetOffset(0);
        UseSource(mode);  // offset tuning on the wideband source, centre tuning on the IF
        host.Clear();
        d.OnPlotDoubleClick(0, 12, 100);
        EXPECT_EQ(host.input.log.Calls(), std::vector<std::string>{CallText("IsFrequencyInRange", 7060207)});
        EXPECT_EQ(host.Tuned(), 7060207);
        UseSource(0);
    }
}

TEST_F(MainTuning, DoubleClickRefusals) {
    struct Case {
        int x;
        int inRange;
        bool noData;
        bool tunes;
    };
    const Case cases[] = {
        {410, 0, false, false},  // the input refuses
        {2, 1, false, false},    // within 3 columns of the left edge
        {3, 1, false, true},
        {817, 1, false, true},
        {818, 1, false, false},  // within 3 columns of the right edge
        {410, 1, true, false},   // no data yet
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        SetOffset(1000);
        host.input.inRange = c.inRange;
        d.Plot().SetNoData(c.noData);
        d.OnPlotDoubleClick(0, c.x, 100);
        if (c.tunes) {
            EXPECT_EQ(host.Tuned(), 7100000 + (c.x - 410) * 100);
        } else {
            EXPECT_TRUE(NothingHappened());
            EXPECT_EQ(s.FreqOffset, 1000);
        }
        d.Plot().SetNoData(false);
    }
}

TEST_F(MainTuning, PassbandDragStartsOnlyInsideThePassbandInOffsetTuningOnTheWidebandSource) {
    SetOffset(-4000);  // tuning line at column 450, passband columns 411..489
    struct Case {
        int tuneMode, source, x;
        bool drags;
    };
    const Case cases[] = {
        {0, 0, 411, true}, {0, 0, 450, true}, {0, 0, 489, true}, {0, 0, 410, false},
        {0, 0, 490, false}, {1, 0, 450, false}, {0, 1, 450, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        s.TuneMode = c.tuneMode;
        d.SetSpectrumSource(c.source);
        d.OnPlotDragStart(kMkLButton, c.x, 100);
        EXPECT_EQ(d.IsDragging(), c.drags);
        d.OnPlotLButtonUp(0, c.x, 100);
        EXPECT_FALSE(d.IsDragging());
        d.SetSpectrumSource(0);
    }
}

TEST_F(MainTuning, PassbandDragMovesTheOffsetByTheFrequencyDifferenceAndStopsAtTheEdges) {
    SetOffset(-4000);  // tuning line at column 450
    d.OnPlotDragStart(kMkLButton, 460, 100);
    ASSERT_TRUE(d.IsDragging());
    d.OnPlotMouseMove(kMkLButton, 470, 100);
    EXPECT_EQ(s.FreqOffset, -5000);
    EXPECT_EQ(d.TuneBin(), 562);
    EXPECT_EQ(host.dsp.log.Last(), CallText("SetFrequencyOffset", -5000));
    EXPECT_EQ(host.owner.log.Last(), CallText("SetFrequencyOffset", -5000));

    // The tuning line may reach column 1 but not column 0.
    d.OnPlotMouseMove(kMkLButton, 470 - 459, 100);
    EXPECT_EQ(d.BinToX(d.TuneBin()), 1);
    EXPECT_EQ(s.FreqOffset, 40900);
    host.Clear();
    d.OnPlotMouseMove(kMkLButton, 10, 100);
    EXPECT_EQ(d.BinToX(d.TuneBin()), 1);
    EXPECT_TRUE(NothingHappened());
    // ... and column W - 1 = 819 but not 820.
    d.OnPlotMouseMove(kMkLButton, 11 + 818, 100);
    EXPECT_EQ(d.BinToX(d.TuneBin()), 819);
    EXPECT_EQ(s.FreqOffset, -40900);
    host.Clear();
    d.OnPlotMouseMove(kMkLButton, 830, 100);
    EXPECT_EQ(d.BinToX(d.TuneBin()), 819);
    EXPECT_TRUE(NothingHappened());

    // A refused input leaves everything as it was.
    host.input.inRange = 0;
    d.OnPlotMouseMove(kMkLButton, 700, 100);
    EXPECT_EQ(d.BinToX(d.TuneBin()), 819);
    EXPECT_EQ(s.FreqOffset, -40900);
    EXPECT_TRUE(NothingHappened());
}

TEST_F(MainTuning, ThePointerShowsTheSizingCursorAndTheOverlayOverThePassband) {
    SetOffset(-4000);
    d.SetDisplayFunction(1);
    d.OnPlotMouseMove(0, 450, 100);
    EXPECT_TRUE(ShowsSizingCursor(d.Plot()));
    d.OnPlotMouseMove(0, 300, 100);
    EXPECT_FALSE(ShowsSizingCursor(d.Plot()));
}

TEST_F(MainTuning, CtrlDragPansTheViewWhileTheTunedFrequencyStays) {
    SetOffset(-4000);
    d.OnPlotDragStart(kMkLButton, 450, 100);
    d.OnPlotMouseMove(kMkLButton | kMkControl, 420, 100);  // knob 512 + 30: the view moves 3 kHz up
    EXPECT_EQ(s.CenterFreq, 7103000);
    EXPECT_EQ(host.Tuned(), 7104000);
    const std::vector<std::string> owner = {CallText("RestartFadeIn"), CallText("SetCenterFrequency", 7103000, false)};
    EXPECT_EQ(host.owner.log.Calls(), owner);
    EXPECT_EQ(host.dsp.log.Count("SetFrequencyOffset"), 1);
    EXPECT_EQ(d.BinToX(d.TuneBin()), 420);  // the line moved with the spectrum under it
}

TEST_F(MainTuning, PanRefusals) {
    struct Case {
        const char* what;
        int tuneMode, source, inRange;
        bool fileMode;
        int knob;
        bool pans;
    };
    // Tuning line at column 450 (bin 552). File activity: span 7040..7160 kHz, a view is
    // 82 kHz wide.
    const Case cases[] = {
        {"pans", 0, 0, 1, false, 600, true},
        {"line at column 1", 0, 0, 1, false, 961, true},
        {"line would leave on the left", 0, 0, 1, false, 962, false},
        {"line at column 819", 0, 0, 1, false, 143, true},
        {"line would leave on the right", 0, 0, 1, false, 142, false},
        {"centre tuning", 1, 0, 1, false, 600, false},
        {"IF source", 0, 1, 1, false, 600, false},
        {"input refuses", 0, 0, 0, false, 600, false},
        {"inside the recorded span", 0, 0, 0, true, 512 + 100, true},
        {"below the recorded span", 0, 0, 1, true, 512 - 200, false},
        {"above the recorded span", 0, 0, 1, true, 512 + 200, false},
    };
    host.input.spanLowHz = 7040000;
    host.input.spanHighHz = 7160000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        s.CenterFreq = 7100000;
        SetOffset(-4000);
        s.TuneMode = c.tuneMode;
        d.SetSpectrumSource(c.source);
        host.input.inRange = c.inRange;
        host.owner.fileMode = c.fileMode;
        d.PanView(c.knob);
        if (c.pans) {
            EXPECT_EQ(s.CenterFreq, 7100000 + (c.knob - 512) * 100);
            EXPECT_EQ(host.Tuned(), 7104000);
            EXPECT_EQ(host.owner.log.Count("RestartFadeIn"), 1);
        } else {
            EXPECT_EQ(s.CenterFreq, 7100000);
            EXPECT_EQ(s.FreqOffset, -4000);
            EXPECT_TRUE(NothingHappened());
        }
        d.SetSpectrumSource(0);
    }
}

TEST_F(MainTuning, BarDragInOffsetTuningMovesCentreAndTunedFrequencyTogether) {
    SetOffset(-4000);
    d.OnSlideBegin(512);
    d.OnSlideMove(532, kMkLButton);
    EXPECT_EQ(s.CenterFreq, 7102000);
    EXPECT_EQ(host.Tuned(), 7106000);
    EXPECT_EQ(host.dsp.log.Count("SetFrequencyOffset"), 1);
    EXPECT_EQ(host.owner.log.Calls(), std::vector<std::string>{CallText("SetCenterFrequencyKhz", 7102.0)});
    d.UpdateFilterMarks();
    EXPECT_EQ(d.BinToX(d.TuneBin()), 450);  // the line keeps its column

    // Centre tuning: the frequency under the tuning line becomes the centre.
    s.TuneMode = 1;
    SetOffset(0);
    d.OnSlideMove(502, kMkLButton);
    EXPECT_EQ(s.FreqOffset, 0);
    EXPECT_EQ(s.CenterFreq, 7101000);

    // Ctrl pans (refused in centre tuning); refusals leave everything as it was.
    host.Clear();
    d.OnSlideMove(600, kMkLButton | kMkControl);
    EXPECT_TRUE(NothingHappened());
    s.TuneMode = 0;
    d.SetSpectrumSource(1);
    d.OnSlideMove(600, kMkLButton);
    d.SetSpectrumSource(0);
    host.input.inRange = 0;
    d.OnSlideMove(600, kMkLButton);
    host.input.inRange = 1;
    host.owner.fileMode = true;
    host.input.spanLowHz = 7000000;
    host.input.spanHighHz = 7150000;
    d.OnSlideMove(512 + 100, kMkLButton);  // 7111 + 41 kHz passes the span's top
    EXPECT_TRUE(NothingHappened());
    EXPECT_EQ(s.CenterFreq, 7101000);
    d.OnSlideMove(512 + 50, kMkLButton);
    EXPECT_EQ(s.CenterFreq, 7106000);
}

TEST_F(MainTuning, RightClickPlacesAMarkerAtThePointerOrThePeak) {
    d.OnPlotRButtonDown(0, 300, 100);
    ASSERT_EQ(d.Markers().Count(), 1);
    EXPECT_EQ(d.Markers().Column(0), 300);
    s.PeakSrc = 1;
    auto spectrum = Flat(1024, -120.0);
    spectrum[static_cast<size_t>(d.XToBin(505))] = -40.0;
    d.Plot().SetPointerPos({500, 100});
    CDisplay2::SpectrumCallback(spectrum.data(), 1024, 102.4, static_cast<CDisplay2View*>(&d));
    d.OnPlotRButtonDown(0, 500, 100);
    ASSERT_EQ(d.Markers().Count(), 2);
    EXPECT_EQ(d.Markers().Column(1), 505);
}

// ---- Keeping the tuning on screen ----

struct FollowCase {
    const char* what;
    bool fileMode;
    int inRange;
    int tuneColumn;    // the tuning line's column before the retune
    int retunedHz;     // the tuned frequency the main window set (centre, offset 0)
    int centreHz, offsetHz;
    bool ownerTunes;   // the display hands the new centre to the main window
};
// Span 7150..7250 kHz during file activity; half a view is 41 kHz.
const FollowCase kFollow[] = {
    {"line keeps its column", false, 1, 510, 7200000, 7190000, -10000, false},
    {"line near the left edge", false, 1, 10, 7200000, 7240000, 40000, false},
    {"line near the right edge", false, 1, 810, 7200000, 7160000, -40000, false},
    {"input refuses the centre", false, 0, 510, 7200000, 7200000, 0, false},
    {"file: view raised into the span", true, 1, 510, 7200000, 7191001, -8999, true},
    {"file: view lowered into the span", true, 1, 10, 7200000, 7208999, 8999, true},
    {"file: tuning beyond the view's top", true, 1, 410, 7260000, 7208999, -41000, true},
    {"file: tuning below the view's bottom", true, 1, 410, 7100000, 7191001, 41000, true},
};

TEST_F(MainTuning, FollowTuningKeepsTheTuningLineInItsColumn) {
    host.input.spanLowHz = 7150000;
    host.input.spanHighHz = 7250000;
    for (const auto& c : kFollow) {
        SCOPED_TRACE(c.what);
        s.CenterFreq = 7100000;
        SetOffset(7100000 - (7100000 + (c.tuneColumn - 410) * 100));
        ASSERT_EQ(d.BinToX(d.TuneBin()), c.tuneColumn);
        s.CenterFreq = c.retunedHz;
        s.FreqOffset = 0;
        host.input.inRange = c.inRange;
        host.owner.fileMode = c.fileMode;
        host.owner.retuning = true;
        d.Refresh();
        EXPECT_EQ(s.CenterFreq, c.centreHz);
        EXPECT_EQ(s.FreqOffset, c.offsetHz);
        EXPECT_EQ(host.dsp.frequencyOffsetHz, c.offsetHz);
        EXPECT_EQ(host.owner.log.Count("SetCenterFrequencyKhz"), c.ownerTunes ? 1 : 0);
        EXPECT_EQ(host.dsp.log.Count("SetMainFFTSize"), 1);  // then Reconfigure
        EXPECT_EQ(d.TuneBin(), 512 + std::lround((host.Tuned() - s.CenterFreq) / 100.0));
    }
    // Outside a retune, Refresh only reconfigures.
    host.owner.retuning = false;
    SetOffset(0);
    d.Refresh();
    EXPECT_EQ(s.CenterFreq, 7191001);
    EXPECT_EQ(host.dsp.log.Count("SetFrequencyOffset"), 0);
    EXPECT_EQ(host.dsp.log.Count("SetMainFFTSize"), 1);
}

TEST_F(MainTuning, KeepTuningVisibleScalesTheDistanceToTheNewWidth) {
    struct Case {
        const char* what;
        int dw;
        bool fileMode;
        int centreHz, offsetHz;
    };
    // Tuned 7110 kHz, 100 bins right of the centre of an 820-column view.
    const Case cases[] = {
        {"wider", 200, false, 7110000 - 12439, -12439},   // 100 x 1020 / 820 bins
        {"narrower", -200, false, 7110000 - 7561, -7561},  // 100 x 620 / 820 bins
        // During file activity the view stays inside the span (1020 columns: half a view is
        // 51 kHz; 520 columns: 26 kHz), and a tuning left outside the view moves to the centre.
        {"file: wider, tuning stays", 200, true, 7097561, -12439},
        {"file: narrower, tuning to the centre", -300, true, 7130000 + 26001, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host.owner.fileMode = c.fileMode;
        host.input.spanLowHz = c.fileMode && c.dw < 0 ? 7130000 : 0;
        host.input.spanHighHz = c.fileMode && c.dw < 0 ? 7200000 : 40000000;
        if (c.fileMode && c.dw > 0) host.input.spanLowHz = 7097561 - 51001;
        s.CenterFreq = 7100000;
        SetOffset(-10000);
        ASSERT_EQ(d.TuneBin(), 612);
        d.Reposition(c.dw, 0);
        d.KeepTuningVisible(1);
        EXPECT_EQ(s.CenterFreq, c.centreHz);
        EXPECT_EQ(s.FreqOffset, c.offsetHz);
        d.Reposition(0, 0);
        d.KeepTuningVisible(0);  // flag 0: nothing
        EXPECT_EQ(s.CenterFreq, c.centreHz);
    }
}

// Centres at the top of what the program tunes: 1000 MHz (40 MHz behind a 960 MHz
// converter) and the top of an int (a server's hello once reached it). The tuned frequency,
// centre - offset, may then lie beyond an int: the display works it out in 64 bits, so the
// tuning line, the visible range, a pan, a bar drag and a retune behave as they do at 7 MHz.
TEST_F(MainTuning, TuningAtTheHighestCentresNeitherWrapsNorMovesTheLine) {
    const auto tuned = [this] { return std::int64_t{s.CenterFreq} - s.FreqOffset; };
    for (const int centre : {1000000000, INT_MAX}) {
        SCOPED_TRACE(centre);
        // Tuned 4 kHz above the centre: bin 552, column 450; the edges as at any centre.
        s.CenterFreq = centre;
        SetOffset(-4000);
        EXPECT_EQ(d.TuneBin(), 552);
        EXPECT_EQ(d.LowEdgeBin(), 513);
        EXPECT_EQ(d.HighEdgeBin(), 591);
        EXPECT_TRUE(d.IsFrequencyVisible(40800));    // column 2
        EXPECT_FALSE(d.IsFrequencyVisible(40900));   // column 1
        EXPECT_TRUE(d.IsFrequencyVisible(-40700));   // column 817
        EXPECT_FALSE(d.IsFrequencyVisible(-40800));  // column 818
        EXPECT_FALSE(d.IsFrequencyVisible(INT_MIN));
        EXPECT_FALSE(d.IsFrequencyVisible(INT_MAX));

        // Ctrl-drag 3 kHz down: the centre follows, the tuned frequency stays.
        d.PanView(512 - 30);
        EXPECT_EQ(s.CenterFreq, centre - 3000);
        EXPECT_EQ(tuned(), centre + std::int64_t{4000});
        EXPECT_EQ(d.BinToX(d.TuneBin()), 480);

        // The bar 2 kHz down moves centre and tuning together.
        s.CenterFreq = centre - 10000;
        SetOffset(-4000);
        d.OnSlideBegin(512);
        d.OnSlideMove(492, kMkLButton);
        EXPECT_EQ(s.CenterFreq, centre - 12000);
        EXPECT_EQ(tuned(), centre - std::int64_t{8000});

        // A retune to 1 kHz above the centre keeps the line's 40 bins (4 kHz) from the centre.
        s.CenterFreq = centre;
        SetOffset(-4000);
        s.FreqOffset = -1000;
        host.owner.retuning = true;
        d.Refresh();
        host.owner.retuning = false;
        EXPECT_EQ(s.CenterFreq, centre - 3000);
        EXPECT_EQ(s.FreqOffset, -4000);
        EXPECT_EQ(d.TuneBin(), 552);
    }
    // Above an int no frequency can be stored: a drag of the bar or of the passband that
    // would put the centre or the tuning there is refused, and nothing changes.
    s.CenterFreq = INT_MAX - 1000;
    SetOffset(-4000);
    d.OnSlideBegin(512);
    d.OnSlideMove(532, kMkLButton);
    d.OnPlotDragStart(kMkLButton, 460, 100);
    d.OnPlotMouseMove(kMkLButton, 470, 100);
    EXPECT_EQ(s.CenterFreq, INT_MAX - 1000);
    EXPECT_EQ(s.FreqOffset, -4000);
    EXPECT_TRUE(NothingHappened());
}

}  // namespace
