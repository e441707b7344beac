// Demodulator, filter, AGC, volume and noise controls of the main window against the
// controller fake and a recording output stage.
#include "ui/main/tests/tuning_fixture.h"

#include <string>

#include "ui/main/audio_stage.h"
#include "ui/main/tests/person_clicks.h"

namespace ui::mainwnd::testing {
namespace {

// Keeps the last volume and mute values in fields for direct reading and logs every other call, so
// tests see both final levels and the order of one-shot actions.
class RecordingAudio : public AudioStage {
public:
    double mainDb = 0.0, cableDb = 0.0;
    bool mainMuted = false;
    CCallLog log;
    void SetMainVolume(double db) override { mainDb = db; }
    void SetCableVolume(double db) override { cableDb = db; }
    void SetMainMuted(bool muted) override { mainMuted = muted; }
    void RestartFadeIn() override { log.Add("RestartFadeIn"); }
    void SetNoiseReduction(bool on) override { log.Add("SetNoiseReduction", on ? 1 : 0); }
    void SetNoiseReductionLevel(double level) override { log.Add("SetNoiseReductionLevel", level); }
    void ResetNoiseReducer() override { log.Add("ResetNoiseReducer"); }
    void StopSound() override { log.Add("StopSound"); }
    void SetPlaybackClock(bool on) override { log.Add("SetPlaybackClock", on ? 1 : 0); }
    void SetAdaptiveResampling(bool on) override { log.Add("SetAdaptiveResampling", on ? 1 : 0); }
    // Reports no cable, yet the cable volume is still set and checked in the volume test.
    bool HasCable() const override { return false; }
};

// Demodulator indices as the mode buttons and SetDemodulator use them; CW at 2 matches
// SetDemodulator(2).
constexpr int kAm = 0, kCw = 2, kUsb = 4, kLsb = 5, kFm = 6, kDrm = 7;

struct DemodTest : TuningTest {
    RecordingAudio audio;
    void SetUp() override {
        TuningTest::SetUp();
        w->SetAudioStage(&audio);
        w->SetReceiverPresent(true);
        // Per-group bandwidth and AGC indices; USB and LSB share group 3, CW is group 1.
        s.DemBwIdx = {2, 5, 5, 4, 2, 2, 2};
        s.DemAgcIdx = {2, 1, 1, 1, 0, 2, 2};
        // Filter tables built so each entry names its place: bandwidth 1000 x (group + 1) + 100 x
        // index and centre 10 x group + index, so group 3 at index 4 gives UpdatePassband(34,
        // 4400) and group 1 at index 5 gives (15, 2500).
        for (int g = 0; g < CStatus::kDemodulatorGroups; ++g)
            for (int i = 0; i < CStatus::kBandwidthIndices; ++i) {
                s.FltBw[g][i] = 1000 * (g + 1) + 100 * i;
                s.FltFc[g][i] = 10 * g + i;
            }
        s.VolVal = -100;
        s.AFCEnable = 0;
        s.AGCDrakeMode = 1;
        s.NBEnable = 0;
        s.CwReverse = 0;
        s.DemIdx = kUsb;
        // Audio is on and USB selected before Clear, so the tests start from an unmuted USB state
        // with empty logs.
        w->SetAudioOn(1);
        w->SetDemodMode(kUsb);
        Clear();
    }
    // Index of the first checked button in a run of count ids starting at first, or -1 when none
    // is checked.
    int CheckedIn(int first, int count) {
        for (int k = 0; k < count; ++k)
            if (w->Check(first + k)->GetCheck()) return k;
        return -1;
    }
};

TEST_F(DemodTest, ModeGroupsKeepTheirOwnBandwidthPassbandAgcAndWheelStep) {
    w->OnModeButton(kLsb);  // same group as USB
    // Bandwidth buttons start at 219; index 4 comes from DemBwIdx[3].
    EXPECT_EQ(CheckedIn(219, 7), 4);
    EXPECT_EQ(LastDspCall("UpdatePassband"), "UpdatePassband(34, 4400)");
    // AGC buttons start at 240; index 1 comes from DemAgcIdx[3].
    EXPECT_EQ(CheckedIn(240, 4), 1);
    EXPECT_EQ(w->Check(345)->GetCheck(), true);
    EXPECT_EQ(w->Label("WheelStep")->Text(), "100 Hz");

    w->OnModeButton(kCw);  // group 1: bandwidth 5, AGC 1, wheel step 10 Hz
    EXPECT_EQ(CheckedIn(219, 7), 5);
    EXPECT_EQ(LastDspCall("UpdatePassband"), "UpdatePassband(15, 2500)");
    EXPECT_EQ(LastDspCall("SetAgcMode"), "SetAgcMode(1)");
    EXPECT_EQ(LastDspCall("SetDemodulator"), "SetDemodulator(2)");
    EXPECT_EQ(w->Label("WheelStep")->Text(), "10 Hz");
    EXPECT_EQ(s.DemIdx, kCw);
    // Changing group stops the sound at least once.
    EXPECT_GE(audio.log.Count("StopSound"), 1);
}

TEST_F(DemodTest, SecondPressReversesCwButNotAm) {
    w->OnModeButton(kCw);
    // Clearing isolates the calls of the second press on the same mode.
    Clear();
    w->OnModeButton(kCw);
    EXPECT_EQ(w->Check(342)->Caption(), "/CW");
    EXPECT_EQ(s.CwReverse, 1);
    // A repeat CW press only shifts the mode and relabels the button; the third press restores
    // "CW".
    EXPECT_EQ(dsp->log.Calls(), std::vector<std::string>{"SetModeShift(2)"});
    w->OnModeButton(kCw);
    EXPECT_EQ(w->Check(342)->Caption(), "CW");

    w->OnModeButton(kAm);
    Clear();
    w->OnModeButton(kAm);
    // A repeat AM press makes no controller call at all.
    EXPECT_EQ(dsp->log.Size(), 0u);
}

TEST_F(DemodTest, DrmDisablesItsControlsMutesOnlyTheMainVolumeAndRestoresTheUsersMute) {
    w->SetAudioOn(0);  // the user mutes
    w->OnModeButton(kDrm);
    // DRM disables these buttons while leaving 242 usable, turns noise reduction off and forces
    // the Drake AGC mode to 0.
    for (int id : {240, 241, 304, 310, 232, 320}) EXPECT_FALSE(w->Check(id)->IsEnabledButton()) << id;
    EXPECT_TRUE(w->Check(242)->IsEnabledButton());
    EXPECT_EQ(s.NREnable, 0);
    EXPECT_TRUE(audio.mainMuted);
    EXPECT_EQ(LastDspCall("SetAgcDrakeMode"), "SetAgcDrakeMode(0)");
    w->OnModeButton(kUsb);
    EXPECT_TRUE(audio.mainMuted);  // the user's mute survives DRM
    w->SetAudioOn(1);
    w->OnModeButton(kDrm);
    EXPECT_TRUE(audio.mainMuted);
    w->OnModeButton(kAm);
    // Leaving DRM with audio on unmutes and restores the stored Drake mode of 1.
    EXPECT_FALSE(audio.mainMuted);
    EXPECT_TRUE(w->Check(241)->IsEnabledButton());
    EXPECT_EQ(LastDspCall("SetAgcDrakeMode"), "SetAgcDrakeMode(1)");
}

TEST_F(DemodTest, AgcOffRaisesTheVolumeAndTheCableFollowsOnlyThen) {
    struct Case {
        int agc, volVal;
        double main, cable;
    };
    // AGC 3 puts 40 dB on both main and cable regardless of VolVal; the other AGC gives -10 dB on
    // main and leaves the cable at 0.
    for (const Case c : {Case{3, -100, 40.0, 40.0}, Case{1, -100, -10.0, 0.0}, Case{1, -105, -10.0, 0.0},
                         Case{3, -105, 40.0, 40.0}}) {
        s.VolVal = c.volVal;
        w->SetAgcMode(c.agc);
        EXPECT_EQ(audio.mainDb, c.main) << c.agc << " " << c.volVal;
        EXPECT_EQ(audio.cableDb, c.cable) << c.agc << " " << c.volVal;
    }
    s.DemAgcIdx[3] = 3;
    // With the group's AGC set to 3, an explicit volume is applied to main and cable alike.
    w->ApplyVolume(-55);
    EXPECT_DOUBLE_EQ(audio.mainDb, 44.5);
    EXPECT_DOUBLE_EQ(audio.cableDb, 44.5);
    // The Volume slider's re-apply runs the same rule with the slider's value.
    s.DemAgcIdx[3] = 1;
    w->ApplyVolumeSlider();
    EXPECT_DOUBLE_EQ(audio.mainDb, w->Slider("Volume")->GetValue() * 0.1);
    EXPECT_EQ(s.VolVal, static_cast<int>(w->Slider("Volume")->GetValue()));
}

TEST_F(DemodTest, NoiseBlankerTypeRunsOnlyTheChosenBlankerWhileOn) {
    // Every blanker is told on each change and only the chosen one may get the enable flag; with
    // NBEnable 0 all three get 0.
    w->SetNoiseBlankerType(1);
    EXPECT_EQ(dsp->log.Calls(),
              (std::vector<std::string>{"SetNoiseBlanker(0, 0)", "SetNoiseBlanker(1, 0)", "SetNoiseBlanker(2, 0)"}));
    // Type buttons start at 301, so type 1 checks 302.
    EXPECT_TRUE(w->Check(302)->GetCheck());
    s.NBEnable = 1;
    Clear();
    w->SetNoiseBlankerType(2);
    EXPECT_EQ(dsp->log.Calls(),
              (std::vector<std::string>{"SetNoiseBlanker(0, 0)", "SetNoiseBlanker(1, 0)", "SetNoiseBlanker(2, 1)"}));
}

TEST_F(DemodTest, AfcLeavesCentreModeAndLocksTheCenterButton) {
    w->OnModeButton(kFm);
    // Centre mode is set first so the test can see AFC leave it.
    w->SetCenterMode(1);
    w->SetAfc(1);
    EXPECT_EQ(s.TuneMode, 0);
    // The centre button stays disabled while AFC is on and is enabled again when AFC goes off.
    EXPECT_FALSE(w->Check(190)->IsEnabledButton());
    EXPECT_EQ(LastDspCall("SetAfcEnable"), "SetAfcEnable(1)");
    w->SetAfc(0);
    EXPECT_TRUE(w->Check(190)->IsEnabledButton());
}

TEST_F(DemodTest, AutoNotchShowsItsSliderInPlaceAndAppliesItsValue) {
    auto* d = w->AutoNotchDialog();
    ASSERT_NE(d, nullptr);
    // The position before showing proves the slider appears in place.
    const auto before = d->WindowRect();
    w->SetAutoNotch(1);
    EXPECT_TRUE(d->IsVisible());
    EXPECT_EQ(d->WindowRect().left, before.left);
    // Turning the notch on applies the gain exactly once.
    EXPECT_EQ(dsp->log.Count("SetAutoNotchGain"), 1);
    EXPECT_EQ(LastDspCall("SetAutoNotch"), "SetAutoNotch(1)");
    w->SetAutoNotch(0);
    EXPECT_FALSE(d->IsVisible());
    EXPECT_EQ(LastDspCall("SetAutoNotch"), "SetAutoNotch(0)");
}

// Clicks on the window's S-meter (client 304 wide) set the squelch below S9 and the upper
// mute above it, at (max - min) x (x - 10) / (304 - 24) + min dBm, told to the controller in
// whole dBm; a click beyond the scale's 0 dBm (x above 290) sets nothing.
TEST_F(DemodTest, SMeterClicksSetTheSquelchAndTheUpperMuteInTheController) {
    QWidget* meter = w->SMeter().Widget();
    ClickAsAPerson(meter, QPoint(76, 40));  // -99.36 dBm
    EXPECT_EQ(LastDspCall("SetSquelch"), "SetSquelch(1, -99)");
    ClickAsAPerson(meter, QPoint(200, 40));  // -41.79 dBm
    EXPECT_EQ(LastDspCall("SetMuteAbove"), "SetMuteAbove(1, -41)");
    // Cleared so the counts below see only the click past the scale.
    Clear();
    ClickAsAPerson(meter, QPoint(293, 40));  // 1.39 dBm
    EXPECT_EQ(dsp->log.Count("SetSquelch") + dsp->log.Count("SetMuteAbove"), 0);
}

}  // namespace
}  // namespace ui::mainwnd::testing
