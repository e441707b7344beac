// The window's command map: every id and slider message to the operation it reaches, the ids
// that do nothing, the first of two entries serving, and the handlers with logic of their own.
#include "ui/main/tests/source_fixture.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ui/controls/about_dlg.h"
#include "ui/main/tuning_tables.h"

namespace ui::mainwnd::testing {
namespace {

using platform::gui::kWmUser;

// Each row drives one control: prep shapes the state, the fixture's logs are then cleared, the id
// is pressed or the slider message sent, and observe renders what the operation left as a string
// that must equal expected exactly.
struct MapCase {
    int id;  // a command id, or minus the offset of a slider message above WM_USER
    // The name FindCommand must report for a positive id; the slider rows leave it empty because
    // messages are not looked up in the command map.
    const char* handler;
    // Runs before ClearAll, so any fake calls prep itself causes never reach what observe reads.
    void (*prep)(SourceTest&);
    // What the operation reached leaves behind: settings, controls, the fakes' last calls.
    std::string (*observe)(SourceTest&);
    // Exact text observe must return; several boolean parts are joined without spaces, so "11"
    // means both checks held.
    const char* expected;
};

// Prep for rows that rely on the fixture's starting state alone.
void None(SourceTest&) {}
std::string N(int v) { return std::to_string(v); }
// Renders a boolean as one digit so several results can be concatenated, e.g. a check state and a
// logging flag into "11".
std::string B(bool v) { return v ? "1" : "0"; }
// The controller fake's most recent call with this name, as the fixture reports it.
std::string Call(SourceTest& t, const char* name) { return t.LastDspCall(name); }
// Scans the input fake's log newest first and returns the first entry that begins with name
// followed by "(", so a longer call name sharing the prefix never matches; returns an empty string
// when no such call was made.
std::string InputCall(SourceTest& t, const char* name) {
    const auto calls = t.input.log.Calls();
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
        if (it->rfind(std::string(name) + "(", 0) == 0) return *it;
    return {};
}
// The field holds the slider's value, truncated, which lies within a step of the one set.
std::string Near(int field, SourceTest& t, const char* slider, int set) {
    // Yields "1" only when the stored field equals the slider's value truncated to int and lies
    // within 4 of the value set; e.g. setting 300 and storing 298 passes, storing 305 fails.
    return B(field == static_cast<int>(t.w->Slider(slider)->GetValue()) && field - set <= 4 && set - field <= 4);
}
// Group index of the current demodulator, used to pick the per-group entry of the bandwidth, AGC
// and wheel-step arrays.
std::size_t G(SourceTest& t) { return static_cast<std::size_t>(ModeGroupOf(t.s.DemIdx)); }

// Expected values rest on the fixture's starting settings: the step rows show the tuned frequency
// starts at 7100000 with a step of 100, and the tune rows show that at CFStepIdx 5 one press moves
// the centre by 25000, to 7075000 or 7125000. With scale index 2 the reference-level arrows move
// by 5, so -40 becomes -45 or -35.
const MapCase kMap[] = {
    {152, "OnAttenuator", None, [](SourceTest& t) { return N(t.s.AttenuatorIdx) + " " + InputCall(t, "SetAttenuator"); },
     "2 SetAttenuator(2)"},
    {411, "OnFftOption", None, [](SourceTest& t) { return N(t.s.MainFFTPhasesIdx); }, "1"},
    {342, "OnDemodMode", None, [](SourceTest& t) { return N(t.s.DemIdx) + " " + Call(t, "SetDemodulator"); },
     "2 SetDemodulator(2)"},
    {221, "OnBandwidth", None,
     [](SourceTest& t) { return N(t.s.DemBwIdx[G(t)]) + " " + Call(t, "SetBandwidthIndex"); },
     "2 SetBandwidthIndex(2)"},
    {361, "OnDisplayFunction", [](SourceTest& t) { t.s.RevWF = 0; },
     [](SourceTest& t) { return N(t.s.DispFnIdx) + N(t.s.RevWF); }, "10"},
    {371, "OnPbtNotch", None, [](SourceTest& t) { return N(t.s.SecDispFnIdx) + B(t.w->Check(371)->GetCheck()); },
     "11"},
    {242, "OnAgc", None, [](SourceTest& t) { return N(t.s.DemAgcIdx[G(t)]) + " " + Call(t, "SetAgcMode"); },
     "2 SetAgcMode(2)"},
    {302, "OnNoiseBlankerType", None, [](SourceTest& t) { return N(t.s.NBType); }, "1"},
    {180, "OnRefLevelDown", [](SourceTest& t) { t.w->SetRefScale(2); t.w->SetRefLevel(-40); },
     [](SourceTest& t) { return N(t.s.RefLevel); }, "-45"},
    {181, "OnRefLevelUp", [](SourceTest& t) { t.w->SetRefScale(2); t.w->SetRefLevel(-40); },
     [](SourceTest& t) { return N(t.s.RefLevel); }, "-35"},
    {184, "OnSpanDown", [](SourceTest& t) { t.s.MainFFTIdx = 5; }, [](SourceTest& t) { return N(t.s.MainFFTIdx); },
     "4"},
    {185, "OnSpanUp", [](SourceTest& t) { t.s.MainFFTIdx = 5; }, [](SourceTest& t) { return N(t.s.MainFFTIdx); },
     "6"},
    {186, "OnCfStepDown", [](SourceTest& t) { t.s.CFStepIdx = 5; }, [](SourceTest& t) { return N(t.s.CFStepIdx); },
     "4"},
    {187, "OnCfStepUp", [](SourceTest& t) { t.s.CFStepIdx = 5; }, [](SourceTest& t) { return N(t.s.CFStepIdx); },
     "6"},
    {188, "OnWheelStepDown", None, [](SourceTest& t) { return N(t.s.DemWhStepIdx[G(t)]); }, "1"},
    {189, "OnWheelStepUp", None, [](SourceTest& t) { return N(t.s.DemWhStepIdx[G(t)]); }, "3"},
    {230, "OnMarkersClear", [](SourceTest& t) { t.w->MainDisplay().AddMarker(100); },
     [](SourceTest& t) { return N(t.w->MainDisplay().Markers().Count()); }, "0"},
    {231, "OnMarkersDelta", None, [](SourceTest& t) { return B(t.w->Check(231)->GetCheck()); }, "1"},
    {232, "OnAgcDrakeMode", None, [](SourceTest& t) { return N(t.s.AGCDrakeMode) + " " + Call(t, "SetAgcDrakeMode"); },
     "1 SetAgcDrakeMode(1)"},
    {374, "OnAutoNotch", None, [](SourceTest& t) { return Call(t, "SetAutoNotch"); }, "SetAutoNotch(1)"},
    {375, "OnCwPeak", None, [](SourceTest& t) { return Call(t, "SetCwPeak"); }, "SetCwPeak(1)"},
    {372, "OnZoom", None, [](SourceTest& t) { return B(t.w->Check(372)->GetCheck()) + " " + Call(t, "SetSpectrumSource"); },
     "1 SetSpectrumSource(1)"},
    {190, "OnCenter", None, [](SourceTest& t) { return N(t.s.TuneMode) + " " + Call(t, "SetTuneMode"); },
     "1 SetTuneMode(1)"},
    {191, "OnCal", [](SourceTest& t) { t.s.CenterFreq = 7100400; }, [](SourceTest& t) { return N(t.s.CenterFreq); },
     "7100000"},
    {192, "OnCalClr", None, [](SourceTest& t) { return InputCall(t, "ResetAdcClock"); }, "ResetAdcClock()"},
    {260, "OnTuneLeft", [](SourceTest& t) { t.s.CFStepIdx = 5; }, [](SourceTest& t) { return N(t.s.CenterFreq); },
     "7075000"},
    {261, "OnTuneRight", [](SourceTest& t) { t.s.CFStepIdx = 5; }, [](SourceTest& t) { return N(t.s.CenterFreq); },
     "7125000"},
    {262, "OnTuneUp", [](SourceTest& t) { t.w->SetRefScale(2); t.w->SetRefLevel(-40); },
     [](SourceTest& t) { return N(t.s.RefLevel); }, "-45"},
    {263, "OnTuneDown", [](SourceTest& t) { t.w->SetRefScale(2); t.w->SetRefLevel(-40); },
     [](SourceTest& t) { return N(t.s.RefLevel); }, "-35"},
    {270, "OnStepLeft", None, [](SourceTest& t) { return N(t.Tuned()); }, "7099900"},
    {271, "OnStepRight", None, [](SourceTest& t) { return N(t.Tuned()); }, "7100100"},
    {280, "OnMainAvgOn", [](SourceTest& t) { t.s.AvgMainEnable = 0; t.s.MainAvgVal = 300; },
     [](SourceTest& t) { return N(t.s.AvgMainEnable) + " " + Call(t, "SetMainAveraging"); }, "1 SetMainAveraging(300)"},
    {290, "OnSecAvgOn", [](SourceTest& t) { t.s.AvgSecEnable = 0; t.s.SecAvgVal = 200; },
     [](SourceTest& t) { return N(t.s.AvgSecEnable) + " " + Call(t, "SetSecAveraging"); }, "1 SetSecAveraging(200)"},
    {300, "OnNoiseBlankerOn", [](SourceTest& t) { t.s.NBEnable = 0; }, [](SourceTest& t) { return N(t.s.NBEnable); },
     "1"},
    {310, "OnNoiseRedOn", [](SourceTest& t) { t.s.NREnable = 0; }, [](SourceTest& t) { return N(t.s.NREnable); }, "1"},
    {320, "OnAudioOn", [](SourceTest& t) { t.w->SetAudioOn(1); },
     [](SourceTest& t) { return B(t.w->Check(320)->GetCheck()); }, "0"},
    {362, "OnPalette", None, [](SourceTest& t) { return B(t.w->PaletteDialog().IsVisible()); }, "1"},
    {304, "OnAfc", None, [](SourceTest& t) { return N(t.s.AFCEnable) + " " + Call(t, "SetAfcEnable"); },
     "1 SetAfcEnable(1)"},
    {1112, "OnMarkerLog", None,
     [](SourceTest& t) { return B(t.w->Check(1112)->GetCheck()) + B(t.w->MarkersLog().IsLogging()); }, "11"},
    {1113, "OnPause", None, [](SourceTest& t) { return B(t.w->IsPaused()) + B(t.w->Check(1113)->GetCheck()); }, "11"},
    {1114, "OnMaxHold", None, [](SourceTest& t) { return B(t.w->IsMaxHold()) + B(t.w->Check(1114)->GetCheck()); },
     "11"},
    {305, "OnLabels",
     [](SourceTest& t) {
         // Record and button disagree here; negating the record would give 0, so the expected 1
         // shows the handler goes by the button.
         t.s.ShowdBs = 1;
         t.w->Check(305)->SetCheck(false);
     },
     [](SourceTest& t) { return N(t.s.ShowdBs); }, "1"},
    {306, "OnPeakSrc", [](SourceTest& t) { t.s.PeakSrc = 1; }, [](SourceTest& t) { return N(t.s.PeakSrc); }, "1"},
    // The front-end switches take the negation of what the button shows, not of the record
    // (the stored settings checked Preamp and Presel; the rows uncheck the buttons).
    {166, "OnPreamp", [](SourceTest& t) { t.w->Check(166)->SetCheck(false); }, [](SourceTest& t) { return N(t.s.AdcPreamp) + " " + InputCall(t, "SetAdcFlags"); },
     "1 SetAdcFlags(1, 0)"},
    {167, "OnDither", None, [](SourceTest& t) { return N(t.s.AdcDither) + " " + InputCall(t, "SetAdcFlags"); },
     "1 SetAdcFlags(1, 1)"},
    {176, "OnPresel", [](SourceTest& t) { t.w->Check(176)->SetCheck(false); }, [](SourceTest& t) { return N(t.s.Preselector) + " " + InputCall(t, "SetPreselector"); },
     "1 SetPreselector(1)"},
    {182, "OnScaleDown", [](SourceTest& t) { t.s.RefScaleIdx = 2; }, [](SourceTest& t) { return N(t.s.RefScaleIdx); },
     "1"},
    {183, "OnScaleUp", [](SourceTest& t) { t.s.RefScaleIdx = 2; }, [](SourceTest& t) { return N(t.s.RefScaleIdx); },
     "3"},
    {203, "OnSampleRate", None, [](SourceTest& t) { return N(t.s.DdcSamplingRateIdx) + " " + Call(t, "SetSampleRate"); },
     "3 SetSampleRate(3)"},
    {211, "OnSource", None, [](SourceTest& t) { return N(t.s.InputSource) + " " + Call(t, "SetInputShift"); },
     "1 SetInputShift(0)"},
    {213, "OnFile", [](SourceTest& t) { t.ToWavIdle(); }, [](SourceTest& t) { return N(int(t.gui.fileDialogs.size())); },
     "1"},
    {390, "OnStop", [](SourceTest& t) { t.ToRecording(); }, [](SourceTest& t) { return N(t.s.Recording); }, "0"},
    {392, "OnPlay", [](SourceTest& t) { t.ToFileOpen(); }, [](SourceTest& t) { return N(t.s.Playing); }, "1"},
    {393, "OnRecord", None, [](SourceTest& t) { return B(t.gui.fileDialogs.size() == 1 && t.gui.fileDialogs[0].save); },
     "1"},
    {252, "OnRmsPeak", None, [](SourceTest& t) { return N(t.s.SmtrMode) + " " + Call(t, "SetSmeterMode"); },
     "1 SetSmeterMode(1)"},
    {401, "OnFreqList", None, [](SourceTest& t) { return N(t.s.MemListIdx) + B(t.w->Check(401)->GetCheck()); }, "11"},
    {405, "OnFreqListAll", [](SourceTest& t) { t.w->SetShowAllStations(0); },
     [](SourceTest& t) { return B(t.w->Check(405)->GetCheck()) + N(t.w->ListPanel().ShowAll()); }, "11"},
    // The sliders post WM_USER + their id (rows with a negative id); the value is the
    // slider's position value, truncated.
    {-330, "", [](SourceTest& t) { t.w->Slider("MainAvg")->SetValue(300); },
     [](SourceTest& t) { return Near(t.s.MainAvgVal, t, "MainAvg", 300); }, "1"},
    {-331, "", [](SourceTest& t) { t.w->Slider("SecAvg")->SetValue(250); },
     [](SourceTest& t) { return Near(t.s.SecAvgVal, t, "SecAvg", 250); }, "1"},
    {-332, "", [](SourceTest& t) { t.w->Slider("NoiseBlanker")->SetValue(-120); },
     [](SourceTest& t) { return Near(t.s.NBVal, t, "NoiseBlanker", -120) + Call(t, "SetNoiseBlankerLevel"); },
     "1SetNoiseBlankerLevel(-120)"},
    {-333, "", [](SourceTest& t) { t.w->Slider("NoiseRed")->SetValue(150); },
     [](SourceTest& t) { return Near(t.s.NRVal, t, "NoiseRed", 150); }, "1"},
    {-334, "", [](SourceTest& t) { t.w->Slider("Volume")->SetValue(-200); },
     [](SourceTest& t) { return Near(t.s.VolVal, t, "Volume", -200); }, "1"},
    {-335, "", [](SourceTest& t) { t.w->Slider("Vel")->SetValue(40); },
     [](SourceTest& t) { return Near(t.s.WFVel, t, "Vel", 40); }, "1"},
    {-336, "", [](SourceTest& t) { t.s.PaletteIDX = 3; t.w->Slider("Brightness")->SetValue(77); },
     [](SourceTest& t) { return Near(t.s.PalBright[3], t, "Brightness", 77); }, "1"},
    {-337, "", [](SourceTest& t) { t.s.PaletteIDX = 3; t.w->Slider("Contrast")->SetValue(66); },
     [](SourceTest& t) { return Near(t.s.PalContrast[3], t, "Contrast", 66); }, "1"},
    {-339, "", None, [](SourceTest& t) { return N(t.local->log.Count("SetAutoNotchGain")); }, "1"},
    {-349, "", None, [](SourceTest& t) { return N(t.local->log.Count("SetCwPeakGain")); }, "1"},
};

// Parameterised over kMap, so each row becomes its own test case on a fresh fixture.
struct CommandMapTable : SourceTest, ::testing::WithParamInterface<MapCase> {};

TEST_P(CommandMapTable, ReachesItsOperation) {
    const MapCase& c = GetParam();
    // Prep comes first so that ClearAll below wipes whatever calls it caused.
    c.prep(*this);
    ClearAll();
    // A negative id marks a slider row: its message is WM_USER plus the magnitude, e.g. -330 sends
    // kWmUser + 330.
    if (c.id < 0) {
        w->SendMessage(kWmUser + static_cast<unsigned>(-c.id));
    } else {
        // Asserted before the dereference on the next line, so a missing entry stops the case
        // instead of crashing it.
        ASSERT_NE(CMainWnd::FindCommand(c.id), nullptr);
        EXPECT_STREQ(CMainWnd::FindCommand(c.id)->name, c.handler);
        // Press goes through the window's command path, not straight to the named handler, so the
        // map lookup itself is exercised.
        Press(c.id);
    }
    // A single string comparison covers all effects of the row at once.
    EXPECT_EQ(c.observe(*this), c.expected);
}

// Test names must be identifiers, so the sign of a slider row becomes the word "Message" instead
// of a minus: -330 is named Message330 and 152 is named Id152.
INSTANTIATE_TEST_SUITE_P(EveryControl, CommandMapTable, ::testing::ValuesIn(kMap), [](const auto& info) {
    const int id = info.param.id;
    return id < 0 ? "Message" + std::to_string(-id) : "Id" + std::to_string(id);
});

// Covers every id of each listed range, not just the one pressed in kMap, so a range entry that
// ends early or an overlapping entry placed ahead of it shows up here.
TEST_F(SourceTest, EveryIdInTheMapsRangesReachesTheHandlerOfItsFirstEntry) {
    const struct {
        int first, last;
        const char* handler;
    } ranges[] = {{144, 144, "OnExit"},      {146, 146, "OnMinimize"},     {147, 147, "OnMaximize"},
                  {148, 148, "OnAbout"},     {150, 153, "OnAttenuator"},   {154, 165, "OnUnusedCommand"},
                  {200, 204, "OnSampleRate"}, {210, 212, "OnSource"},       {219, 225, "OnBandwidth"},
                  {240, 243, "OnAgc"},       {251, 252, "OnRmsPeak"},      {301, 303, "OnNoiseBlankerType"},
                  {340, 348, "OnDemodMode"}, {360, 361, "OnDisplayFunction"}, {370, 371, "OnPbtNotch"},
                  {373, 373, "OnUnusedCommand"}, {400, 404, "OnFreqList"}, {410, 412, "OnFftOption"},
                  {1115, 1115, "OnClear"},   {1116, 1117, "OnUnusedCommand"}};
    // Both ends are inclusive; {150, 153} checks four ids.
    for (const auto& r : ranges)
        for (int id = r.first; id <= r.last; ++id) {
            // Tags each failure with the id being checked, since the loop runs many ids in one
            // test.
            SCOPED_TRACE(id);
            ASSERT_NE(CMainWnd::FindCommand(id), nullptr);
            EXPECT_STREQ(CMainWnd::FindCommand(id)->name, r.handler);
        }
    // 150-153 are listed twice; the first entry serves.
    int entries = 0;
    // Counts map entries whose range covers 151; two entries mean the lookup must prefer the
    // earlier one, which the loop above already confirmed.
    for (const auto& e : CMainWnd::CommandMap())
        if (e.first <= 151 && 151 <= e.last) ++entries;
    EXPECT_EQ(entries, 2);
    // Ids outside every range give no entry at all; 391 lies between the stop and play ids yet
    // belongs to neither.
    EXPECT_EQ(CMainWnd::FindCommand(999), nullptr);
    EXPECT_EQ(CMainWnd::FindCommand(391), nullptr);
}

// Ids served by the unused handler must leave the window, the settings and every fake untouched.
TEST_F(SourceTest, UnusedIdsChangeNothing) {
    // Includes both ends of the 154-165 range and the single ids 373, 1116 and 1117.
    for (int id : {154, 155, 160, 164, 165, 373, 1116, 1117}) {
        SCOPED_TRACE(id);
        // Snapshot and settings copy are taken before ClearAll so the comparison spans only the
        // press.
        const std::string before = Snapshot();
        const CStatus settings = s;
        ClearAll();
        Press(id);
        EXPECT_EQ(Snapshot(), before);
        // Fields that the neighbouring real handlers write, checked one by one beside the
        // snapshot.
        EXPECT_EQ(s.AttenuatorIdx, settings.AttenuatorIdx);
        EXPECT_EQ(s.DemIdx, settings.DemIdx);
        EXPECT_EQ(s.MainFFTPhasesIdx, settings.MainFFTPhasesIdx);
        EXPECT_EQ(s.StrDelayEn, settings.StrDelayEn);
        // No call may reach the controller, input or audio fakes, and no message box may appear.
        EXPECT_TRUE(local->log.Calls().empty());
        EXPECT_TRUE(input.log.Calls().empty());
        EXPECT_TRUE(audio.log.Calls().empty());
        EXPECT_TRUE(gui.boxes.empty());
    }
}

TEST_F(SourceTest, BankPressedSixTimesInTheBankViewReturnsToTheFirstBank) {
    // The first press enters the bank view; later presses step through the banks.
    Press(404);
    ASSERT_TRUE(w->ListPanel().IsBankView());
    const int first = w->ListPanel().Bank()->BankIndex();
    std::vector<int> seen;
    // Six more presses record the bank index after each.
    for (int k = 0; k < 6; ++k) {
        Press(404);
        seen.push_back(w->ListPanel().Bank()->BankIndex());
    }
    // Returning to the first bank on the sixth press, with all six indices distinct after sorting,
    // means the presses cycle through exactly six banks.
    EXPECT_EQ(seen.back(), first);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
    // Stepping banks keeps the list selection on the bank list.
    EXPECT_EQ(s.MemListIdx, 4);
}

// With scale index 2 one press moves the reference level by 5.
TEST_F(SourceTest, TheRightStripArrowsActOnTheSpectrumOnly) {
    w->SetRefScale(2);
    w->SetRefLevel(-40);
    // In the waterfall function both arrows must leave the level at -40.
    w->SetDisplayFunction(1, true);
    Press(262);
    Press(263);
    EXPECT_EQ(s.RefLevel, -40);
    // Back in the spectrum function the same arrow now lowers the displayed range, raising the
    // level from -40 to -35.
    w->SetDisplayFunction(0, true);
    Press(263);
    EXPECT_EQ(s.RefLevel, -35);
}

// One dialog object serves every Fill in a test, so each case must overwrite all fields it checks.
struct AboutTest : SourceTest {
    ui::controls::CAboutDlg dlg;
    void Fill() { w->FillAboutBox(dlg); }
};

TEST_F(AboutTest, TellsTheReceiverAsItIs) {
    // A programmed receiver: hardware "5.4" from bytes 5 and 4, serial from bytes 0-1 and the
    // name bytes 11..6.
    input.eeprom = {0x39, 0x30, 0x00, 0x00, 0x04, 0x05, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6};
    // Each case sets presence, the unprogrammed flag and the input source, then expects the serial
    // and hardware texts; only a present, programmed receiver on source 0 shows real values.
    const struct {
        const char* name;
        bool present;
        bool unprogrammed;
        int source;
        const char* serial;
        const char* hardware;
    } cases[] = {
        {"programmed", true, false, 0, "12345-F6E5-D4C3-B2A1", "5.4"},
        {"unprogrammed", true, true, 0, "N/A", "Pre-production unit"},
        {"no receiver", false, false, 1, "N/A", "N/A"},
        {"server", true, false, 2, "N/A", "N/A"},
    };
    // The same EEPROM bytes are kept for all cases, so "N/A" results come from the state flags,
    // not from the data.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w->SetReceiverPresent(c.present);
        w->SetEepromUnprogrammed(c.unprogrammed);
        s.InputSource = c.source;
        Fill();
        EXPECT_EQ(dlg.serialNumber, c.serial);
        EXPECT_EQ(dlg.hardwareVersion, c.hardware);
        EXPECT_EQ(dlg.softwareVersion, "v5.0b - V5 alpha version");
        EXPECT_EQ(dlg.libraryVersion, "0.0");  // no receiver library loaded here
        // The network settings stay enabled in every case.
        EXPECT_TRUE(dlg.networkSettingsEnabled);
    }
}

TEST_F(AboutTest, SoftwareSettingsWaitForTheServerSessionToEnd) {
    // The processor flag is passed through to the dialog as the window holds it.
    w->SetIntelProcessor(false);
    ToNetwork();
    // While the server session runs, software settings are locked.
    remoteInput.running = 1;
    Fill();
    EXPECT_FALSE(dlg.softwareSettingsEnabled);
    EXPECT_FALSE(dlg.intelProcessor);
    // Once the session has ended the lock lifts on the next fill.
    remoteInput.running = 0;
    Fill();
    EXPECT_TRUE(dlg.softwareSettingsEnabled);
    // Switching the source back leaves the remote session outside the local chain, so its running
    // flag no longer locks the settings.
    Press(210);
    remoteInput.running = 1;  // a session of no concern to the local chain
    Fill();
    EXPECT_TRUE(dlg.softwareSettingsEnabled);
}

}  // namespace
}  // namespace ui::mainwnd::testing
