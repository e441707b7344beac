// The main display's markers read only what a spectrum measured, whatever comes between two
// spectra: an emptied display under Pause, a retune under Pause, a window made smaller under
// a marker. What MkrLog writes follows what they read.
#include <cmath>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gui/testbench/fake_gui.h"
#include "ui/display/markers_log.h"
#include "ui/display/pointer_probe.h"
#include "ui/display/tests/synthetic_band.h"
#include "ui/main/tests/main_wnd_fixture.h"
#include "ui/main/tests/tuning_fixture.h"

namespace ui::mainwnd::testing {
namespace {

namespace bench = platform::gui::bench;
using platform::gui::kBnClicked;

constexpr int kMarkersDelta = 231, kMkrLog = 1112, kPause = 1113, kClear = 1115;
constexpr int kCentreDown = 260, kCentreUp = 261;

struct MainWndMarkers : MainWndTest {
    bench::FakeGui gui;  // MkrLog's question answered OK
    int frame = 0;

    void SetUp() override {
        MainWndTest::SetUp();
        s.PeakSrc = 0;  // a right press sets the marker where it is
        // The pointer stays over the plot, so a right press finds data under it.
        CPlotWnd2* plot = &w->MainDisplay().Plot();
        display::SetPointerProbe([plot]() -> platform::gui::Wnd* { return plot; });
    }
    void TearDown() override {
        display::SetPointerProbe({});
        MainWndTest::TearDown();
    }
    void Feed() {
        CDisplay2& d = w->MainDisplay();
        const std::vector<double> db = SyntheticBand(d.Bins()).Spectrum(frame++);
        CDisplay2::SpectrumCallback(db.data(), d.Bins(), 125.0, static_cast<CDisplay2View*>(&d));
        bench::Pump();
    }
    // A marker placed as a person places it: the pointer at column x, a spectrum under it, a
    // right press.
    void Place(int x) {
        CPlotWnd2& plot = w->MainDisplay().Plot();
        bench::Move(plot, {x, 40});
        Feed();
        bench::Click(plot, bench::Button::kRight, {x, 40});
    }
    // Markers 1 and 2 placed on a window wide enough for a spectrum of 2048 bins: marker 1 near
    // the plot's right edge, at column `right`, marker 2 at column 300.
    void PlaceTwoOnAWideWindow(int& right) {
        w->SetLayoutReady(true);  // as the end of the start-up does: the display follows the window
        ResizeTo(1324, 770);
        CDisplay2& d = w->MainDisplay();
        ASSERT_EQ(d.Bins(), 2048);
        right = d.Plot().PlotSize().cx - 20;
        Place(right);
        Place(300);
    }
    // Marker i (from 0) has a measurement: a glyph, a readout and its values in the log.
    bool Measured(int i) {
        std::lock_guard hold(w->MainDisplay().Plot().PlotLock());
        return w->MainDisplay().Markers().State(i) != MarkerList::kNotMeasured;
    }
    std::vector<std::string> Readout() {
        std::lock_guard hold(w->MainDisplay().Plot().PlotLock());
        return w->MainDisplay().Markers().ReadoutLines(0);
    }
    // One tick of the markers log: the values of the line it writes, what follows its time.
    std::vector<std::string> LoggedValues() {
        EXPECT_TRUE(bench::FireTimer(*w, CMarkersLog::kTimerId));
        std::ifstream in(w->MarkersLog().Path(), std::ios::binary);
        std::string line, last;
        while (std::getline(in, line)) last = line;
        std::istringstream words(last);
        std::vector<std::string> values{std::istream_iterator<std::string>(words), {}};
        if (!values.empty()) values.erase(values.begin());
        return values;
    }
    // The next two frames: markers 1 and 2 show nothing, and the log's lines hold no value.
    void ExpectTwoFramesReadAndLogNothing() {
        for (int k = 0; k < 2; ++k) {
            Feed();
            EXPECT_FALSE(Measured(0)) << k;
            EXPECT_FALSE(Measured(1)) << k;
            EXPECT_TRUE(Readout().empty()) << ::testing::PrintToString(Readout());
            EXPECT_TRUE(LoggedValues().empty()) << k;
        }
    }
};

// Pause holds the trace the markers read; Clear, pressed while paused, empties it, and the
// paused frames that follow copy the emptied trace, which holds no measurement: the markers
// keep their places and read nothing until Pause is released and a spectrum comes.
TEST_F(MainWndMarkers, UnderPauseAnEmptiedDisplaysMarkersReadAndLogNothing) {
    Place(200);
    Place(500);
    Feed();
    ASSERT_TRUE(Measured(0) && Measured(1));
    w->SendCommand(kMkrLog, kBnClicked);
    ASSERT_TRUE(w->MarkersLog().IsLogging());
    EXPECT_EQ(LoggedValues().size(), 4u);

    w->SendCommand(kPause, kBnClicked);
    Feed();
    EXPECT_TRUE(Measured(0) && Measured(1));  // the held trace is a measurement
    EXPECT_EQ(LoggedValues().size(), 4u);

    w->SendCommand(kClear, kBnClicked);
    ExpectTwoFramesReadAndLogNothing();

    w->SendCommand(kPause, kBnClicked);
    Feed();
    EXPECT_TRUE(Measured(0) && Measured(1));
    EXPECT_EQ(LoggedValues().size(), 4u);
}

// Pause holds a trace measured with the view centred on 13980 kHz. A retune by the centre
// arrow (100 kHz) puts 14080 kHz under the view: the held levels were not measured at the
// frequencies now under the markers, so the markers read and log nothing. Back at 13980 kHz
// they read the held levels at their own frequencies again; retuned and released, the next
// spectrum measures them at the new centre.
TEST_F(MainWndMarkers, UnderPauseARetuneLeavesTheMarkersReadingNothingUntilTheViewIsBack) {
    vspStartUp();  // the input fake allocates through the vector library
    StoringInput input;
    input.status = &s;
    dsp->input = &input;
    s.TuneMode = 0;
    s.FreqOffset = 0;
    s.CFStepIdx = 7;  // 100 kHz
    ASSERT_TRUE(w->TuneTo(13980.0));
    CDisplay2& d = w->MainDisplay();
    Place(200);
    Place(500);
    Feed();
    ASSERT_TRUE(Measured(0) && Measured(1));
    const double held = d.PixelToFreq(d.XToBin(200));
    w->SendCommand(kMkrLog, kBnClicked);
    ASSERT_TRUE(w->MarkersLog().IsLogging());
    w->SendCommand(kPause, kBnClicked);
    Feed();
    const std::vector<std::string> before = LoggedValues();
    ASSERT_EQ(before.size(), 4u);
    EXPECT_NEAR(std::stod(before[0]), held, 0.0005);

    w->SendCommand(kCentreUp, kBnClicked);
    ASSERT_EQ(s.CenterFreq, 14080000);
    ExpectTwoFramesReadAndLogNothing();

    w->SendCommand(kCentreDown, kBnClicked);
    ASSERT_EQ(s.CenterFreq, 13980000);
    Feed();
    EXPECT_TRUE(Measured(0) && Measured(1));
    EXPECT_EQ(LoggedValues(), before);

    w->SendCommand(kCentreUp, kBnClicked);
    w->SendCommand(kPause, kBnClicked);
    Feed();
    EXPECT_TRUE(Measured(0) && Measured(1));
    const std::vector<std::string> after = LoggedValues();
    ASSERT_EQ(after.size(), 4u);
    EXPECT_NEAR(std::stod(after[0]), held + 100.0, 0.0005);
}

// Marker 1 placed near the right edge of a wide window lies beyond the spectrum's last bin
// once the window is made smaller: it reads nothing, and in delta mode neither do markers
// 2..8, which are differences to it; without delta mode marker 2 reads its own values.
TEST_F(MainWndMarkers, InDeltaModeMarkersReadNothingWhileMarkerOneReadsNothing) {
    int right = 0;
    ASSERT_NO_FATAL_FAILURE(PlaceTwoOnAWideWindow(right));
    CDisplay2& d = w->MainDisplay();
    Feed();
    ASSERT_TRUE(Measured(0) && Measured(1));
    w->SendCommand(kMarkersDelta, kBnClicked);
    w->SendCommand(kMkrLog, kBnClicked);
    ASSERT_TRUE(w->MarkersLog().IsLogging());
    Feed();
    ASSERT_EQ(LoggedValues().size(), 4u);

    ResizeTo(kBaseWidth, kBaseHeight);
    ASSERT_GE(d.XToBin(right), d.Bins());  // off the spectrum
    ExpectTwoFramesReadAndLogNothing();

    w->SendCommand(kMarkersDelta, kBnClicked);
    Feed();
    EXPECT_FALSE(Measured(0));
    EXPECT_TRUE(Measured(1));
    const std::vector<std::string> values = LoggedValues();
    ASSERT_EQ(values.size(), 2u);
    EXPECT_NEAR(std::stod(values[0]), d.PixelToFreq(d.XToBin(300)), 0.0005);
}

// A window made smaller under marker 1 but wide enough to keep its spectrum's size: the column
// has a bin on the spectrum, yet the plot no longer shows it, so marker 1 reads nothing, and in
// delta mode neither does marker 2. Made wide again, the window shows the column and both read
// and are logged again.
TEST_F(MainWndMarkers, AMarkerBeyondThePlotReadsAndLogsNothingUntilTheWindowShowsItAgain) {
    int right = 0;
    ASSERT_NO_FATAL_FAILURE(PlaceTwoOnAWideWindow(right));
    CDisplay2& d = w->MainDisplay();
    w->SendCommand(kMarkersDelta, kBnClicked);
    w->SendCommand(kMkrLog, kBnClicked);
    ASSERT_TRUE(w->MarkersLog().IsLogging());
    Feed();
    ASSERT_TRUE(Measured(0) && Measured(1));
    ASSERT_EQ(LoggedValues().size(), 4u);

    ResizeTo(1124, 770);
    ASSERT_EQ(d.Bins(), 2048);
    ASSERT_GE(right, d.Plot().PlotSize().cx);  // beyond the plot
    ASSERT_LT(d.XToBin(right), d.Bins());     // on the spectrum
    ExpectTwoFramesReadAndLogNothing();

    ResizeTo(1324, 770);
    Feed();
    EXPECT_TRUE(Measured(0) && Measured(1));
    const std::vector<std::string> values = LoggedValues();
    ASSERT_EQ(values.size(), 4u);
    EXPECT_NEAR(std::stod(values[0]), d.PixelToFreq(d.XToBin(right)), 0.0005);
}

}  // namespace
}  // namespace ui::mainwnd::testing
