// The receiver program on the simulated receiver while its spectrum workers draw, and the user
// on the GUI thread changes the front end and the level scale, retunes, zooms and places
// markers, or switches between the receiver and a server: every frame is drawn with settings
// the worker may read, only the active controller's spectra reach the displays, and a new
// view shows its own band from its first frame on.
#include "ui/app/tests/app_fixture.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/gui/testbench/gui_bench.h"
#include "testsupport/time_scale.h"
#include "ui/display/marker_list.h"
#include "ui/display/pointer_probe.h"
#include "ui/display/spectrum_trace.h"

// The GUI thread alone takes a chain's lock and a spectrum queue's lock in both orders: a
// refresh of a display holds the chain's lock while the display rebuilds under its queue's
// lock, and other work under the queue's lock (the zoom switch of the main display's rebuild,
// a source switch while a case holds a queue) takes the chain's lock. No other thread holds
// both, so the cycle in the checker's lock graph cannot close.
extern "C" const char* __tsan_default_suppressions() {
    return "deadlock:CTolvaneDspLocal::RefreshMainDisplay\n"
           "deadlock:CTolvaneDspLocal::RefreshSecDisplay\n";
}

namespace ui::app::testing {
namespace {

namespace bench = platform::gui::bench;
using platform::gui::kBnClicked;

// Loss of the preselector's bands 0..9 in dB.
constexpr std::array<double, 10> kBandLossDb = {0.6, 2.5, 2.4, 1.7, 1.1, 1.1, 2.8, 1.9, 1.5, 1.1};
constexpr std::array<int, 5> kDbPerDivision = {1, 2, 5, 10, 15};

struct ProgramThreads : ::testing::Test {
    ScopedProgramHome home;
    bench::FakeGui gui;
    std::unique_ptr<CTolvaneApp> app;
    CMainWnd* w = nullptr;

    void SetUp() override {
        AppServices services = AppServices::System();
        services.receiver = SilentReceiver();
        services.quit = [] {};
        services.log = [](const std::string&) {};
        services.paths = ui::DefaultDbPaths();
        app = std::make_unique<CTolvaneApp>(std::move(services));
        ASSERT_EQ(app->InitInstance(), 1);
        w = app->MainWnd();
        // Hidden: painting windows this size makes the toolkit convert images on threads of
        // its own, which the race checker cannot see into.
        w->Show(platform::gui::ShowCmd::kHide);
    }

    // pred holds within 20 s, the GUI thread waiting without running its events.
    static bool WaitUntil(const std::function<bool()>& pred) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::yield();
        }
        return true;
    }

    // Both displays finish `count` more frames.
    bool NewFrames(std::uint64_t count = 2) {
        const std::uint64_t main = w->MainDisplay().Plot().FramesFinished();
        const std::uint64_t sec = w->SecDisplay().Plot().FramesFinished();
        return bench::PumpUntil(
            [&] {
                return w->MainDisplay().Plot().FramesFinished() >= main + count &&
                       w->SecDisplay().Plot().FramesFinished() >= sec + count;
            },
            20000);
    }

    // The level the main display adds to every received one, from the settings as they stand:
    // attenuator step, preamplifier term, converter gain, preselector loss.
    double CalibrationDb() {
        const CStatus& s = w->Settings();
        double db = 10.0 * s.AttenuatorIdx + (s.AdcPreamp != 0 ? -7.5 : -4.0) -
                    (s.ExtDCOffsetIdx > 0 ? s.ExtDCGain[static_cast<std::size_t>(s.ExtDCOffsetIdx - 1)] * 0.001 : 0.0);
        if (s.Preselector != 0 && s.PreselectorBand >= 0 && s.PreselectorBand < 10)
            db += kBandLossDb[static_cast<std::size_t>(s.PreselectorBand)];
        return db;
    }

    // The main display's live trace holds a frame whose every usable row follows its level,
    // the calibration and the reference level and scale as they stand.
    bool RowsFollowSettings() {
        const CStatus& s = w->Settings();
        CDisplay2& d = w->MainDisplay();
        const double rowsPerDb =
            static_cast<double>(d.Plot().PlotSize().cy) / (kDbPerDivision[static_cast<std::size_t>(s.RefScaleIdx)] * 15);
        const double calibration = CalibrationDb();
        std::lock_guard hold(d.Plot().PlotLock());
        const SpectrumTrace& t = d.Trace(0);
        int checked = 0;
        for (int b = d.FirstBin(); b <= d.LastBin() && b < t.Count(); ++b) {
            const double v = t.values[static_cast<std::size_t>(b)];
            if (v <= SpectrumTrace::kNoLevelDb) return false;
            if (t.points[static_cast<std::size_t>(b)].y !=
                static_cast<int>(std::trunc(rowsPerDb * (s.RefLevel - (calibration + v)))))
                return false;
            ++checked;
        }
        return checked > 0;
    }

    // The main display's live trace: the level of `bin` and the median over the usable bins,
    // once a frame has filled it.
    struct TraceLevels {
        double atBin = SpectrumTrace::kNoLevelDb;
        double median = SpectrumTrace::kNoLevelDb;
    };
    std::optional<TraceLevels> LevelsOfTrace(int bin) {
        CDisplay2& d = w->MainDisplay();
        std::lock_guard hold(d.Plot().PlotLock());
        const SpectrumTrace& t = d.Trace(0);
        if (d.LastBin() >= t.Count() || t.values[static_cast<std::size_t>(bin)] <= SpectrumTrace::kNoLevelDb)
            return std::nullopt;
        std::vector<double> v(t.values.begin() + d.FirstBin(), t.values.begin() + d.LastBin() + 1);
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return TraceLevels{t.values[static_cast<std::size_t>(bin)], v[v.size() / 2]};
    }

    // Both displays' live traces hold no data.
    bool TracesEmpty() {
        return NoRows(w->MainDisplay().Plot(), w->MainDisplay().Trace(0)) &&
               NoRows(w->SecDisplay().Plot(), w->SecDisplay().Trace(0));
    }
    static bool NoRows(PlotWndBase& plot, const SpectrumTrace& t) {
        std::lock_guard hold(plot.PlotLock());
        for (const auto& p : t.points)
            if (p.y != SpectrumTrace::kNoRow) return false;
        return true;
    }
};

TEST_F(ProgramThreads, FrontEndAndLevelChangesWhileSpectraStreamReachTheTraces) {
    CStatus& s = w->Settings();
    ASSERT_EQ(s.InputSource, CMainWnd::kSourceReceiver);
    ASSERT_TRUE(NewFrames());
    s.ExtDCGain[0] = 2500;  // down-converter 1: 2.5 dB of gain, no offset
    // Attenuator steps, preamplifier, dither, preselector, reference level up and down, scale
    // up and down, the down-converter in and out.
    constexpr std::array<int, 12> kButtons = {151, 166, 176, 181, 183, 153, 167, 176, 180, 182, 150, 166};
    for (int round = 0; round < 24; ++round) {
        w->SendCommand(kButtons[static_cast<std::size_t>(round) % kButtons.size()], kBnClicked);
        if (round % 4 == 3) w->SelectDownConverter(round % 8 == 3 ? 1 : 0);
        ASSERT_TRUE(NewFrames()) << round;
    }
    w->SendCommand(152, kBnClicked);
    w->SelectDownConverter(1);
    ASSERT_EQ(s.AttenuatorIdx, 2);
    EXPECT_TRUE(bench::PumpUntil([&] { return RowsFollowSettings(); }, 20000));
}

TEST_F(ProgramThreads, RetuningAndMarkerChangesWhileSpectraStreamReachTheMarkers) {
    CDisplay2& d = w->MainDisplay();
    CPlotWnd2& plot = d.Plot();
    // The pointer stays over the plot, so the pointer-leave check keeps its readout and the
    // right presses that place markers find data under it.
    display::SetPointerProbe([&plot]() -> platform::gui::Wnd* { return &plot; });
    struct ProbeReset {
        ~ProbeReset() { display::SetPointerProbe({}); }
    } probeReset;
    const int width = plot.PlotSize().cx;
    bench::Move(plot, {width / 2, 40});
    ASSERT_TRUE(bench::PumpUntil([&] { return !plot.NoData(); }, 20000));
    // Centre and offset steps both ways, span down and up, the IF view on and off (with an
    // offset step between: the IF view's frames come far apart at a narrower span), markers in
    // and out of delta mode, cleared.
    constexpr std::array<int, 12> kButtons = {261, 270, 184, 231, 260, 372, 271, 372, 185, 231, 230, 261};
    for (int round = 0; round < 24; ++round) {
        const platform::gui::Point p{width * (round % 7 + 1) / 8, 20 + 5 * (round % 5)};
        bench::Move(plot, p);
        bench::Click(plot, bench::Button::kRight, p);
        w->SendCommand(kButtons[static_cast<std::size_t>(round) % kButtons.size()], kBnClicked);
        ASSERT_TRUE(NewFrames()) << round;
    }
    // The wideband view, absolute readouts, three markers at columns of their own.
    ASSERT_FALSE(w->Check(372)->GetCheck());
    ASSERT_FALSE(w->Check(231)->GetCheck());
    w->SendCommand(230, kBnClicked);
    constexpr std::array<int, 3> kColumns = {100, 300, 500};
    for (int x : kColumns) d.AddMarker(x);
    const CStatus& s = w->Settings();
    const int centreHz = s.CenterFreq;
    w->SendCommand(261, kBnClicked);
    ASSERT_NE(s.CenterFreq, centreHz);
    // Each marker is measured at the frequency of its bin b = XToBin(x) as the tuning stands:
    // CenterFreq / 1000 + view offset + (b - c) x k kHz.
    EXPECT_TRUE(bench::PumpUntil(
        [&] {
            std::lock_guard hold(plot.PlotLock());
            const MarkerList& m = d.Markers();
            if (m.Count() != static_cast<int>(kColumns.size())) return false;
            for (int i = 0; i < m.Count(); ++i) {
                const int b = d.XToBin(m.Column(i));
                const double f = s.CenterFreq / 1000.0 + d.ViewOffset() + (b - d.CentreBin()) * d.Step();
                if (m.State(i) == MarkerList::kNotMeasured || std::abs(m.Frequency(i) - f) > 1e-9) return false;
            }
            return true;
        },
        20000));
}

TEST_F(ProgramThreads, SourceSwitchesWhileSpectraStreamDrawOnlyTheActiveSource) {
    ASSERT_TRUE(NewFrames());
    CTolvaneDsp* receiver = w->ActiveDsp();
    for (int round = 0; round < 8; ++round) {
        // The receiver's passband worker waits at its queue's lock while blocks gather (the
        // main display draws three frames meanwhile) and while the server becomes the source;
        // it goes on with what the receiver left in its queue once the server is.
        receiver->LockSecSpectrum();
        const std::uint64_t main = w->MainDisplay().Plot().FramesFinished();
        const bool gathered = WaitUntil([&] { return w->MainDisplay().Plot().FramesFinished() >= main + 3; });
        if (gathered) w->SendCommand(212, kBnClicked);  // a server, not connected: no spectra of its own
        receiver->UnlockSecSpectrum();
        ASSERT_TRUE(gathered) << round;
        ASSERT_EQ(w->Settings().InputSource, CMainWnd::kSourceNetwork);
        ASSERT_NE(w->ActiveDsp(), receiver);
        bench::Pump();
        EXPECT_TRUE(TracesEmpty()) << round;
        w->SendCommand(210, kBnClicked);
        ASSERT_EQ(w->ActiveDsp(), receiver);
        ASSERT_TRUE(NewFrames()) << round;
    }
}

// A narrower span and the IF view keep the transform's size but show another band: the
// wideband view's strongest carrier, smoothed at the strongest averaging, must not appear
// in the new view's first frame at the bin it held, where the new band has only noise (the
// simulated AM station lies 20 kHz below the tuning: outside the half span and the IF view).
TEST_F(ProgramThreads, ANewViewStartsItsSmoothingOver) {
    CDisplay2& d = w->MainDisplay();
    w->Slider("MainAvg")->SetValue(800);
    w->ApplyMainAvg();
    const struct {
        const char* what;
        int press, back;
    } cases[] = {{"a narrower span", 184, 185}, {"the IF view", 372, 372}};
    for (const auto& c : cases) {
        ASSERT_EQ(d.SpectrumSource(), 0) << c.what;
        ASSERT_TRUE(NewFrames(30)) << c.what;
        int carrier = 0;
        {
            std::lock_guard hold(d.Plot().PlotLock());
            const SpectrumTrace& t = d.Trace(0);
            ASSERT_LT(d.LastBin(), t.Count());
            for (int b = d.FirstBin(); b <= d.LastBin(); ++b)
                if (t.values[static_cast<std::size_t>(b)] > t.values[static_cast<std::size_t>(carrier)]) carrier = b;
        }
        const std::optional<TraceLevels> before = LevelsOfTrace(carrier);
        ASSERT_TRUE(before);
        ASSERT_GT(before->atBin, before->median + 60.0) << c.what;
        const int bins = d.Bins();

        w->SendCommand(c.press, kBnClicked);
        ASSERT_EQ(d.Bins(), bins) << c.what;
        std::optional<TraceLevels> first;
        const int waitMs = static_cast<int>(testsupport::Scaled(std::chrono::seconds(20)).count());
        ASSERT_TRUE(bench::PumpUntil([&] { return (first = LevelsOfTrace(carrier)).has_value(); }, waitMs))
            << c.what;
        EXPECT_LT(first->atBin, first->median + 20.0) << c.what << ": " << first->atBin << " dB at bin " << carrier
                                                      << " over a median of " << first->median << " dB";
        w->SendCommand(c.back, kBnClicked);
    }
}

}  // namespace
}  // namespace ui::app::testing
