/*
 * Drives each control operation of CTolvaneDspLocal and checks what it writes to the chain blocks,
 * the CStatus settings record, and the logs of the fake input and window. Tables pair each
 * demodulator mode, mode shift, and S-meter setting with the values it must produce. Index-checked
 * operations are compared against a snapshot string to prove that a refusal changes nothing, and a
 * bare controller is checked to refuse everything before BuildChain. AtClass puts a rig at a given
 * mode and class and announces the rate, so tests can switch mode or class on one rig.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/control/controller_tables.h"
#include "engine/control/dsp_tables.h"
#include "engine/control/local/tests/local_chain_rig.h"

namespace {

using localtest::LocalRig;

struct DemodulatorCase {
    int mode;
    double tuningShiftHz;
    double modeShiftHz;
    int amAudio;
    int digital;
};
// Only modes 4 and 5 shift the tuning, by ∓1500 Hz, with the opposite mode shift. Modes 0 and 1
// select the AM audio path, and only mode 7 puts the main AGC in digital mode.
const DemodulatorCase kDemodulators[] = {
    {0, 0.0, 0.0, 1, 0},     {1, 0.0, 0.0, 1, 0}, {2, 0.0, 0.0, 0, 0},
    {3, 0.0, 0.0, 0, 0},     {4, -1500.0, 1500.0, 0, 0}, {5, 1500.0, -1500.0, 0, 0},
    {6, 0.0, 0.0, 0, 0},     {7, 0.0, 0.0, 0, 1}, {8, 0.0, 0.0, 0, 0},
};

TEST(LocalOperations, SetDemodulatorShiftsAndSwitchesByMode) {
    for (const DemodulatorCase& c : kDemodulators) {
        SCOPED_TRACE(c.mode);
        LocalRig rig(0, true);
        // Start from the opposite state, so that every field must be written.
        rig.dsp.SetDemodulator(c.mode == 7 ? 4 : 7);
        rig.window.secDisplay.log.Clear();
        rig.window.mainDisplay.log.Clear();
        ASSERT_EQ(rig.dsp.SetDemodulator(c.mode), 1);
        const CLocalChainBlocks& b = rig.b();
        EXPECT_EQ(b.demodulator->GetMode(), c.mode);
        EXPECT_EQ(b.tuningShifter->GetShift(), c.tuningShiftHz);
        EXPECT_EQ(rig.settings.ModeShift, c.modeShiftHz);
        EXPECT_EQ(b.amAudioSwitch->GetSelected(), c.amAudio);
        EXPECT_EQ(b.mainAgc->GetDigitalMode(), c.digital);
        // Each mode change updates the secondary display's scale once and the main display's
        // filter marks once.
        EXPECT_EQ(rig.window.secDisplay.log.Calls(), std::vector<std::string>{"UpdateScale()"});
        EXPECT_EQ(rig.window.mainDisplay.log.Calls(),
                  std::vector<std::string>{"UpdateFilterMarks()"});
    }
}

struct ModeShiftCase {
    int mode;
    int cwReverse;
    int rttyReverse;
    double shiftHz;
    int realOutput;
};
// Mode 2 shifts by the CW pitch, negated by CwReverse. Mode 3 shifts by the RTTY pitch, negated
// only by RttyReverse; CwReverse leaves it at 2125. Mode 7 is fixed at 8000 Hz, and only mode 8
// gives complex output (realOutput 0).
const ModeShiftCase kModeShifts[] = {
    {0, 0, 0, 0, 1},   {1, 0, 0, 0, 1},     {2, 0, 0, 700, 1},  {2, 1, 0, -700, 1},
    {3, 0, 0, 2125, 1}, {3, 0, 1, -2125, 1}, {3, 1, 0, 2125, 1}, {4, 0, 0, 1500, 1},
    {5, 0, 0, -1500, 1}, {6, 0, 0, 0, 1},    {7, 0, 0, 8000, 1}, {8, 0, 0, 0, 0},
};

TEST(LocalOperations, SetModeShiftGivesEachModeItsOutputShift) {
    for (const ModeShiftCase& c : kModeShifts) {
        SCOPED_TRACE(testing::Message() << c.mode << " cw " << c.cwReverse << " rtty " << c.rttyReverse);
        LocalRig rig;
        rig.settings.CWPitch = 700;
        rig.settings.RTTYPitch = 2125;
        rig.settings.CwReverse = static_cast<std::uint8_t>(c.cwReverse);
        rig.settings.RttyReverse = static_cast<std::uint8_t>(c.rttyReverse);
        // Preloads a shift of 123 and the opposite output kind, so SetModeShift must write both.
        rig.dsp.SetOutputShift(123, c.realOutput == 0 ? 1 : 0);
        ASSERT_EQ(rig.dsp.SetModeShift(c.mode), 1);
        EXPECT_EQ(rig.b().outputShifter->GetShift(), c.shiftHz);
        EXPECT_EQ(rig.b().outputShifter->GetRealOutput(), c.realOutput);
    }
}

// USB at class t on a 125 kS/s input: IF 62.5 / 2^t kS/s.
LocalRig& AtClass(LocalRig& rig, int mode, int t) {
    // Stores the mode and writes the class into the mode's group entry of DemBwIdx before applying
    // it. The rate is then announced so the IF rate is known to the operations that follow. The
    // rig is returned so calls can chain.
    rig.settings.DemIdx = mode;
    rig.settings.DemBwIdx[controllertables::DemodulatorGroup(mode)] = t;
    rig.dsp.SetBandwidthIndex(t);
    rig.input.AnnounceRate();
    return rig;
}

TEST(LocalOperations, SetPassbandStoresWidthAndCentreAndSetsTheLowPass) {
    LocalRig rig(0, true);
    AtClass(rig, 4, 0);
    // At the 62.5 kHz IF, edges ±0.05 give a width of 0.1 · 62500 = 6250 Hz and a centre of 0.
    // They are stored under group 3 at class 0. The low-pass cutoff is 4 · 1.15 · 0.05 = 0.23.
    ASSERT_EQ(rig.dsp.SetPassband(-0.05, 0.05), 1);
    EXPECT_EQ(rig.settings.FltBw[3][0], 6250);
    EXPECT_EQ(rig.settings.FltFc[3][0], 0);
    EXPECT_NEAR(rig.b().amLowPass->GetCutoff(), 0.23, 1e-15);
    EXPECT_EQ(rig.window.secDisplay.log.Last(), "SetBandwidthText(6250)");
    EXPECT_EQ(rig.window.mainDisplay.log.Last(), "UpdateFilterMarks()");

    // LSB keeps the centre as the audio frequency below the carrier.
    AtClass(rig, 5, 2);
    // At class 2 the IF is 15625 Hz. Edges -0.2 to -0.04 give a width of 0.16 · 15625 = 2500 Hz
    // and a centre of -0.12 · 15625 = -1875, which is stored as 1875.
    rig.dsp.SetPassband(-0.2, -0.04);
    EXPECT_EQ(rig.settings.FltFc[3][2], 1875);
    EXPECT_EQ(rig.settings.FltBw[3][2], 2500);
}

// The settings record must always hold the passband that runs (the next start applies it):
// edges the band-pass cannot take as a passband of the IF (reversed, empty, not finite, beyond
// half its rate), and a stored class with no place in the record, change neither the filter
// nor the record, nor the low-pass or the displays, and the call says so. The tuning mode is
// a switch: other values change nothing either.
TEST(LocalOperations, ARefusedPassbandOrTuningModeChangesNothing) {
    LocalRig rig(0, true);
    AtClass(rig, 4, 0);  // USB at the 62.5 kHz IF
    ASSERT_EQ(rig.dsp.SetPassband(-0.05, 0.05), 1);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The refused cases are reversed, empty, NaN and infinite edges, a band lying wholly below -1,
    // and one crossing 0.5.
    const double kRefused[][2] = {
        {0.1, 0.05},  {0.05, 0.05}, {nan, 0.05},   {-0.05, nan}, {-inf, 0.05},
        {-0.05, inf}, {-1.2, -1.1},  // beyond 62.5 kHz
        {0.45, 0.55},                // across half the rate, onto the band's other end
    };
    const auto expectUnchanged = [&](double low, double high) {
        EXPECT_EQ(rig.settings.FltBw[3][0], 6250);
        EXPECT_EQ(rig.settings.FltFc[3][0], 0);
        EXPECT_NEAR(rig.b().bandPass->GetLowEdge(), low, 1e-15);
        EXPECT_NEAR(rig.b().bandPass->GetHighEdge(), high, 1e-15);
        // At class 0 the low-pass cutoff is 4 · 1.15 times the high edge: 0.23 for the kept edge
        // 0.05.
        EXPECT_NEAR(rig.b().amLowPass->GetCutoff(), 4 * 1.15 * high, 1e-15);
        EXPECT_EQ(rig.window.secDisplay.log.Size(), 0u);
        EXPECT_EQ(rig.window.mainDisplay.log.Size(), 0u);
    };
    for (const auto& e : kRefused) {
        SCOPED_TRACE(testing::Message() << e[0] << ", " << e[1]);
        rig.window.secDisplay.log.Clear();
        rig.window.mainDisplay.log.Clear();
        EXPECT_EQ(rig.dsp.SetPassband(e[0], e[1]), 0);
        expectUnchanged(-0.05, 0.05);
    }
    // The whole IF is a passband.
    EXPECT_EQ(rig.dsp.SetPassband(-0.5, 0.5), 1);
    EXPECT_EQ(rig.settings.FltBw[3][0], 62500);
    ASSERT_EQ(rig.dsp.SetPassband(-0.05, 0.05), 1);
    // Class 7 has no slot in the record, so the call is refused. The class is restored to 0 before
    // the unchanged-state check reads the record.
    rig.settings.DemBwIdx[3] = 7;
    rig.window.secDisplay.log.Clear();
    rig.window.mainDisplay.log.Clear();
    EXPECT_EQ(rig.dsp.SetPassband(-0.1, 0.1), 0);
    rig.settings.DemBwIdx[3] = 0;
    expectUnchanged(-0.05, 0.05);

    rig.settings.TuneMode = 0;
    rig.settings.CenterFreq = 7100000;
    rig.settings.FreqOffset = 5000;
    // None of the tested values 10, 2 and -1 is taken as a tuning mode. Mode, centre and offset
    // all stay as set.
    for (int mode : {10, 2, -1}) {
        EXPECT_EQ(rig.dsp.SetTuneMode(mode), 0) << mode;
        EXPECT_EQ(rig.settings.TuneMode, 0) << mode;
        EXPECT_EQ(rig.settings.CenterFreq, 7100000) << mode;
        EXPECT_EQ(rig.settings.FreqOffset, 5000) << mode;
    }
}

TEST(LocalOperations, LowAndHighPassCutOffsFollowTheClass) {
    struct Case {
        int t;
        double lowPass;   // of 1.15 x 0.1, in the low-pass's units
        double highPass;  // of AMHighPass / IF rate
    };
    // The low-pass factors are 4, 2 and 1 for classes 0, 1 and 2 and above. The high-pass factors
    // are 2, 1 and 0.5. At class 1, for example, the low-pass cutoff is 2 · 0.115 = 0.23 and the
    // high-pass cutoff is 200 / 31250 = 0.0064.
    const Case cases[] = {{0, 4.0, 2.0}, {1, 2.0, 1.0}, {2, 1.0, 0.5}, {6, 1.0, 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        LocalRig rig(0, true);
        AtClass(rig, 0, c.t);
        rig.settings.AMHighPass = 200;
        ASSERT_EQ(rig.dsp.UpdateLowPass(-0.1, 0.05), 1);
        // The cutoff follows 0.1, the magnitude of the low edge, not the high edge 0.05.
        EXPECT_NEAR(rig.b().amLowPass->GetCutoff(), c.lowPass * 0.115, 1e-12);
        ASSERT_EQ(rig.dsp.UpdatePassband(0, 6000), 1);
        const double ifHz = 62500.0 / (1 << c.t);
        EXPECT_NEAR(rig.b().amHighPass->GetCutoff(), c.highPass * 200.0 / ifHz, 1e-15);
    }
}

TEST(LocalOperations, UpdatePassbandPlacesTheMarksBySideband) {
    LocalRig rig(0, true);
    AtClass(rig, 4, 0);
    // In USB at 62.5 kHz, a 1500 Hz centre and 2500 Hz width place the marks at 1500 ± 1250 Hz,
    // normalised to the IF. LSB mirrors them below zero.
    rig.dsp.UpdatePassband(1500, 2500);
    EXPECT_EQ(rig.window.secDisplay.log.Last(),
              CallText("SetPassband", 250.0 / 62500.0, 2750.0 / 62500.0));
    AtClass(rig, 5, 0);
    rig.dsp.UpdatePassband(1500, 2500);
    EXPECT_EQ(rig.window.secDisplay.log.Last(),
              CallText("SetPassband", -2750.0 / 62500.0, -250.0 / 62500.0));
}

TEST(LocalOperations, AveragingFactorHalvesEveryHundred) {
    // The three points match 1 - 2^(-n/100): 0, 0.5 and 0.75.
    EXPECT_EQ(dsptables::AveragingFactor(0), 0.0);
    EXPECT_DOUBLE_EQ(dsptables::AveragingFactor(100), 0.5);
    EXPECT_DOUBLE_EQ(dsptables::AveragingFactor(200), 0.75);
    LocalRig rig;
    EXPECT_EQ(rig.dsp.SetMainAveraging(100), 1);
    EXPECT_EQ(rig.dsp.SetSecAveraging(0), 1);
}

TEST(LocalOperations, StreamDelayTakesTheStoredStep) {
    LocalRig rig;
    AtClass(rig, 4, 2);
    // Delay step 3 gives 10 seconds of samples at the IF rate: 10 · 15625 = 156250.
    ASSERT_EQ(rig.dsp.SetStreamDelayIndex(3), 1);
    EXPECT_EQ(rig.settings.StrDelayIdx, 3);
    ASSERT_EQ(rig.dsp.SetStreamDelayEnable(1), 1);
    // The delay runs at the IF rate, 15 625 S/s in class 2.
    EXPECT_EQ(rig.b().delay->GetDelaySamples(), 10 * 15625);
    ASSERT_EQ(rig.dsp.SetStreamDelayEnable(0), 1);
    EXPECT_EQ(rig.b().delay->GetDelaySamples(), 0);
}

TEST(LocalOperations, CentreTuningFoldsTheOffsetIntoTheCentre) {
    LocalRig rig;
    rig.settings.CenterFreq = 7100000;
    rig.settings.FreqOffset = 5000;
    rig.dsp.SetTuneMode(0);
    EXPECT_EQ(rig.settings.CenterFreq, 7100000);
    // Switching to mode 1 subtracts the offset from the centre (7100000 - 5000) and zeroes the
    // offset. Mode 0 leaves the centre as it is.
    rig.dsp.SetTuneMode(1);
    EXPECT_EQ(rig.settings.TuneMode, 1);
    EXPECT_EQ(rig.settings.CenterFreq, 7095000);
    EXPECT_EQ(rig.settings.FreqOffset, 0);
}

TEST(LocalOperations, OffsetAndFrequencyRetuneThroughTheirBlocks) {
    LocalRig rig;
    ASSERT_EQ(rig.dsp.SetFrequencyOffset(-2500), 1);
    EXPECT_EQ(rig.settings.FreqOffset, -2500);
    EXPECT_EQ(rig.dsp.GetFrequencyOffset(), -2500.0);
    EXPECT_EQ(rig.dsp.SetFrequency(50000000), 1);
    // SetFrequency passes the frequency to the input's ClampFrequency.
    EXPECT_EQ(rig.input.log.Last(), "ClampFrequency(50000000)");
    ASSERT_EQ(rig.dsp.SetInputShift(300), 1);
    EXPECT_EQ(rig.dsp.GetInputShift(), 300);
    EXPECT_EQ(rig.b().inputShifter->GetShift(), 300.0);
}

TEST(LocalOperations, NotchFrequencySwitchesTheNotchOn) {
    LocalRig rig;
    ASSERT_EQ(rig.settings.ManualNotchOn, 0);
    // Setting the notch frequency also turns the manual notch on, in both the record and the
    // switch.
    ASSERT_EQ(rig.dsp.SetNotchFrequency(0.125), 1);
    EXPECT_EQ(rig.settings.ManualNotchOn, 1);
    EXPECT_EQ(rig.settings.NotchFreq, 0.125);
    EXPECT_EQ(rig.b().notchSwitch->GetSelected(), 1);
    rig.dsp.SetNotchEnable(0);
    EXPECT_EQ(rig.b().notchSwitch->GetSelected(), 0);
    rig.dsp.SetNotchWidth(0.02);
    EXPECT_EQ(rig.b().notch->GetCutoff(), 0.02);
}

TEST(LocalOperations, BlankersAndSwitchesFollowTheirControls) {
    LocalRig rig(0, true);
    const CLocalChainBlocks& b = rig.b();
    for (int i = 0; i < 3; ++i) ASSERT_EQ(rig.dsp.SetNoiseBlanker(i, 1), 1);
    EXPECT_EQ(b.wideBlanker->GetBlanking(), 1);
    EXPECT_EQ(b.narrowBlanker->GetBlanking(), 1);
    EXPECT_EQ(b.predictiveBlanker->GetBlanking(), 1);
    // Index 1 is the narrow blanker: clearing it leaves the wide blanker on.
    rig.dsp.SetNoiseBlanker(1, 0);
    EXPECT_EQ(b.narrowBlanker->GetBlanking(), 0);
    EXPECT_EQ(b.wideBlanker->GetBlanking(), 1);

    rig.dsp.SetAmPostAgc(1);
    EXPECT_EQ(b.postAgcSwitch->GetSelected(), 1);
    rig.dsp.SetAmPostAgc(0);
    EXPECT_EQ(b.postAgcSwitch->GetSelected(), 0);

    rig.dsp.SetAmRejectEnable(1);
    EXPECT_EQ(b.amRejectSwitch->GetSelected(), 1);
    rig.dsp.SetAmRejectEnable(0);
    EXPECT_EQ(b.amRejectSwitch->GetSelected(), 0);
    // Each AM-reject change tells the secondary display once, two calls in all.
    EXPECT_EQ(rig.window.secDisplay.log.Count("SetAmRejection"), 2);
}

struct SMeterCase {
    int attenuator;
    double calOffsetDb;  // -4, or -7.5 with the preamplifier on
    double converterGainDb;
    int preselector;
    int band;
    double sumDb;
};
// From the sums: attenuator 1 adds 10 dB, 2 adds 20 dB and 3 adds 30 dB, and the converter gain is
// subtracted. With the preselector on, bands 0, 1 and 6 add 0.6, 2.5 and 2.8 dB and band 10 adds
// 0. For example, row {2, -7.5, 20, 1, 1}: -7.5 + 20 - 20 + 2.5 = -5.
const SMeterCase kSMeter[] = {
    {0, -4.0, 0.0, 0, 3, -4.0},    {1, -4.0, 0.0, 0, 3, 6.0},    {3, -7.5, 0.0, 0, 0, 22.5},
    {2, -4.0, 12.5, 0, 0, 3.5},    {0, -4.0, 0.0, 1, 0, -3.4},   {0, -4.0, 0.0, 1, 6, -1.2},
    {0, -4.0, 0.0, 1, 10, -4.0},   {2, -7.5, 20.0, 1, 1, -5.0},
};

TEST(LocalOperations, SMeterAddsTheCalibrationSum) {
    for (const SMeterCase& c : kSMeter) {
        SCOPED_TRACE(testing::Message() << c.attenuator << " " << c.calOffsetDb << " "
                                        << c.converterGainDb << " " << c.preselector << " " << c.band);
        LocalRig rig(0, true);
        rig.settings.AttenuatorIdx = c.attenuator;
        rig.settings.SmeterCalOffset = c.calOffsetDb;
        rig.settings.ConverterGain = c.converterGainDb;
        rig.settings.Preselector = c.preselector;
        rig.settings.PreselectorBand = c.band;
        // The input's overload flag is set beforehand so the test can see UpdateSMeter read and
        // clear it. The meter call then starts "SetLevel(1, 0, ".
        rig.input.overload = 1;
        ASSERT_EQ(rig.dsp.UpdateSMeter(), 1);
        // Nothing has run through the AGC: its level is the initial -130 dB.
        EXPECT_EQ(rig.window.sMeter.log.Count("SetLevel"), 1);
        EXPECT_EQ(rig.window.sMeter.log.Last().rfind("SetLevel(1, 0, ", 0), 0u);
        EXPECT_NEAR(rig.window.sMeter.levelDbm, -130.0 + c.sumDb, 1e-12);
        EXPECT_EQ(rig.input.overload, 0);
        EXPECT_NEAR(rig.dsp.GetSMeterValue(), -130.0 + c.sumDb, 1e-12);
        // The AGC's meter calibration follows the same settings.
        const CDspAgcCalibration agc = rig.b().mainAgc->GetCalibration();
        EXPECT_EQ(agc.attenuatorIdx, c.attenuator);
        EXPECT_EQ(agc.smeterCalOffsetDb, c.calOffsetDb);
        EXPECT_EQ(agc.converterGainDb, c.converterGainDb);
        EXPECT_EQ(agc.preselector, c.preselector);
        EXPECT_EQ(agc.preselectorBand, c.band);
    }
}

TEST(LocalOperations, StartInputSwitchesTheNotchesOff) {
    LocalRig rig(0, true);
    rig.dsp.SetNotchEnable(1);
    // A failed start leaves the manual notch on and calls nothing on the window. Only a successful
    // start clears it and turns the auto notch and CW peak off.
    rig.input.startResult = 0;
    EXPECT_EQ(rig.dsp.StartInput("x"), 0);
    EXPECT_EQ(rig.settings.ManualNotchOn, 1);
    rig.input.startResult = 1;
    EXPECT_EQ(rig.dsp.StartInput("x"), 1);
    EXPECT_EQ(rig.settings.ManualNotchOn, 0);
    EXPECT_EQ(rig.window.log.Calls(),
              (std::vector<std::string>{"SetAutoNotch(0)", "SetCwPeak(0)"}));
}

TEST(LocalOperations, PlaybackGoesToTheInputAndClearsTheInputShift) {
    // Each playback call is forwarded to the input under its own name. It clears the input shift
    // in both the stored value and the input shifter.
    const std::vector<std::pair<std::string, std::function<int(CTolvaneDspLocal&)>>> ops = {
        {"StartPlayback()", [](CTolvaneDspLocal& d) { return d.StartPlayback(); }},
        {"StopPlayback()", [](CTolvaneDspLocal& d) { return d.StopPlayback(); }},
        {"ClosePlayback()", [](CTolvaneDspLocal& d) { return d.ClosePlayback(); }},
    };
    for (const auto& [call, op] : ops) {
        SCOPED_TRACE(call);
        LocalRig rig;
        rig.dsp.SetInputShift(1000);
        EXPECT_EQ(op(rig.dsp), 1);
        EXPECT_EQ(rig.input.log.Last(), call);
        EXPECT_EQ(rig.dsp.GetInputShift(), 0);
        EXPECT_EQ(rig.b().inputShifter->GetShift(), 0.0);
    }
    LocalRig rig(0, true);
    // When the input refuses, opening and starting playback return 0. The converter scale shown is
    // 0 for a zero converter offset and 1 otherwise.
    rig.input.playbackResult = 0;
    EXPECT_EQ(rig.dsp.OpenPlayback("a.wav"), 0);
    EXPECT_EQ(rig.dsp.StartPlayback(), 0);
    rig.input.playbackResult = 1;
    rig.settings.ConverterOffset = 0;
    EXPECT_EQ(rig.dsp.OpenPlayback("a.wav"), 1);
    rig.settings.ConverterOffset = 120000000;
    EXPECT_EQ(rig.dsp.OpenPlayback("b.wav"), 1);
    EXPECT_EQ(rig.window.sMeter.log.Calls(),
              (std::vector<std::string>{"SetConverterScale(0)", "SetConverterScale(1)"}));
}

TEST(LocalOperations, RecorderOperationsReachTheRecorder) {
    LocalRig rig;
    // A bit depth of 16 reaches the recorder, and 20 is refused.
    EXPECT_EQ(rig.dsp.SetRecordBits(16), 1);
    EXPECT_EQ(rig.b().recorder->GetBits(), 16);
    EXPECT_EQ(rig.dsp.SetRecordBits(20), 0);
    EXPECT_EQ(rig.dsp.GetRecordFileLimit(), CDspRecorder::kDefaultFileLimit);
    EXPECT_EQ(rig.dsp.GetRecordedBytes(), 0u);
    rig.dsp.SetInputShift(1000);
    // No rate yet: the recorder refuses, and the input shift is cleared all the same.
    EXPECT_EQ(rig.dsp.StartRecording("rec.wav"), 0);
    EXPECT_EQ(rig.dsp.GetInputShift(), 0);
    EXPECT_EQ(rig.dsp.StopRecording(), 1);
}

TEST(LocalOperations, SpectrumPeriodsAndQueueSettings) {
    LocalRig rig;
    // Refresh indices 0 to 2 halve the main period each step. Index 7 is clamped to 2 and written
    // back to the settings.
    const double periods[] = {0.032768, 0.016384, 0.008192};
    for (int i = 0; i < 3; ++i) {
        rig.settings.DisplayMainRefreshRate = i;
        EXPECT_EQ(rig.dsp.GetMainSpectrumPeriod(), periods[i]);
    }
    rig.settings.DisplayMainRefreshRate = 7;
    EXPECT_EQ(rig.dsp.GetMainSpectrumPeriod(), 0.008192);
    EXPECT_EQ(rig.settings.DisplayMainRefreshRate, 2);
    EXPECT_EQ(rig.dsp.GetSecSpectrumPeriod(), 0.049);

    EXPECT_EQ(rig.dsp.SetMainSpectrumRatio(0.25), 1);
    EXPECT_EQ(rig.dsp.GetMainSpectrumRatio(), 0.25);
    // The return value counts 128-sample blocks: 1024 · 2 / 128 = 16 and 512 / 128 = 4. A size of
    // 1000 is refused with 0.
    EXPECT_EQ(rig.dsp.SetMainFFTSize(1024, 2, 512), 16);
    EXPECT_EQ(rig.dsp.SetSecFFTSize(512, 1), 4);
    EXPECT_EQ(rig.dsp.SetMainFFTSize(1000, 2, 512), 0);
    // Before the stream announces its rate, as the window applies its settings: kept as asked
    // (the rate counts them in blocks when it comes).
    EXPECT_EQ(rig.dsp.GetMainSpectrumRate(), 0.0);
    EXPECT_EQ(rig.dsp.SetMainSpectrumInterval(0.25), 1);
    EXPECT_EQ(rig.dsp.GetMainSpectrumInterval(), 0.25);
    EXPECT_EQ(rig.dsp.SetSecSpectrumInterval(0.05), 1);
    EXPECT_EQ(rig.dsp.GetSecSpectrumInterval(), 0.05);
    rig.input.AnnounceRate();
    rig.dsp.SetSpectrumSource(0);
    EXPECT_EQ(rig.dsp.SetMainSpectrumInterval(0.1), 1);
    // Whole 128-sample blocks at 125 kS/s.
    EXPECT_NEAR(rig.dsp.GetMainSpectrumInterval(), 98 * 128 / 125000.0, 1e-12);
    // No duration: refused, the interval stays.
    for (double seconds : {-0.1, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(rig.dsp.SetMainSpectrumInterval(seconds), 0);
        EXPECT_EQ(rig.dsp.SetSecSpectrumInterval(seconds), 0);
    }
    EXPECT_NEAR(rig.dsp.GetMainSpectrumInterval(), 98 * 128 / 125000.0, 1e-12);
}

// A snapshot of what the index-checked operations could touch.
std::string State(const LocalRig& rig) {
    const CLocalChainBlocks& b = rig.b();
    std::string s;
    for (const CDspSwitch* sw :
         {b.zoomSwitch.get(), b.channelSwitch.get(), b.notchSwitch.get(), b.amRejectSwitch.get(),
          b.preDemodSwitch.get(), b.postDemodSwitch.get(), b.amAudioSwitch.get(),
          b.postAgcSwitch.get(), b.spectrumIfSwitch.get(), b.widebandSpectrumSwitch.get()}) {
        s += std::to_string(sw->GetSelected()) + ",";
    }
    for (const auto& d : b.channelDecimators) s += std::to_string(d->GetOutputBlockLength()) + ",";
    for (const auto& sw : b.interpolationSwitches) s += std::to_string(sw->GetSelected()) + ",";
    s += CallText("", b.tuningShifter->GetShift(), b.outputShifter->GetShift(),
                  b.demodulator->GetMode(), b.narrowBlanker->GetBlanking(),
                  b.wideBlanker->GetBlanking(), b.delay->GetDelaySamples(),
                  rig.settings.ModeShift, rig.settings.StrDelayIdx,
                  rig.settings.FilteredIfSpectrum, rig.dsp.GetZoomFactor());
    return s;
}

TEST(LocalOperations, IndicesOutOfRangeChangeNothing) {
    struct Case {
        const char* name;
        std::function<void(CStatus&)> arrange;
        std::function<int(CTolvaneDspLocal&)> op;
        int result;
    };
    const auto none = [](CStatus&) {};
    // Every case is out of range by one at either end, or through a stored setting. Most are
    // refused with 0, but SetSampleRate refuses with -1.
    const Case cases[] = {
        {"class -1", none, [](auto& d) { return d.SetBandwidthIndex(-1); }, 0},
        {"class 7", none, [](auto& d) { return d.SetBandwidthIndex(7); }, 0},
        {"rate index 5", [](CStatus& s) { s.DdcSamplingRateIdx = 5; },
         [](auto& d) { return d.SetBandwidthIndex(2); }, 0},
        {"demodulator -1", none, [](auto& d) { return d.SetDemodulator(-1); }, 0},
        {"demodulator 9", none, [](auto& d) { return d.SetDemodulator(9); }, 0},
        {"mode shift 9", none, [](auto& d) { return d.SetModeShift(9); }, 0},
        {"zoom -1", none, [](auto& d) { return d.SetMainSpectrumZoom(-1); }, 0},
        {"zoom 9", none, [](auto& d) { return d.SetMainSpectrumZoom(9); }, 0},
        {"sample rate 5", none, [](auto& d) { return d.SetSampleRate(5); }, -1},
        {"sample rate -1", none, [](auto& d) { return d.SetSampleRate(-1); }, -1},
        {"delay step 6", none, [](auto& d) { return d.SetStreamDelayIndex(6); }, 0},
        {"stored delay step 6", [](CStatus& s) { s.StrDelayIdx = 6; },
         [](auto& d) { return d.SetStreamDelayEnable(1); }, 0},
        {"blanker 3", none, [](auto& d) { return d.SetNoiseBlanker(3, 1); }, 0},
        {"blanker -1", none, [](auto& d) { return d.SetNoiseBlanker(-1, 1); }, 0},
        {"spectrum source 2", none, [](auto& d) { return d.SetSpectrumSource(2); }, 0},
        {"attenuator 4", [](CStatus& s) { s.AttenuatorIdx = 4; },
         [](auto& d) { return d.UpdateSMeter(); }, 0},
        {"preselector band 11", [](CStatus& s) { s.Preselector = 1; s.PreselectorBand = 11; },
         [](auto& d) { return d.UpdateSMeter(); }, 0},
        {"stored demodulator 9", [](CStatus& s) { s.DemIdx = 9; },
         [](auto& d) { return d.UpdateLowPass(-0.1, 0.1); }, 0},
        {"stored class 7", [](CStatus& s) { s.DemIdx = 0; s.DemBwIdx[0] = 7; },
         [](auto& d) { return d.UpdateLowPass(-0.1, 0.1); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalRig rig(1, true);
        rig.dsp.SetBandwidthIndex(3);
        rig.input.AnnounceRate();
        // Overload is set so the test can show that a refused UpdateSMeter neither reads the flag
        // nor calls the meter.
        rig.input.overload = 1;
        c.arrange(rig.settings);
        const std::string before = State(rig);
        const double lowPass = rig.b().amLowPass->GetCutoff();
        rig.input.log.Clear();
        rig.window.sMeter.log.Clear();
        EXPECT_EQ(c.op(rig.dsp), c.result);
        EXPECT_EQ(State(rig), before);
        EXPECT_EQ(rig.b().amLowPass->GetCutoff(), lowPass);
        // A refused operation must not touch the input, not even to lock it.
        EXPECT_EQ(rig.input.log.Size(), 0u) << rig.input.log.Last();
        EXPECT_EQ(rig.window.sMeter.log.Size(), 0u);
        EXPECT_EQ(rig.input.overload, 1);
    }
}

// Before BuildChain the controller has no input or output. Every operation returns 0, the signal
// level reads the floor of -130, and ModeShift is left as constructed.
TEST(LocalOperations, NothingHappensBeforeTheChainIsBuilt) {
    CStatus settings;
    CTolvaneDspLocal dsp(&settings);
    EXPECT_EQ(dsp.GetInput(), nullptr);
    EXPECT_EQ(dsp.GetOutput(), nullptr);
    EXPECT_EQ(dsp.SetBandwidthIndex(2), 0);
    EXPECT_EQ(dsp.SetDemodulator(4), 0);
    EXPECT_EQ(dsp.SetPassband(-0.1, 0.1), 0);
    EXPECT_EQ(dsp.UpdateSMeter(), 0);
    EXPECT_EQ(dsp.SetFrequency(7000000), 0);
    EXPECT_EQ(dsp.StartInput(""), 0);
    EXPECT_EQ(dsp.SetSpectrumSource(1), 0);
    EXPECT_EQ(dsp.StartRecording("x.wav"), 0);
    EXPECT_EQ(dsp.GetSignalLevel(), -130.0);
    EXPECT_EQ(dsp.GetRecordedBytes(), 0u);
    EXPECT_EQ(settings.ModeShift, 0.0);
}

}  // namespace
