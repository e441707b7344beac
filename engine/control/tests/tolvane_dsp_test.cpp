/*
 * Tests of the DSP controller and the pieces around it. One group reads the virtual-table slot of
 * each operation from its pointer to member and checks that the controller's and the input's
 * operations keep their fixed order. The others drive a short chain (fake input, pass-through
 * output block, fake controller) through AttachOutput and SetFrequency, check which stage ends up
 * fed and under which lock, and test the null views, the output stage's base and the call log the
 * fakes write.
 */
#include "engine/control/tolvane_dsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "engine/control/tests/fake_dsp.h"
#include "engine/control/tolvane_out.h"
#include "engine/control/ui_views.h"
#include "engine/dsp/framework/dsp_dummy.h"
#include "engine/receiver/dsp_input.h"
#include "engine/receiver/tests/fake_dsp_input.h"

namespace {

// ---- Operation order ----

// The virtual-table index of a virtual member function, as the x86-64 ABI stores it in a
// pointer to member: 1 + the byte offset of its entry.
template <class F>
std::ptrdiff_t VtableIndex(F f) {
    // Mirrors the two-word layout of a pointer to member function, so the static_assert below
    // fails to compile where that layout differs.
    struct {
        std::uintptr_t ptr;
        std::ptrdiff_t adjust;
    } rep;
    static_assert(sizeof(f) == sizeof(rep));
    // Copying the bytes is the only portable way to read the pointer's fields; a cast between the
    // types is not allowed.
    std::memcpy(&rep, &f, sizeof rep);
    // For a virtual function the low bit is set, so a remainder other than 1 means the pointer
    // holds a function address and the returned index would be meaningless.
    EXPECT_EQ(rep.ptr % sizeof(void*), 1u) << "not a virtual function";
    // Example with 8-byte pointers: an entry at byte offset 16 is stored as 17, giving (17 - 1) /
    // 8 = index 2.
    return static_cast<std::ptrdiff_t>((rep.ptr - 1) / sizeof(void*));
}

// The controller's operations in their slot order, 1..88 (0 is the destructor).
TEST(TolvaneDspInterface, KeepsTheOperationsInSlotOrder) {
    using D = CTolvaneDsp;
    // Each entry pairs the operation's name, used only in failure messages, with its measured
    // table index; the vector order is the expected slot order.
    const std::vector<std::pair<const char*, std::ptrdiff_t>> slots = {
        {"AttachOutput", VtableIndex(&D::AttachOutput)},
        {"GetSignalLevel", VtableIndex(&D::GetSignalLevel)},
        {"GetInput", VtableIndex(&D::GetInput)},
        {"GetOutput", VtableIndex(&D::GetOutput)},
        {"StartInput", VtableIndex(&D::StartInput)},
        {"GetMainSpectrumPeriod", VtableIndex(&D::GetMainSpectrumPeriod)},
        {"GetSecSpectrumPeriod", VtableIndex(&D::GetSecSpectrumPeriod)},
        {"KeepAlive", VtableIndex(&D::KeepAlive)},
        {"GetNoiseFloor", VtableIndex(&D::GetNoiseFloor)},
        {"SetAgcThreshold", VtableIndex(&D::SetAgcThreshold)},
        {"SetMuteAbove", VtableIndex(&D::SetMuteAbove)},
        {"SetSquelch", VtableIndex(&D::SetSquelch)},
        {"SetAgcRiseTime", VtableIndex(&D::SetAgcRiseTime)},
        {"ResetAgc", VtableIndex(&D::ResetAgc)},
        {"SetAmPostAgc", VtableIndex(&D::SetAmPostAgc)},
        {"SetAgcDrakeMode", VtableIndex(&D::SetAgcDrakeMode)},
        {"SetAgcMode", VtableIndex(&D::SetAgcMode)},
        {"SetSmeterMode", VtableIndex(&D::SetSmeterMode)},
        {"SetNoiseBlanker", VtableIndex(&D::SetNoiseBlanker)},
        {"SetNoiseBlankerLevel", VtableIndex(&D::SetNoiseBlankerLevel)},
        {"SetSampleRate", VtableIndex(&D::SetSampleRate)},
        {"SetFrequencyOffset", VtableIndex(&D::SetFrequencyOffset)},
        {"GetFrequencyOffset", VtableIndex(&D::GetFrequencyOffset)},
        {"SetInputValue", VtableIndex(&D::SetInputValue)},
        {"SetTuneMode", VtableIndex(&D::SetTuneMode)},
        {"SetFrequency", VtableIndex(&D::SetFrequency)},
        {"SetInputShift", VtableIndex(&D::SetInputShift)},
        {"GetInputShift", VtableIndex(&D::GetInputShift)},
        {"ResetDemodulator", VtableIndex(&D::ResetDemodulator)},
        {"GetAfcFrequency", VtableIndex(&D::GetAfcFrequency)},
        {"SetFmDeemphasis", VtableIndex(&D::SetFmDeemphasis)},
        {"GetRecordedBytes", VtableIndex(&D::GetRecordedBytes)},
        {"GetRecordFolder", VtableIndex(&D::GetRecordFolder)},
        {"GetRecordFileName", VtableIndex(&D::GetRecordFileName)},
        {"SetRecordBits", VtableIndex(&D::SetRecordBits)},
        {"SetRecordFileTime", VtableIndex(&D::SetRecordFileTime)},
        {"GetRecordFileLimit", VtableIndex(&D::GetRecordFileLimit)},
        {"RefreshMainDisplay", VtableIndex(&D::RefreshMainDisplay)},
        {"RefreshSecDisplay", VtableIndex(&D::RefreshSecDisplay)},
        {"SetNotchFrequency", VtableIndex(&D::SetNotchFrequency)},
        {"SetNotchEnable", VtableIndex(&D::SetNotchEnable)},
        {"SetNotchWidth", VtableIndex(&D::SetNotchWidth)},
        {"SetCwPeak", VtableIndex(&D::SetCwPeak)},
        {"SetCwPeakGain", VtableIndex(&D::SetCwPeakGain)},
        {"SetAutoNotch", VtableIndex(&D::SetAutoNotch)},
        {"SetAutoNotchGain", VtableIndex(&D::SetAutoNotchGain)},
        {"SetDemodulator", VtableIndex(&D::SetDemodulator)},
        {"SetAfcEnable", VtableIndex(&D::SetAfcEnable)},
        {"SetPassband", VtableIndex(&D::SetPassband)},
        {"SetBandwidthIndex", VtableIndex(&D::SetBandwidthIndex)},
        {"SetOutputShift", VtableIndex(&D::SetOutputShift)},
        {"SetModeShift", VtableIndex(&D::SetModeShift)},
        {"UpdatePassband", VtableIndex(&D::UpdatePassband)},
        {"OnInputChanged", VtableIndex(&D::OnInputChanged)},
        {"SetSpectrumSource", VtableIndex(&D::SetSpectrumSource)},
        {"SetAmRejectEnable", VtableIndex(&D::SetAmRejectEnable)},
        {"SetAmRejectLevel", VtableIndex(&D::SetAmRejectLevel)},
        {"UpdateSMeter", VtableIndex(&D::UpdateSMeter)},
        {"GetSMeterValue", VtableIndex(&D::GetSMeterValue)},
        {"StopRecording", VtableIndex(&D::StopRecording)},
        {"StartRecording", VtableIndex(&D::StartRecording)},
        {"ClosePlayback", VtableIndex(&D::ClosePlayback)},
        {"OpenPlayback", VtableIndex(&D::OpenPlayback)},
        {"StopPlayback", VtableIndex(&D::StopPlayback)},
        {"StartPlayback", VtableIndex(&D::StartPlayback)},
        {"SetMainSpectrumCallback", VtableIndex(&D::SetMainSpectrumCallback)},
        {"SetSecSpectrumCallback", VtableIndex(&D::SetSecSpectrumCallback)},
        {"LockMainSpectrum", VtableIndex(&D::LockMainSpectrum)},
        {"UnlockMainSpectrum", VtableIndex(&D::UnlockMainSpectrum)},
        {"LockSecSpectrum", VtableIndex(&D::LockSecSpectrum)},
        {"UnlockSecSpectrum", VtableIndex(&D::UnlockSecSpectrum)},
        {"GetMainSpectrumRate", VtableIndex(&D::GetMainSpectrumRate)},
        {"GetSecSpectrumRate", VtableIndex(&D::GetSecSpectrumRate)},
        {"SetMainFFTSize", VtableIndex(&D::SetMainFFTSize)},
        {"SetMainSpectrumZoom", VtableIndex(&D::SetMainSpectrumZoom)},
        {"SetSecFFTSize", VtableIndex(&D::SetSecFFTSize)},
        {"SetMainSpectrumInterval", VtableIndex(&D::SetMainSpectrumInterval)},
        {"SetMainSpectrumRatio", VtableIndex(&D::SetMainSpectrumRatio)},
        {"SetSecSpectrumInterval", VtableIndex(&D::SetSecSpectrumInterval)},
        {"SetMainAveraging", VtableIndex(&D::SetMainAveraging)},
        {"SetSecAveraging", VtableIndex(&D::SetSecAveraging)},
        {"GetMainSpectrumInterval", VtableIndex(&D::GetMainSpectrumInterval)},
        {"GetSecSpectrumInterval", VtableIndex(&D::GetSecSpectrumInterval)},
        {"GetMainSpectrumRatio", VtableIndex(&D::GetMainSpectrumRatio)},
        {"GetSecSpectrumRatio", VtableIndex(&D::GetSecSpectrumRatio)},
        {"SetStreamDelayEnable", VtableIndex(&D::SetStreamDelayEnable)},
        {"SetStreamDelayIndex", VtableIndex(&D::SetStreamDelayIndex)},
        {"UpdateLowPass", VtableIndex(&D::UpdateLowPass)},
    };
    // 88 listed operations plus the destructor must equal kOperationCount (89), so adding an
    // operation without listing it fails here first.
    ASSERT_EQ(static_cast<int>(slots.size()) + 1, CTolvaneDsp::kOperationCount);
    // The virtual destructor takes the first two entries of the table.
    for (std::size_t i = 0; i < slots.size(); ++i) {
        // Slot n sits at index n + 1: AttachOutput, slot 1 and i = 0, must be at index 2, and
        // UpdateLowPass, slot 88 and i = 87, at index 89.
        EXPECT_EQ(slots[i].second, static_cast<std::ptrdiff_t>(i) + 2) << "slot " << i + 1
                                                                        << " " << slots[i].first;
    }
}

// The input's own operations, 10..45, follow each other after the block operations.
TEST(DspInputInterface, KeepsItsOperationsInSlotOrder) {
    using I = CDspInput;
    // The same name and index pairing for the input's own operations, listed in the order they
    // must keep.
    const std::vector<std::pair<const char*, std::ptrdiff_t>> slots = {
        {"Start", VtableIndex(&I::Start)},
        {"Stop", VtableIndex(&I::Stop)},
        {"IsRunning", VtableIndex(&I::IsRunning)},
        {"GetCenterFrequency", VtableIndex(&I::GetCenterFrequency)},
        {"GetSampleRate", VtableIndex(&I::GetSampleRate)},
        {"GetSpan", VtableIndex(&I::GetSpan)},
        {"ReadEeprom", VtableIndex(&I::ReadEeprom)},
        {"ConfigureFpga", VtableIndex(&I::ConfigureFpga)},
        {"ApplyFrequency", VtableIndex(&I::ApplyFrequency)},
        {"ClampFrequency", VtableIndex(&I::ClampFrequency)},
        {"IsFrequencyInRange", VtableIndex(&I::IsFrequencyInRange)},
        {"SetAdcFlags", VtableIndex(&I::SetAdcFlags)},
        {"SetAttenuator", VtableIndex(&I::SetAttenuator)},
        {"SetPreselector", VtableIndex(&I::SetPreselector)},
        {"GetOverload", VtableIndex(&I::GetOverload)},
        {"ResetOverload", VtableIndex(&I::ResetOverload)},
        {"SetInputValue", VtableIndex(&I::SetInputValue)},
        {"GetAdcClockKHz", VtableIndex(&I::GetAdcClockKHz)},
        {"GetAdcClockRatio", VtableIndex(&I::GetAdcClockRatio)},
        {"SetAdcClock", VtableIndex(&I::SetAdcClock)},
        {"ResetAdcClock", VtableIndex(&I::ResetAdcClock)},
        {"SetPlaybackLoop", VtableIndex(&I::SetPlaybackLoop)},
        {"SeekPlayback", VtableIndex(&I::SeekPlayback)},
        {"GetPlaybackLength", VtableIndex(&I::GetPlaybackLength)},
        {"GetPlaybackPosition", VtableIndex(&I::GetPlaybackPosition)},
        {"OpenPlayback", VtableIndex(&I::OpenPlayback)},
        {"ClosePlayback", VtableIndex(&I::ClosePlayback)},
        {"StartPlayback", VtableIndex(&I::StartPlayback)},
        {"StopPlayback", VtableIndex(&I::StopPlayback)},
        {"GetPlaybackFileName", VtableIndex(&I::GetPlaybackFileName)},
        {"GetPlaybackFileChanged", VtableIndex(&I::GetPlaybackFileChanged)},
        {"SetPlaybackFileChanged", VtableIndex(&I::SetPlaybackFileChanged)},
        {"SetRecorder", VtableIndex(&I::SetRecorder)},
        {"SetPlaybackPreBuffer", VtableIndex(&I::SetPlaybackPreBuffer)},
        {"Lock", VtableIndex(&I::Lock)},
        {"Unlock", VtableIndex(&I::Unlock)},
    };
    // 36 entries cover exactly slots 10 through 45.
    ASSERT_EQ(slots.size(), 36u);  // slots 10..45
    // Only the spacing is checked, each entry one past the first, not where the first lands; it
    // starts at 1 because entry 0 is the reference.
    for (std::size_t i = 1; i < slots.size(); ++i) {
        EXPECT_EQ(slots[i].second, slots[0].second + static_cast<std::ptrdiff_t>(i))
            << "slot " << i + 10 << " " << slots[i].first;
    }
}

// ---- AttachOutput ----

// A controller on a short chain: the fake input feeding a pass-through output block.
struct Chain {
    // Members are built in declaration order (input, output, dsp), so the controller receives the
    // addresses of two blocks that already exist.
    explicit Chain(CStatus* settings = nullptr) : dsp(settings, &input, &output) {
        // Links the fake input straight to the output block; the controller's AttachOutput later
        // decides what that block feeds.
        input.Connect(&output);
        input.AnnounceRate();
    }
    // Pushes `blocks` output blocks' worth of samples through the chain.
    void Push(int blocks) {
        // 512 samples per block, matching the block size given to both the input and the output,
        // so Push(3) sends 1536 samples and the stage counts 3 blocks.
        std::vector<Vsp64fc> samples(static_cast<std::size_t>(blocks) * 512, Vsp64fc{1.0, -1.0});
        input.Push(samples.data(), samples.size());
    }
    CFakeDspInput input{512};
    CDspDummy output{512};
    CFakeTolvaneDsp dsp;
};

// AttachOutput copies the main window from the stage and asks that window for the two displays and
// the S-meter.
TEST(TolvaneDspAttachOutput, TakesTheWindowsFromTheOutputStage) {
    CFakeMainWndView window;
    Chain chain;
    CFakeTolvaneOut out(&window);
    // The 1 is whatever the fake stage's AttachDsp returns, since AttachOutput hands back
    // out->AttachDsp(this).
    EXPECT_EQ(chain.dsp.AttachOutput(&out), 1);
    EXPECT_EQ(chain.dsp.GetMainWindow(), &window);
    EXPECT_EQ(chain.dsp.GetMainDisplay(), &window.mainDisplay);
    EXPECT_EQ(chain.dsp.GetSecDisplay(), &window.secDisplay);
    EXPECT_EQ(chain.dsp.GetSMeter(), &window.sMeter);

    // A stage without main window (the server, headless runs) clears all four.
    CFakeTolvaneOut headless(nullptr);
    // With a null main window each derived pointer is set to null as well, not left at the first
    // stage's values.
    chain.dsp.AttachOutput(&headless);
    EXPECT_EQ(chain.dsp.GetMainWindow(), nullptr);
    EXPECT_EQ(chain.dsp.GetMainDisplay(), nullptr);
    EXPECT_EQ(chain.dsp.GetSecDisplay(), nullptr);
    EXPECT_EQ(chain.dsp.GetSMeter(), nullptr);
}

// The stage must be told exactly once, and the chain must feed it under the input's lock.
TEST(TolvaneDspAttachOutput, FeedsTheStageUnderTheChainLockAndTellsIt) {
    Chain chain;
    CFakeTolvaneOut out;
    EXPECT_EQ(chain.dsp.AttachOutput(&out), 1);
    // The log holds exactly one entry, so AttachOutput calls AttachDsp once and nothing else on
    // the stage.
    EXPECT_EQ(out.log.Calls(), std::vector<std::string>{CallText("AttachDsp", &chain.dsp)});
    EXPECT_EQ(out.GetDsp(), &chain.dsp);
    EXPECT_EQ(out.consumer.GetConsumerLock(), chain.input.GetLock());

    chain.Push(3);
    EXPECT_EQ(out.consumer.blocks, 3);

    // Attaching again (the main window does so at every switch) keeps one connection.
    chain.dsp.AttachOutput(&out);
    chain.Push(2);
    // 3 + 2 = 5: a doubled connection would have counted the last two blocks twice.
    EXPECT_EQ(out.consumer.blocks, 5);
}

// The stage names the controller attached before, and AttachOutput uses that to cut the old chain.
TEST(TolvaneDspAttachOutput, SwitchingControllersLeavesExactlyOneChainFeedingTheStage) {
    Chain local;
    Chain remote;
    CFakeTolvaneOut out;
    local.dsp.AttachOutput(&out);
    // The remote controller finds the local one in out->GetDsp() and calls its DisconnectOutput
    // before connecting its own output.
    remote.dsp.AttachOutput(&out);
    EXPECT_EQ(local.output.GetDownstream(), nullptr);
    EXPECT_EQ(out.consumer.GetConsumerLock(), remote.input.GetLock());

    local.Push(2);
    // The local chain's pushes reach nothing, so the count stays 0.
    EXPECT_EQ(out.consumer.blocks, 0);
    remote.Push(2);
    EXPECT_EQ(out.consumer.blocks, 2);

    // Switching back cuts the remote chain the same way.
    local.dsp.AttachOutput(&out);
    EXPECT_EQ(remote.output.GetDownstream(), nullptr);
    EXPECT_EQ(out.consumer.GetConsumerLock(), local.input.GetLock());
    remote.Push(1);
    local.Push(1);
    // 2 from before plus 1 from the local chain; the remote block pushed just before adds nothing.
    EXPECT_EQ(out.consumer.blocks, 3);
}

// A stage with no consumer must still be told about the controller, while the output block is left
// feeding nothing.
TEST(TolvaneDspAttachOutput, AStageWithoutConsumerLeavesTheOutputUnconnected) {
    Chain chain;
    CFakeTolvaneOut audio;
    chain.dsp.AttachOutput(&audio);
    // The second argument builds a stage whose GetConsumer returns null.
    CFakeTolvaneOut silent(nullptr, /*hasConsumer=*/false);
    EXPECT_EQ(chain.dsp.AttachOutput(&silent), 1);
    // The Disconnect runs before the consumer check, so the audio stage's earlier connection is
    // gone too.
    EXPECT_EQ(chain.output.GetDownstream(), nullptr);
    EXPECT_EQ(silent.GetDsp(), &chain.dsp);
    chain.Push(1);  // dropped at the output, nothing written anywhere
    EXPECT_EQ(audio.consumer.blocks, 0);
}

// ---- SetFrequency ----

TEST(TolvaneDspSetFrequency, ClampsThroughTheInput) {
    Chain chain;
    // Each pair is the requested hertz and the centre the fake input stores: in range kept, above
    // its limit clamped to 40 MHz, negative clamped to 0.
    const std::pair<int, int> cases[] = {{7100000, 7100000}, {45000000, 40000000}, {-5, 0}};
    for (const auto& [hz, stored] : cases) {
        EXPECT_EQ(chain.dsp.SetFrequency(hz), 1);
        // The controller forwards the raw value; any clamping is left to the input's
        // ClampFrequency.
        EXPECT_EQ(chain.input.log.Last(), CallText("ClampFrequency", hz));
        EXPECT_EQ(chain.input.centerFreqHz, stored) << hz;
    }
}

// A controller built without a chain has no input, so SetFrequency returns 0 before touching
// anything.
TEST(TolvaneDspSetFrequency, WithoutInputDoesNothing) {
    CFakeTolvaneDsp dsp;
    EXPECT_EQ(dsp.SetFrequency(7100000), 0);
}

// ---- Null views and the output stage's base ----

TEST(NullViews, LetTheEngineRunWithoutAUserInterface) {
    // The recording notifier collects every message the null window passes on.
    CRecordingNotifier notifier;
    CNullMainWndView window(notifier);
    ASSERT_NE(window.GetMainDisplay(), nullptr);
    ASSERT_NE(window.GetSecDisplay(), nullptr);
    ASSERT_NE(window.GetSMeter(), nullptr);
    // The first argument is the title; only the text is checked below.
    window.GetNotifier().Notify("Open Error", "Can't open file");
    ASSERT_EQ(notifier.Messages().size(), 1u);
    EXPECT_EQ(notifier.Messages()[0].text, "Can't open file");

    // The callbacks are safe to hand to a spectrum queue.
    const double spectrum[4] = {-100.0, -90.0, -80.0, -70.0};
    // The callbacks are called directly with a display as the user value; the test passes as long
    // as they return.
    window.GetMainDisplay()->GetSpectrumCallback()(spectrum, 4, 125.0, window.GetMainDisplay());
    window.GetSecDisplay()->GetSpectrumCallback()(spectrum, 4, 62.5, window.GetSecDisplay());

    // Built without a notifier, this window has to drop the message without failing.
    CNullMainWndView silent;
    silent.GetNotifier().Notify("Open Error", "dropped");
}

TEST(NullViews, SMeterKeepsTheLevelInWholeTenths) {
    CNullSMeterView meter;
    // A meter that has never been set reads -200.
    EXPECT_DOUBLE_EQ(meter.GetLevel(), -200.0);
    struct Case {
        double level;
        double kept;
    };
    // Cases run in order and share one meter, so the NaN case expects the 12.3 left by the case
    // before it.
    const Case cases[] = {
        {-73.0, -73.0},
        {-73.25, -73.2},  // truncated toward zero
        {12.39, 12.3},
        {std::numeric_limits<double>::quiet_NaN(), 12.3},  // not a number: last reading kept
        {1e300, 2.0e8},
        {-std::numeric_limits<double>::infinity(), -2.0e8},
    };
    for (const auto& c : cases) {
        // Each level goes to SetLevel with both leading arguments 0.
        meter.SetLevel(0, 0, c.level);
        // Kept levels are whole tenths scaled by 0.1, not exact in binary, hence the tolerance:
        // -73.25 becomes -732 tenths, read back as -73.2.
        EXPECT_NEAR(meter.GetLevel(), c.kept, 1e-9) << c.level;
    }
}

// The window is passed both as main window and as user data, and both come back from the getters.
TEST(TolvaneOutBase, TakesTheDisplaysFromItsMainWindow) {
    CFakeMainWndView window;
    CTolvaneOut out(&window, &window);
    EXPECT_EQ(out.GetMainDisplay(), &window.mainDisplay);
    EXPECT_EQ(out.GetSecDisplay(), &window.secDisplay);
    EXPECT_EQ(out.GetUserData(), &window);
    // A plain base stage has no consumer and no controller until AttachDsp.
    EXPECT_EQ(out.GetConsumer(), nullptr);
    EXPECT_EQ(out.GetDsp(), nullptr);

    // Without a main window neither display is looked up.
    CTolvaneOut headless(nullptr, nullptr);
    EXPECT_EQ(headless.GetMainDisplay(), nullptr);
    EXPECT_EQ(headless.GetSecDisplay(), nullptr);
}

// Fakes compare calls as text, so the text must tell values apart.
TEST(CallLog, WritesCallsSoThatEqualTextMeansEqualValues) {
    CCallLog log;
    log.Add("SetPassband", -0.05, 0.05);
    // Paths are written in double quotes.
    log.Add("StartRecording", std::filesystem::path("/tmp/rec.wav"));
    log.Add("KeepAlive");
    // 3000000000 is above the 32-bit signed maximum and must print unchanged.
    log.Add("SetRecordFileTime", std::int64_t{3000000000});
    EXPECT_EQ(log.Calls(), (std::vector<std::string>{"SetPassband(-0.05, 0.05)",
                                                     "StartRecording(\"/tmp/rec.wav\")",
                                                     "KeepAlive()",
                                                     "SetRecordFileTime(3000000000)"}));
    // Doubles one step apart must give different text, or two different notch positions would
    // compare equal.
    EXPECT_NE(CallText("SetNotchFrequency", 0.1), CallText("SetNotchFrequency", std::nextafter(0.1, 1.0)));
    EXPECT_EQ(log.Count("SetPassband"), 1);
    // Count matches whole names: "Set" counts no entries even though two names start with it.
    EXPECT_EQ(log.Count("Set"), 0);
}

}  // namespace
