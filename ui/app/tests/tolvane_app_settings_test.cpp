// The receiver program started on a settings file it did not write: every integer the file
// holds, alone at each end of its type, goes through the real load and the real start, comes
// out in the range the program computes with, and leaves the window inside the screen's work
// area at least at its base size. Under the sanitizers any overflow on the way ends the test.
#include "ui/app/tests/app_fixture.h"

#include <algorithm>
#include <array>
#include <climits>
#include <functional>
#include <set>

#include "engine/control/status.h"
#include "platform/gui/testbench/gui_bench.h"
#include "testsupport/settings_repairs.h"

namespace ui::app::testing {
namespace {

namespace bench = platform::gui::bench;
using testsupport::Clamp;
using testsupport::Kept;
using testsupport::OrDefault;
using testsupport::Repair;
using testsupport::Switch;

// A work area below a panel and beside another, smaller than the widest window.
constexpr platform::gui::Rect kWorkArea{64, 32, 1664, 1032};

using Getter = std::function<int(const CStatus&)>;

// One stored value, or a family of them (one stem with indices, all set at once: the start
// uses the one its other values select, and the load repairs each alike).
struct EndsRow {
    std::string stem;
    std::vector<std::pair<std::string, Getter>> fields;
    Repair repair;
    // Further lines that make the start use the value.
    std::string context = {};
    // Started with the simulated receiver streaming, for the values the receiver's tuning
    // and front end take; the others start without a receiver (on the WAV source), which
    // costs a third as much under the sanitizers.
    bool receiver = false;
};

EndsRow One(std::string name, Getter get, Repair repair, std::string context = {}) {
    return {name, {{name, std::move(get)}}, std::move(repair), std::move(context)};
}

EndsRow OnReceiver(EndsRow row) {
    row.receiver = true;
    return row;
}

// stem + (index + first) over an array member.
template <std::size_t N>
EndsRow Family(std::string stem, std::array<int, N> CStatus::*array, int first, Repair repair,
               std::string context = {}) {
    EndsRow row{stem, {}, std::move(repair), std::move(context)};
    for (std::size_t i = 0; i < N; ++i) {
        row.fields.push_back(
            {stem + std::to_string(i + first), [array, i](const CStatus& s) { return (s.*array)[i]; }});
    }
    return row;
}

// stem + group + bandwidth index over a passband table.
EndsRow Passband(std::string stem, std::array<std::array<int, 7>, 7> CStatus::*table, Repair repair) {
    EndsRow row{stem, {}, std::move(repair)};
    for (std::size_t g = 0; g < 7; ++g) {
        for (std::size_t i = 0; i < 7; ++i) {
            row.fields.push_back({stem + std::to_string(g) + std::to_string(i),
                                  [table, g, i](const CStatus& s) { return (s.*table)[g][i]; }});
        }
    }
    return row;
}

#define GET(f) [](const CStatus& s) { return static_cast<int>(s.f); }
#define ONE(f, ...) One(#f, GET(f), __VA_ARGS__)

// Every integer the settings file holds, with its repair: the window inside the work area,
// at least 1024 x 620 and at most 2560 wide; the settings record's own limits (rates,
// pitches, filter taps, a converter's LO within 960 MHz either way); the software settings
// dialog's, the sliders' and the network dialogs' ranges; the centre a receiver shows behind
// a converter (-40 .. 1000 MHz), an offset within the widest band (2000 kS/s), an ADC clock
// one calibration can reach (40 .. 160 MHz); the reference level within its arrows' -150 ..
// 20 dB; the passband's edges within +-0.5 of the widest IF rate (62.5 kHz).
std::vector<EndsRow> Rows() {
    const int areaWidth = kWorkArea.right - kWorkArea.left;
    const int areaHeight = kWorkArea.bottom - kWorkArea.top;
    return {
        ONE(X, Clamp(kWorkArea.left, kWorkArea.right - 1024)),
        ONE(Y, Clamp(kWorkArea.top, kWorkArea.bottom - 620)),
        ONE(W, Clamp(1024, std::min(areaWidth, 2560))),
        ONE(H, Clamp(620, areaHeight)),
        ONE(WinMaximized, Switch()),
        ONE(MainFFTPhasesIdx, OrDefault(0, 2)),
        ONE(SnapIdx, OrDefault(0, 3)),
        ONE(ClientVideoRate, Clamp(10, 100)),
        ONE(DisplayMainRefreshRate, OrDefault(0, 2)),
        ONE(WFVel, Clamp(0, 255), "DispFnIdx=1\n"),
        ONE(WFAgc, OrDefault(0, 2)),
        ONE(PalUserX1, Clamp(-(1 << 20), 1 << 20)),
        ONE(PalUserY1, Clamp(-(1 << 20), 1 << 20)),
        ONE(PalUserX2, Clamp(-(1 << 20), 1 << 20)),
        ONE(PalUserY2, Clamp(-(1 << 20), 1 << 20)),
        ONE(ShowOptDlg, Kept()),  // not used
        ONE(RecTime0125K, Clamp(1, 80)),
        ONE(RecTime0250K, Clamp(1, 40)),
        ONE(RecTime0500K, Clamp(1, 20)),
        ONE(RecTime1000K, Clamp(1, 10)),
        ONE(RecTime2000K, Clamp(1, 8)),
        ONE(AMPostAGC, Switch()),
        ONE(AvgMainEnable, Switch()),
        ONE(AvgSecEnable, Switch()),
        ONE(NREnable, Switch()),
        ONE(NBEnable, Switch()),
        ONE(AFCEnable, Switch(), "DemIdx=6\n"),
        ONE(RevWF, Switch(), "DispFnIdx=1\n"),
        ONE(ShowdBs, Switch()),
        ONE(PeakSrc, Switch()),
        ONE(LevelBarPos, OrDefault(0, 2)),
        ONE(MkrUnits, OrDefault(0, 1)),
        ONE(MkrLogInterval, OrDefault(0, 5)),
        OnReceiver(Family("ExtDCOffset", &CStatus::ExtDCOffset, 1, Clamp(-960000000, 960000000),
                          "ExtDCOffsetIdx=2\n")),
        // A gain enters only floating-point sums.
        OnReceiver(Family("ExtDCGain", &CStatus::ExtDCGain, 1, Kept(), "ExtDCOffsetIdx=3\n")),
        OnReceiver(ONE(ExtDCOffsetIdx, OrDefault(0, 4))),
        ONE(AGCDrakeMode, Switch()),
        ONE(AGCThreshold, Clamp(0, 1000)),
        ONE(AGCRiseTime_ms, Clamp(5, 100)),
        ONE(AMHighPass, Clamp(20, 500)),
        ONE(CWPitch, Clamp(300, 3000)),
        ONE(RTTYPitch, Clamp(300, 3000)),
        ONE(VBFilterTaps, Clamp(32, 512)),
        ONE(AudioLatency, Clamp(4, 20)),
        OnReceiver(ONE(AdcSamplingRate, Clamp(40000000, 160000000))),
        OnReceiver(ONE(DdcSamplingRateIdx, OrDefault(0, 4))),
        ONE(MainFFTIdx, OrDefault(0, 8)),
        ONE(CFStepIdx, OrDefault(0, 11)),
        OnReceiver(ONE(CenterFreq, Clamp(-40000000, 1000000000))),
        // Centre tuning folds the offset into the centre at the start; offset tuning keeps it.
        OnReceiver(ONE(FreqOffset, Clamp(-2000000, 2000000))),
        OnReceiver(ONE(FreqOffset, Clamp(-2000000, 2000000), "TuneMode=0\n")),
        ONE(RefLevel, Clamp(-150, 20)),
        ONE(RefScaleIdx, OrDefault(0, 4)),
        OnReceiver(ONE(AttenuatorIdx, OrDefault(0, 3))),
        ONE(PaletteIDX, OrDefault(0, 11)),
        Family("PalBright", &CStatus::PalBright, 0, Clamp(0, 255), "DispFnIdx=1\n"),
        Family("PalContrast", &CStatus::PalContrast, 0, Clamp(0, 255), "DispFnIdx=1\n"),
        ONE(MemListIdx, OrDefault(0, 4)),
        OnReceiver(ONE(Preselector, Switch())),
        OnReceiver(ONE(AdcPreamp, Switch())),
        OnReceiver(ONE(AdcDither, Switch())),
        Passband("FltBw", &CStatus::FltBw, Clamp(0, 62500)),
        Passband("FltFc", &CStatus::FltFc, Clamp(-31250, 31250)),
        ONE(DemIdx, OrDefault(0, 8)),
        Family("DemBwIdx", &CStatus::DemBwIdx, 0, OrDefault(0, 6)),
        Family("DemWhStepIdx", &CStatus::DemWhStepIdx, 0, OrDefault(0, 8)),
        Family("DemAgcIdx", &CStatus::DemAgcIdx, 0, OrDefault(0, 3)),
        ONE(DispFnIdx, OrDefault(0, 1)),
        ONE(SecDispFnIdx, OrDefault(0, 1)),
        OnReceiver(ONE(TuneMode, Switch())),
        ONE(SmtrMode, OrDefault(0, 1)),
        ONE(MainAvgVal, Clamp(50, 800)),
        ONE(SecAvgVal, Clamp(50, 800)),
        ONE(NBVal, Clamp(-200, -50)),
        ONE(NBType, OrDefault(0, 2)),
        ONE(NRVal, Clamp(100, 200)),
        ONE(VolVal, Clamp(-500, 0)),
        ONE(VComPort, OrDefault(1, 256)),
        ONE(MouseWheelReverse, Switch()),
        ONE(StrDelayIdx, OrDefault(0, 5)),
        ONE(FMDeEmphTau, Clamp(50, 300), "FMDeEmphEnable=1\n"),
        ONE(ClientPort, OrDefault(5000, 65535)),
        ONE(ServerLastPort, OrDefault(5000, 65535)),
        ONE(NetConnTimeOut, Clamp(1, 60)),
        // Kept as flags: bit 1 CW reversed, bit 0 RTTY; any value but 0; the delay always
        // starts off.
        One("RTTYCWRev", [](const CStatus& s) { return s.CwReverse * 2 + s.RttyReverse; },
            [](int v, int) { return v & 3; }),
        One("FMDeEmphEnable", GET(FMDeEmphEnable), Switch()),
        One("StrDelayEn", GET(StrDelayEn), [](int, int) { return 0; }),
    };
}

#undef ONE
#undef GET

struct SettingsAtTheEnds : ::testing::Test {
    // The processor selection the start's services leave to the program.
    struct StartUp {
        StartUp() { vspStartUp(); }
    } startUp;
    ScopedProgramHome home;
    bench::FakeGui gui;

    // The settings file holding the receiver program's section with these lines only.
    void WriteSettings(const std::string& lines) {
        fs::create_directories(home.SettingsFile().parent_path());
        std::ofstream(home.SettingsFile(), std::ios::trunc) << "[" << CStatus::kSection << "]\n" << lines;
    }
    // The system's services on the simulated receiver, or with no receiver answering, in
    // this test's folders, on the work area above; the simulator needs no pause to settle.
    static AppServices Services(bool receiver) {
        AppServices services = AppServices::System();
        if (!receiver) services.libOpen = [] { return 0; };
        services.receiver = SilentReceiver();
        services.sleep = [](std::chrono::milliseconds) {};
        services.quit = [] {};
        services.log = [](const std::string&) {};
        services.paths = ui::DefaultDbPaths();
        services.paths.shareFolder.clear();
        services.workArea = [] { return kWorkArea; };
        return services;
    }
};

TEST_F(SettingsAtTheEnds, EveryIntegerAtEitherEndStartsInRangeWithTheWindowOnScreen) {
    const CStatus::ScreenArea area{kWorkArea.left, kWorkArea.top, kWorkArea.right, kWorkArea.bottom};
    WriteSettings("");
    CStatus defaults;
    defaults.Load(CMainWnd::kApplicationTitle, area);
    // The records started so far, each by its context and the values away from their
    // defaults: the start reads nothing but the record, so a record started once (the
    // defaults, for every value whose ends both fall back to its default) starts alike again.
    std::set<std::string> started;

    for (const EndsRow& row : Rows()) {
        for (const int stored : {INT_MIN, INT_MAX}) {
            SCOPED_TRACE(::testing::Message() << row.stem << " = " << stored);
            std::string lines = row.context;
            for (const auto& [name, get] : row.fields) lines += name + "=" + std::to_string(stored) + "\n";
            WriteSettings(lines);

            // The load the start makes, on a record of its own: every value repaired.
            CStatus loaded;
            loaded.Load(CMainWnd::kApplicationTitle, area);
            std::string record = std::string(row.receiver ? "receiver\n" : "") + row.context;
            for (const auto& [name, get] : row.fields) {
                EXPECT_EQ(get(loaded), row.repair(stored, get(defaults))) << name;
                if (get(loaded) != get(defaults)) record += name + "=" + std::to_string(get(loaded)) + "\n";
            }
            if (!started.insert(record).second) continue;

            // The start itself, then a wheel notch each way over the main display and the
            // exit, which saves.
            gui.boxes.clear();
            CTolvaneApp app(Services(row.receiver));
            ASSERT_EQ(app.InitInstance(), 1);
            CMainWnd& w = *app.MainWnd();
            EXPECT_EQ(w.Settings().InputSource, row.receiver ? CMainWnd::kSourceReceiver : CMainWnd::kSourceWav);
            for (const auto& box : gui.boxes) ADD_FAILURE() << box.caption << ": " << box.text;
            bench::Wheel(w, 120, {587, 150});
            bench::Wheel(w, -120, {587, 150});
            // A maximised start fills the screen the window system gives it.
            if (w.Settings().WinMaximized == 0) {
                const platform::gui::Rect r = w.WindowRect();
                EXPECT_GE(r.left, kWorkArea.left);
                EXPECT_GE(r.top, kWorkArea.top);
                EXPECT_LE(r.right, kWorkArea.right);
                EXPECT_LE(r.bottom, kWorkArea.bottom);
                EXPECT_GE(r.Width(), 1024);
                EXPECT_GE(r.Height(), 620);
            }
            w.OnExit();
        }
    }
}

}  // namespace
}  // namespace ui::app::testing
