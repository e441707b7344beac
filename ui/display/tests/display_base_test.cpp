/*
 * Tests the shared display base through TestDisplay, a minimal subclass whose Reconfigure always
 * lays out 256 bins centred at bin 128. It also counts the spectra it receives and the frames it
 * draws, and its other overrides do nothing. Before each test the DisplayBase fixture creates a
 * 600 x 400 top-level window and places the display inside it. The tests check creation,
 * repainting after the fake DSP is attached, the queue lock taken while traces are cleared, the
 * full-span rule and the pointer timer removing the cursor.
 */
#include "engine/control/tests/fake_dsp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/testbench/gui_bench.h"
#include "ui/display/display.h"
#include "ui/display/pointer_probe.h"

namespace {

using namespace platform::gui;

// The smallest display on the base: N bins centred, spectra copied into trace 0.
class TestDisplay : public CDisplay {
public:
    TestDisplay() : CDisplay(SpectrumFeed::kSec) {}
    int spectra = 0;
    int drawn = 0;
    // The usable bins run from a tenth to nine tenths of n, so n 256 gives bins 25..230, and every
    // trace is resized to n.
    void Configure(int n, int centre) {
        bins_ = n;
        centre_ = centre;
        firstBin_ = n / 10;
        lastBin_ = n * 9 / 10;
        for (auto& t : traces_) t.Resize(n);
    }
    void ApplyFftSize(int) override {}
    void SetTunedFrequency(double) override {}
    void Reconfigure() override { Configure(256, 128); }
    void UpdateScale() override {}
    void OnSpectrum(const double* db, int n, double) override {
        ++spectra;
        // A spectrum whose length differs from trace 0 is still counted, but it is not turned into
        // rows.
        if (n == Trace(0).Count()) LevelsToRows(0, db);
    }
    double PixelToFreq(int b) override { return b; }
    void UpdateTrace(int, const double*) override {}
    void DrawPlot(MemDC&) override { ++drawn; }
    void OnPlotDragStart(unsigned, int, int) override {}
    void OnPlotLButtonUp(unsigned, int, int) override {}
    void OnPlotDoubleClick(unsigned, int, int) override {}
    void OnPlotMouseMove(unsigned, int, int) override {}
    void OnPlotRButtonDown(unsigned, int, int) override {}
};

struct DisplayBase : ::testing::Test {
    Wnd top;
    CStatus status;
    CFakeTolvaneDsp dsp{&status};
    TestDisplay d;
    void SetUp() override {
        ASSERT_TRUE(top.Create(nullptr, {0, 0, 600, 400}, 0, "host", WndStyle::kTopLevel));
        // The tests below read 221 back as the pointer timer's id and 1013 as the title, and the
        // plot is 204 x 147.
        ASSERT_TRUE(d.Create(&status, {221, 368}, {0, 0, 0, 0}, {204, 147}, &top, nullptr, 1013));
    }
};

TEST_F(DisplayBase, CreateMakesPlotBarAndThePointerTimer) {
    EXPECT_TRUE(d.IsCreated());
    EXPECT_STREQ(d.GetName(), "CDisplay");
    EXPECT_EQ(d.Title(), "1013");
    // The client area is the plot's 147 rows plus 23 more rows for the bar.
    EXPECT_EQ(d.ClientRect(), (Rect{0, 0, 204, 147 + 23}));
    EXPECT_EQ(d.Plot().PlotSize(), (Size{204, 147}));
    EXPECT_EQ(d.TimerPeriodMs(221), 100);
    EXPECT_EQ(d.GetSpectrumCallback(), &CDisplay::SpectrumCallback);
}

TEST_F(DisplayBase, SetDspReconfiguresAndRepaints) {
    d.SetDsp(&dsp);
    EXPECT_EQ(d.Trace(0).Count(), 256);
    EXPECT_EQ(d.drawn, 1);
    EXPECT_EQ(d.Plot().FramesFinished(), 1u);
    const std::vector<double> db(256, -60.0);
    d.GetSpectrumCallback()(db.data(), 256, 62.5, &d);
    EXPECT_EQ(d.spectra, 1);
    // 147 rows over 150 dB; -60 dB plus the -4 dB preamplifier term, less 0.6 dB of preselector.
    EXPECT_EQ(d.Trace(0).points[10].y, static_cast<int>(147.0 / 150.0 * (64.0 - 0.6)));
}

TEST_F(DisplayBase, ClearTracesHoldsTheFeedingQueuesLock) {
    d.SetDsp(&dsp);
    d.Trace(0).values[3] = -20.0;
    dsp.log.Clear();
    d.ClearTraces();
    // The lock and unlock calls must bracket the clear, and a cleared value reads -500 dB.
    EXPECT_EQ(dsp.log.Calls(), (std::vector<std::string>{CallText("LockSecSpectrum"), CallText("UnlockSecSpectrum")}));
    EXPECT_EQ(d.Trace(0).values[3], -500.0);
}

TEST_F(DisplayBase, FullSpanVisibleWhenBothUsableEndsAreOnThePlot) {
    struct Case {
        int n, centre;
        bool visible;
    };
    // Plot 204 wide: bin b at column 102 + b - c.
    const Case cases[] = {
        {256, 128, true},    // usable 25..230 at columns -1..204
        {240, 120, true},    // 24..216 at 6..198
        {280, 140, false},   // 28..252 at -10..214: the right end is 11 columns out
        {2048, 1024, false},
        {256, 140, false},   // 25 at -13
    };
    // Configure overwrites the bin count and centre on each pass, so each case is independent of
    // the one before it.
    for (const auto& c : cases) {
        d.Configure(c.n, c.centre);
        EXPECT_EQ(d.IsFullSpanVisible(), c.visible) << c.n << " " << c.centre;
    }
}

TEST_F(DisplayBase, LeavingThePlotRemovesTheCursor) {
    bool over = true;
    // The probe decides which window is under the pointer; once it reports the bar, the next timer
    // tick moves the plot's pointer to (-1, -1).
    display::SetPointerProbe([&]() -> Wnd* { return over ? static_cast<Wnd*>(&d.Plot()) : &d.Bar(); });
    d.Plot().SetPointerPos({50, 50});
    ASSERT_TRUE(bench::FireTimer(d, 221));
    EXPECT_EQ(d.Plot().PointerPos(), (Point{50, 50}));
    over = false;
    ASSERT_TRUE(bench::FireTimer(d, 221));
    EXPECT_EQ(d.Plot().PointerPos(), (Point{-1, -1}));
    // Resetting the probe stops it from outliving d and the captured local.
    display::SetPointerProbe({});
}

}  // namespace
