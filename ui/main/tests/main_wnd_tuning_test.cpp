// Tuning operations of the main window against the controller and input fakes.
#include <climits>
#include <cmath>
#include <string>

#include "ui/main/tests/tuning_fixture.h"
#include "ui/main/tuning_tables.h"

namespace ui::mainwnd::testing {
namespace {

// The fixture's starting centre frequency: the tests at 141 and 172 expect s.CenterFreq to be here
// without setting it.
constexpr int kCentre = 7100000;

// One row of the offset-step table. tuneMode is 0 for offset mode and 1 for centre mode, fileMode
// goes into s.Recording, and inRange is what the input fake answers. The tuned frequency is centre
// minus offset, so stepping down raises the offset.
struct StepCase {
    const char* what;
    int demIdx;
    int wheelIdx;  // of the demodulator's group
    bool fileMode;
    int tuneMode;
    int startOffset;
    int inRange;
    int direction;  // -1 offset step down (270), +1 up (271)
    int wantCentre;
    int wantOffset;
};
// 125 kS/s on the main display shows about +-50 kHz around the centre.
const StepCase kStepCases[] = {
    {"offset mode, down moves the offset", 4, 8, false, 0, 0, 1, -1, kCentre, 25000},
    {"offset mode, up moves the offset", 4, 8, false, 0, 0, 1, +1, kCentre, -25000},
    {"offset mode, off the display moves the centre", 4, 8, false, 0, 40000, 1, -1, kCentre - 25000,
     40000},
    {"centre mode moves the centre", 4, 8, false, 1, 0, 1, -1, kCentre - 25000, 0},
    {"centre mode up", 4, 8, false, 1, 0, 1, +1, kCentre + 25000, 0},
    {"file mode moves the offset even in centre mode", 4, 8, true, 1, 0, 1, -1, kCentre, 25000},
    {"offset mode, refused does nothing", 4, 8, false, 0, 0, 0, -1, kCentre, 0},
    {"file mode, refused does nothing", 4, 8, true, 0, 1000, 0, +1, kCentre, 1000},
    {"CW uses its own step", 2, 1, false, 0, 0, 1, -1, kCentre, 10},
    {"CW in centre mode", 2, 1, false, 1, 0, 1, +1, kCentre + 10, 0},
};

// With demodulator 4 at wheel index 8 a step is 25 kHz. The third row starts at offset 40000, and
// stepping down would need 65000, which is off the display (44). So the centre drops to 7075000
// and the offset stays at 40000.
TEST_F(TuningTest, OffsetStepMovesOffsetOrCentreByModeAndVisibility) {
    // These two checks pin down the visible span that the table rows depend on. If the sample rate
    // or the display width changes, they fail before the table does.
    ASSERT_TRUE(w->MainDisplay().IsFrequencyVisible(40000));
    ASSERT_FALSE(w->MainDisplay().IsFrequencyVisible(65000));
    for (const auto& c : kStepCases) {
        s.CenterFreq = kCentre;
        s.FreqOffset = c.startOffset;
        s.DemIdx = c.demIdx;
        // The wheel step is kept per demodulator group, so the index has to go into the group's
        // slot, not the demodulator's.
        s.DemWhStepIdx[static_cast<std::size_t>(ModeGroupOf(c.demIdx))] = c.wheelIdx;
        s.Recording = c.fileMode ? 1 : 0;
        s.TuneMode = c.tuneMode;
        input.inRange = c.inRange;
        // The DSP call counts below are per case, so the logs are reset here, after the state is
        // set and before the step.
        Clear();
        w->StepOffset(c.direction);
        EXPECT_EQ(s.CenterFreq, c.wantCentre) << c.what;
        EXPECT_EQ(s.FreqOffset, c.wantOffset) << c.what;
        const bool centreMoved = c.wantCentre != kCentre;
        // The readout is checked only when something moved, and it must show centre minus offset.
        // In the first row that is 7100000 - 25000 = 7075000.
        if (centreMoved || c.wantOffset != c.startOffset) {
            EXPECT_EQ(w->FreqReadout().Frequency(), c.wantCentre - c.wantOffset) << c.what;
        }
        // A centre move sends exactly one SetFrequency. An offset-only move, or a refused step,
        // sends none.
        EXPECT_EQ(dsp->log.Count("SetFrequency"), centreMoved ? 1 : 0) << c.what;
        if (c.wantOffset != c.startOffset) {
            EXPECT_EQ(LastDspCall("SetFrequencyOffset"),
                      "SetFrequencyOffset(" + std::to_string(c.wantOffset) + ")")
                << c.what;
        }
    }
}

// A settings file may hold any centre and offset. A step from near either end of the int range
// does not wrap to the other end: the sum is taken in 64 bits, so the input clamps it to the
// receiver's range on the side it passed; the tuned frequency stops at the end of the range.
TEST_F(TuningTest, StepsNearTheEndsOfTheIntRangeClampInsteadOfWrapping) {
    // Both starts are one step from an int end. With CFStepIdx 11 (1 MHz), INT_MAX - 1 + 1000000
    // would wrap, but it clamps to the 40 MHz top. INT_MIN + 1 - 1000000 clamps to 0.
    const struct {
        int centre;
        int direction;
        int wantCentre;
    } cases[] = {{INT_MAX - 1, +1, 40000000}, {INT_MIN + 1, -1, 0}};
    s.CFStepIdx = 11;
    s.TuneMode = 1;
    for (const auto& c : cases) {
        s.CenterFreq = c.centre;
        w->StepCenter(c.direction);
        EXPECT_EQ(s.CenterFreq, c.wantCentre) << c.centre;
        s.CenterFreq = c.centre;
        // Digit 7 is 10^7 Hz. A positive turn lowers a digit (see 117), so the delta's sign is
        // flipped to move in c.direction.
        w->StepFrequencyDigit(7, -c.direction * 120);  // centre mode: the centre moves 10 MHz
        EXPECT_EQ(s.CenterFreq, c.wantCentre) << c.centre;
    }
    // GetTunedFrequency is centre minus offset. 40000000 - INT_MIN is above INT_MAX and saturates,
    // while 0 - INT_MAX = -INT_MAX fits exactly.
    s.CenterFreq = 40000000;
    s.FreqOffset = INT_MIN;
    EXPECT_EQ(w->GetTunedFrequency(), INT_MAX);
    s.CenterFreq = 0;
    s.FreqOffset = INT_MAX;
    EXPECT_EQ(w->GetTunedFrequency(), -INT_MAX);
}

TEST_F(TuningTest, WheelTurnsStepTheTunedFrequencyDownOrUp) {
    // The test expects a 1000 Hz step, so slot 3 must belong to the fixture's demodulator. Index 3
    // of the wheel table is 1 kHz.
    s.DemWhStepIdx[3] = 3;  // 1 kHz
    for (int reverse : {0, 1}) {
        s.MouseWheelReverse = reverse;
        const int before = Tuned();
        w->WheelTune(120, 0);  // forward: down, reversed: up
        EXPECT_EQ(Tuned() - before, reverse ? 1000 : -1000);
        // The opposite notch must come back to the exact start, in both wheel directions.
        w->WheelTune(-120, 0);
        EXPECT_EQ(Tuned(), before);
    }
}

TEST_F(TuningTest, DigitTuningStepsEachDigitAndMovesTheCentreOffTheDisplay) {
    for (int reverse : {0, 1}) {
        for (int digit = 0; digit <= 7; ++digit) {
            // Starting at 14.2 MHz keeps even the 10 MHz digit inside 0..40 MHz: 4.2 or 24.2 MHz.
            // So no clamp hides a wrong step.
            s.CenterFreq = 2 * kCentre;
            s.FreqOffset = 0;
            s.MouseWheelReverse = reverse;
            // Rounding guards against pow returning just under a power of ten, which a plain cast
            // would cut down by one.
            const int power = static_cast<int>(std::lround(std::pow(10.0, digit)));
            w->StepFrequencyDigit(digit, 120);
            // A forward turn lowers the digit; reversed, it raises it.
            EXPECT_EQ(Tuned(), 2 * kCentre + (reverse ? power : -power)) << digit << " " << reverse;
            // Steps of 100 kHz and more leave the +-50 kHz display: the centre moves.
            EXPECT_EQ(s.FreqOffset != 0, digit < 5) << digit << " " << reverse;
        }
    }
}

// Icons 260 and 261 are the centre arrows. They are enabled only when live (not Playing) and in
// range.
TEST_F(TuningTest, CentreArrowsAreDisabledInFileModeAndOutOfRange) {
    struct Case {
        int playing, inRange;
        bool enabled;
    };
    for (const Case c : {Case{0, 1, true}, Case{1, 1, false}, Case{0, 0, false}}) {
        s.Playing = c.playing;
        input.inRange = c.inRange;
        w->UpdateTuneArrows();
        EXPECT_EQ(w->Icon(260)->IsEnabledButton(), c.enabled);
        EXPECT_EQ(w->Icon(261)->IsEnabledButton(), c.enabled);
    }
    // Back in the live, in-range state, one arrow step at index 11 moves the centre by 1 MHz.
    s.Playing = 0;
    input.inRange = 1;
    s.CFStepIdx = 11;
    w->StepCenter(+1);
    EXPECT_EQ(s.CenterFreq, kCentre + 1000000);
}

// Every hertz from 1 to 40 MHz, written as kHz and scaled by 1000, must come back exact. Most
// thousandths are not exact in binary, so a truncating conversion would lose a hertz on some of
// them.
TEST(TuningTables, KhzToHzRoundsToTheNearestHertzOverTheWholeRange) {
    int wrong = 0;
    for (int hz = 1; hz <= 40000000; ++hz)
        if (ScaleToWholeHz(hz / 1000.0, 1000.0) != hz) ++wrong;
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(ScaleToWholeHz(8.11, 1e6), 8110000);
    // A NaN input, or a result beyond int (3e9), gives a result that tests false.
    EXPECT_FALSE(ScaleToWholeHz(NAN, 1000.0));
    EXPECT_FALSE(ScaleToWholeHz(3e9, 1.0));
}

TEST_F(TuningTest, TuneToArrivesExactlyAndCentresALiveReceiver) {
    // A non-zero starting offset shows that TuneTo clears it and puts the whole frequency into the
    // centre.
    s.FreqOffset = 3000;
    for (int hz : {1, 4096003, 8110000, 8109999, 17000001, 39999999, 40000000}) {
        ASSERT_TRUE(w->TuneTo(hz / 1000.0));
        EXPECT_EQ(s.CenterFreq, hz);
        EXPECT_EQ(s.FreqOffset, 0);
        EXPECT_EQ(w->FreqReadout().Frequency(), hz);
    }
    // Steps of 99991 Hz sample about 400 frequencies across the range without lining up with round
    // kHz values.
    for (int hz = 1; hz <= 40000000; hz += 99991) {
        w->TuneTo(hz / 1000.0);
        ASSERT_EQ(w->GetTunedFrequency(), hz);
    }
}

TEST_F(TuningTest, TuneToRefusesWhatTheInputRefusesAndMovesOnlyTheOffsetInFileMode) {
    input.inRange = 0;
    EXPECT_FALSE(w->TuneTo(7000.0));
    EXPECT_FALSE(w->TuneTo(NAN));
    EXPECT_EQ(s.CenterFreq, kCentre);
    EXPECT_EQ(dsp->log.Count("SetFrequency"), 0);
    input.inRange = 1;
    // The input's span is 125 kHz around kCentre, so 7090 kHz lies inside it. With a playback
    // open, only the offset moves, to 10000.
    input.centerFrequencyHz = kCentre;
    input.spanLowHz = kCentre - 62500;
    input.spanHighHz = kCentre + 62500;
    s.PlaybackOpen = 1;
    EXPECT_TRUE(w->TuneTo(7090.0));
    EXPECT_EQ(Tuned(), 7090000);
    EXPECT_FALSE(w->IsRetuning());
}

// With the centre at 7100.4 kHz, the carrier is taken as 7100 kHz. The 80 MHz clock scales by
// 7100/7100.4 to about 79995.49 kHz, and the centre snaps to 7100000. Icon 191 is Cal and 192 is
// CalClr.
TEST_F(TuningTest, CalTakesTheCentredCarrierAsWholeKhzAndCalClrRestoresTheClock) {
    s.TuneMode = 1;
    s.CenterFreq = 7100400;
    w->OnCal();
    EXPECT_DOUBLE_EQ(input.adcClockKHz, 80000.0 * 7100.0 / 7100.4);
    EXPECT_EQ(s.AdcSamplingRate, std::llround(80000000.0 * 7100.0 / 7100.4));
    EXPECT_EQ(s.CenterFreq, 7100000);
    EXPECT_FALSE(w->Icon(191)->IsEnabledButton());
    EXPECT_TRUE(w->Icon(192)->IsEnabledButton());
    w->OnCalClr();
    EXPECT_EQ(input.adcClockKHz, 80000.0);
    EXPECT_EQ(s.AdcSamplingRate, 80000000);
    EXPECT_TRUE(w->Icon(191)->IsEnabledButton());
    EXPECT_FALSE(w->Icon(192)->IsEnabledButton());
}

// A clock off nominal (80000123 Hz) enables CalClr and disables Cal. In source 2, an
// unauthenticated session, offset mode or an active converter disables Cal even at nominal.
TEST_F(TuningTest, CalButtonsFollowSourceModeConverterSessionAndClock) {
    struct Case {
        int source, tuneMode, converter, unauthenticated;
        bool nominal, cal, clr;
    };
    const Case cases[] = {
        {0, 1, 0, 0, true, true, false},  {0, 1, 0, 0, false, false, true},
        {0, 0, 0, 0, true, false, false}, {0, 1, 1, 0, true, false, false},
        {1, 1, 0, 1, false, false, true}, {2, 1, 0, 0, true, true, false},
        {2, 1, 0, 0, false, false, true}, {2, 1, 0, 1, true, false, false},
        {2, 0, 0, 0, true, false, false}, {2, 1, 1, 0, true, false, false},
    };
    for (const auto& c : cases) {
        s.InputSource = c.source;
        s.TuneMode = c.tuneMode;
        s.ExtDCOffsetIdx = c.converter;
        s.ConverterOffset = c.converter != 0 ? 100000000 : 0;
        s.Unauthenticated.store(c.unauthenticated);
        // Rate and clock are set together so that both say the same nominal or off-nominal clock.
        s.AdcSamplingRate = c.nominal ? 80000000 : 80000123;
        input.adcClockKHz = c.nominal ? 80000.0 : 80000.123;
        w->UpdateCalButtons();
        EXPECT_EQ(w->Icon(191)->IsEnabledButton(), c.cal)
            << c.source << c.tuneMode << c.converter << c.unauthenticated;
        EXPECT_EQ(w->Icon(192)->IsEnabledButton(), c.clr)
            << c.source << c.tuneMode << c.converter << c.unauthenticated;
    }
}

TEST_F(TuningTest, DownConverterKeepsTheReceiversFrequencyWhileTheDisplayMoves) {
    // The upper limit is raised above the 107.1 MHz that the first converter shows.
    input.maxHz = 1000000000;
    s.ExtDCOffset = {100000000, -100000000, 0, 0};
    // Gains are stored in thousandths of a dB: -12500 becomes a ConverterGain of -12.5.
    s.ExtDCGain = {-12500, 3000, 0, 0};
    w->SelectDownConverter(1);  // LO below the signal: displayed = receiver + L
    EXPECT_EQ(s.CenterFreq, kCentre + 100000000);
    EXPECT_DOUBLE_EQ(s.ConverterGain, -12.5);
    EXPECT_EQ(w->SMeter().ConverterScale(), 1);
    w->SelectDownConverter(2);  // LO above the signal: displayed = -receiver - L, inverted
    // With L = -100000000, -receiver - L = -7100000 + 100000000 = 92900000.
    EXPECT_EQ(s.CenterFreq, 100000000 - kCentre);
    EXPECT_EQ(s.ConverterOffset, -100000000);
    w->SelectDownConverter(0);
    EXPECT_EQ(s.CenterFreq, kCentre);
    EXPECT_EQ(s.ConverterOffset, 0);
    EXPECT_EQ(s.ConverterGain, 0.0);
    EXPECT_EQ(w->SMeter().ConverterScale(), 0);
}

// The CF step table runs from index 0 to 11 and the wheel table from 0 to 8. The arrow at each end
// is disabled.
TEST_F(TuningTest, StepLabelsAndArrowsAtTheTableEnds) {
    struct Case {
        int index;
        const char* text;
        bool down, up;
    };
    for (const Case c : {Case{0, "1.0 kHz", false, true}, Case{8, "200.0 kHz", true, true},
                         Case{11, "1.0 MHz", true, false}}) {
        w->ShowCfStep(c.index);
        EXPECT_EQ(w->Label("CFStep")->Text(), c.text);
        EXPECT_EQ(w->Icon(186)->IsEnabledButton(), c.down);
        EXPECT_EQ(w->Icon(187)->IsEnabledButton(), c.up);
    }
    for (const Case c : {Case{0, "1 Hz", false, true}, Case{7, "12.5 kHz", true, true},
                         Case{8, "25.0 kHz", true, false}}) {
        w->ShowWheelStep(c.index);
        EXPECT_EQ(w->Label("WheelStep")->Text(), c.text);
        EXPECT_EQ(w->Icon(188)->IsEnabledButton(), c.down);
        EXPECT_EQ(w->Icon(189)->IsEnabledButton(), c.up);
    }
    // Stepping past either end leaves the index unchanged.
    s.CFStepIdx = 11;
    w->StepCfIndex(+1);
    EXPECT_EQ(s.CFStepIdx, 11);
    s.DemWhStepIdx[3] = 0;
    w->StepWheelIndex(-1);
    EXPECT_EQ(s.DemWhStepIdx[3], 0);
}

// The 5000 Hz offset goes into the centre, so the DSP is told an offset of 0 along with the one
// tune-mode change.
TEST_F(TuningTest, CentreModeFoldsTheOffsetIntoTheCentre) {
    s.FreqOffset = 5000;
    w->SetCenterMode(1);
    EXPECT_EQ(s.TuneMode, 1);
    EXPECT_TRUE(w->Check(190)->GetCheck());
    EXPECT_EQ(dsp->log.Count("SetTuneMode"), 1);
    EXPECT_EQ(LastDspCall("SetFrequencyOffset"), "SetFrequencyOffset(0)");
}

TEST_F(TuningTest, FrontEndFlagsAndTheKeptCopy) {
    w->SetPreampAndDither(1, 0);
    // Preamp on with dither off gives -7.5; preamp off with dither on gives -4.0 (290).
    EXPECT_EQ(s.SmeterCalOffset, -7.5);
    EXPECT_EQ(input.log.Last(), "SetAdcFlags(1, 0)");
    s.FileMode = 1;
    Clear();
    // In file mode the S-meter offset still changes, but no flags reach the input.
    w->SetPreampAndDither(0, 1);
    EXPECT_EQ(s.SmeterCalOffset, -4.0);
    EXPECT_EQ(input.log.Count("SetAdcFlags"), 0);
    s.FileMode = 0;

    // Attenuator index 2 checks 152 and clears 150.
    w->SetAttenuator(2);
    EXPECT_TRUE(w->Check(152)->GetCheck());
    EXPECT_FALSE(w->Check(150)->GetCheck());
    EXPECT_EQ(input.log.Last(), "SetAttenuator(2)");

    s.Preselector = 1;
    // The saved copy holds preamp 0, dither 1 (from 289), attenuator 2 and preselector 1. The
    // changes after it are undone by RestoreFrontEnd.
    w->SaveFrontEnd();
    s.AdcPreamp = 1;
    s.AdcDither = 0;
    s.Preselector = 0;
    s.AttenuatorIdx = 3;
    w->RestoreFrontEnd();
    EXPECT_EQ(s.AdcPreamp, 0);
    EXPECT_EQ(s.AdcDither, 1);
    EXPECT_EQ(s.Preselector, 1);
    EXPECT_EQ(s.AttenuatorIdx, 2);

    // Without a receiver, check 210 is disabled.
    w->SetReceiverPresent(false);
    w->RefreshInputControls();
    EXPECT_FALSE(w->Check(210)->IsEnabledButton());
    Clear();
    // When the receiver returns, the kept settings are sent again: the ADC flags once, with the
    // preselector last.
    w->SetReceiverPresent(true);
    w->RefreshInputControls();
    EXPECT_EQ(input.log.Count("SetAdcFlags"), 1);
    EXPECT_EQ(input.log.Last(), "SetPreselector(1)");
}

}  // namespace
}  // namespace ui::mainwnd::testing
