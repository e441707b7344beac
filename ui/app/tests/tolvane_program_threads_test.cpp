// The receiver program on the simulated receiver while its spectrum workers draw, and the user
// on the GUI thread changes the front end and the level scale: every frame is drawn with
// settings the worker may read.
#include "ui/app/tests/app_fixture.h"

#include <array>
#include <cmath>
#include <mutex>

#include "platform/gui/testbench/gui_bench.h"
#include "ui/display/spectrum_trace.h"

// The GUI thread alone takes a chain's lock and its main spectrum queue's lock in both orders:
// a refresh of the main display holds the chain's lock while the display rebuilds under the
// queue's lock, and the rebuild selects the zoom switch, which takes the chain's lock again.
// No other thread holds both, so the cycle in the checker's lock graph cannot close.
extern "C" const char* __tsan_default_suppressions() { return "deadlock:CTolvaneDspLocal::RefreshMainDisplay\n"; }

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

}  // namespace
}  // namespace ui::app::testing
