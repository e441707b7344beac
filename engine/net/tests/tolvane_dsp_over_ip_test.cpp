// The remote controller without a session: every operation's command text and local change,
// the interpolator switches, and the spectrum lines it decodes into the displays' buffers.
#include "engine/net/tolvane_dsp_over_ip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/control/controller_tables.h"
#include "engine/control/status.h"
#include "engine/control/tests/fake_dsp.h"
#include "engine/net/acq_board_over_ip.h"
#include "engine/net/cmd_for_acq_board.h"
#include "engine/net/cmd_for_tolvane_dsp.h"
#include "engine/net/data_over_ip.h"
#include "engine/net/tests/net_input_rig.h"
#include "engine/net/tests/wavelet_records.h"

namespace {

using Texts = std::vector<std::string>;

// Keeps the texts the command table sends.
class RecordingIpLink : public ICmdLink {
public:
    // Texts are kept in the order they were sent.
    Texts texts;
    int SendCommand(std::string_view text) override {
        texts.emplace_back(text);
        // Reports every send as done with 1.
        return 1;
    }
};

// A controller on an input that never connects, its commands recorded, its windows fakes.
struct Bench {
    CStatus status;
    netrig::RecordingWindow window;
    RecordingIpLink link;
    // The board and the controller's commands both go through this table, so every text either of
    // them sends ends up in link.texts.
    CCmdTable table{&link};
    CCmdForAcqBoard board{&table, nullptr};
    CCmdForTolvaneDsp commands{&table, nullptr};
    // The output stage outlives the controller, which detaches its chain on the way out.
    CFakeMainWndView mainWindow;
    CFakeTolvaneOut out{&mainWindow};
    // Declared before dsp, so it is built before BuildChain receives it and destroyed after the
    // controller.
    CAcqBoardOverIp input;
    CTolvaneDspOverIp dsp{&status};

    // Several table rows rest on these values: GetFrequencyOffset reads 1000, SetModeShift's text
    // carries the 700 of CWPitch, SetStreamDelayEnable sends index 3 first, and
    // GetMainSpectrumRate reads 500.
    Bench() {
        status.DemIdx = 0;
        status.DemBwIdx.fill(0);
        status.CWPitch = 700;
        status.RTTYPitch = 2000;
        status.StrDelayIdx = 3;
        status.FMDeEmphTau = 50;
        status.CenterFreq = 7000000;
        status.FreqOffset = 1000;
        status.CurrentRateKsps = 500.0;
        status.ConverterOffset = 0;
        // The input gets its window and status before BuildChain hands it to the controller.
        input.Init(&window, &status);
        input.SetCommandObject(&board);
        dsp.SetCommandObject(&commands);
        dsp.BuildChain(&input);
        dsp.AttachOutput(&out);
    }
};

// The name tags failures. The call returns a double so that ints, bools and pointer checks fit one
// column. The texts are the commands expected, in order.
struct OpRow {
    const char* name;
    std::function<double(CTolvaneDspOverIp&)> call;
    Texts texts;
    double result;
};

// There is one row per controller operation, and a neutral row expects no text at all. Commands
// take the form 1$code$args= with $ between the arguments, and doubles are written with six
// decimals, as 0.25 becomes 0.250000. The destructor and AttachOutput rows call nothing: Bench
// already attaches the output and destroys the controller only after the check.
std::vector<OpRow> Operations() {
    using D = CTolvaneDspOverIp;
    auto neutral = [](const char* name, std::function<double(D&)> call, double result) {
        return OpRow{name, std::move(call), {}, result};
    };
    return {
        neutral(
            "destructor", [](D&) { return 1.0; }, 1.0),
        neutral(
            "AttachOutput", [](D&) { return 1.0; }, 1.0),
        neutral(
            "GetSignalLevel", [](D& d) { return d.GetSignalLevel(); }, -130.0),
        neutral(
            "GetInput", [](D& d) { return d.GetInput() != nullptr; }, 1.0),
        neutral(
            "GetOutput", [](D& d) { return d.GetOutput() != nullptr; }, 1.0),
        neutral(
            "StartInput", [](D& d) { return d.StartInput("not an address"); }, 0.0),
        neutral(
            "GetMainSpectrumPeriod", [](D& d) { return d.GetMainSpectrumPeriod(); }, 0.008192),
        neutral(
            "GetSecSpectrumPeriod", [](D& d) { return d.GetSecSpectrumPeriod(); }, 0.049),
        {"KeepAlive", [](D& d) { return d.KeepAlive(); }, {"1$34$="}, 1},
        neutral(
            "GetNoiseFloor", [](D& d) { return d.GetNoiseFloor(); }, -70.0),
        {"SetAgcThreshold", [](D& d) { return d.SetAgcThreshold(0.25); }, {"1$13$0.250000="}, 1},
        {"SetMuteAbove", [](D& d) { return d.SetMuteAbove(1, -40); }, {"1$14$1$-40="}, 1},
        {"SetSquelch", [](D& d) { return d.SetSquelch(1, -110); }, {"1$15$1$-110="}, 1},
        {"SetAgcRiseTime", [](D& d) { return d.SetAgcRiseTime(20); }, {"1$16$20="}, 1},
        {"ResetAgc", [](D& d) { return d.ResetAgc(); }, {"1$17$="}, 1},
        {"SetAmPostAgc", [](D& d) { return d.SetAmPostAgc(1); }, {"1$18$1="}, 1},
        {"SetAgcDrakeMode", [](D& d) { return d.SetAgcDrakeMode(1); }, {"1$19$1="}, 1},
        {"SetAgcMode", [](D& d) { return d.SetAgcMode(2); }, {"1$38$2="}, 1},
        {"SetSmeterMode", [](D& d) { return d.SetSmeterMode(1); }, {"1$39$1="}, 1},
        {"SetNoiseBlanker", [](D& d) { return d.SetNoiseBlanker(2, 1); }, {"1$20$2$1="}, 1},
        {"SetNoiseBlankerLevel", [](D& d) { return d.SetNoiseBlankerLevel(30); }, {"1$21$30="}, 1},
        {"SetSampleRate", [](D& d) { return d.SetSampleRate(3); }, {"1$37$3="}, 0},
        {"SetFrequencyOffset", [](D& d) { return d.SetFrequencyOffset(-250); }, {"1$22$-250="}, 1},
        neutral(
            "GetFrequencyOffset", [](D& d) { return d.GetFrequencyOffset(); }, 1000.0),
        {"SetInputValue", [](D& d) { return d.SetInputValue(5); }, {"1$23$5="}, 1},
        {"SetTuneMode", [](D& d) { return d.SetTuneMode(0); }, {"1$24$0="}, 1},
        {"SetFrequency", [](D& d) { return d.SetFrequency(7100000); }, {"1$25$7100000="}, 1},
        neutral(
            "SetInputShift", [](D& d) { return d.SetInputShift(100); }, 1.0),
        neutral(
            "GetInputShift", [](D& d) { return d.GetInputShift(); }, 0.0),
        {"ResetDemodulator", [](D& d) { return d.ResetDemodulator(); }, {"1$26$="}, 1},
        neutral(
            "GetAfcFrequency", [](D& d) { return d.GetAfcFrequency(); }, 0.0),
        {"SetFmDeemphasis", [](D& d) { return d.SetFmDeemphasis(75); }, {"1$42$75="}, 1},
        neutral(
            "GetRecordedBytes", [](D& d) { return double(d.GetRecordedBytes()); }, 0.0),
        neutral(
            "GetRecordFolder", [](D& d) { return d.GetRecordFolder().empty(); }, 1.0),
        neutral(
            "GetRecordFileName", [](D& d) { return d.GetRecordFileName().empty(); }, 1.0),
        neutral(
            "SetRecordBits", [](D& d) { return d.SetRecordBits(16); }, 0.0),
        neutral(
            "SetRecordFileTime", [](D& d) { return d.SetRecordFileTime(60); }, 0.0),
        neutral(
            "GetRecordFileLimit", [](D& d) { return double(d.GetRecordFileLimit()); }, 0.0),
        neutral(
            "RefreshMainDisplay", [](D& d) { return d.RefreshMainDisplay(); }, 1.0),
        neutral(
            "RefreshSecDisplay", [](D& d) { return d.RefreshSecDisplay(); }, 1.0),
        {"SetNotchFrequency",
         [](D& d) { return d.SetNotchFrequency(0.125); },
         {"1$2$1=", "1$3$0.125000="},
         1},
        {"SetNotchEnable", [](D& d) { return d.SetNotchEnable(1); }, {"1$2$1="}, 1},
        {"SetNotchWidth", [](D& d) { return d.SetNotchWidth(0.01); }, {"1$4$0.010000="}, 1},
        {"SetCwPeak", [](D& d) { return d.SetCwPeak(1); }, {"1$9$1="}, 1},
        {"SetCwPeakGain", [](D& d) { return d.SetCwPeakGain(-3.5); }, {"1$11$-3.500000="}, 1},
        {"SetAutoNotch", [](D& d) { return d.SetAutoNotch(1); }, {"1$8$1="}, 1},
        {"SetAutoNotchGain", [](D& d) { return d.SetAutoNotchGain(-4); }, {"1$10$-4.000000="}, 1},
        {"SetDemodulator", [](D& d) { return d.SetDemodulator(4); }, {"1$0$4="}, 1},
        {"SetAfcEnable", [](D& d) { return d.SetAfcEnable(1); }, {"1$7$1="}, 1},
        {"SetPassband",
         [](D& d) { return d.SetPassband(-0.05, 0.05); },
         {"1$35$-0.050000$0.050000="},
         1},
        {"SetBandwidthIndex", [](D& d) { return d.SetBandwidthIndex(3); }, {"1$1$3="}, 1},
        neutral(
            "SetOutputShift", [](D& d) { return d.SetOutputShift(100, 1); }, 1.0),
        {"SetModeShift", [](D& d) { return d.SetModeShift(2); }, {"1$36$700$1="}, 1},
        neutral(
            "UpdatePassband", [](D& d) { return d.UpdatePassband(0, 6250); }, 1.0),
        neutral(
            "OnInputChanged", [](D& d) { return d.OnInputChanged(); }, 1.0),
        {"SetSpectrumSource", [](D& d) { return d.SetSpectrumSource(1); }, {"1$12$1="}, 1},
        {"SetAmRejectEnable", [](D& d) { return d.SetAmRejectEnable(1); }, {"1$6$1="}, 1},
        {"SetAmRejectLevel", [](D& d) { return d.SetAmRejectLevel(0.1); }, {"1$5$0.100000="}, 1},
        neutral(
            "UpdateSMeter", [](D& d) { return d.UpdateSMeter(); }, 1.0),
        neutral(
            "GetSMeterValue", [](D& d) { return d.GetSMeterValue(); }, -200.0),
        neutral(
            "StopRecording", [](D& d) { return d.StopRecording(); }, 1.0),
        neutral(
            "StartRecording", [](D& d) { return d.StartRecording("x"); }, 0.0),
        neutral(
            "ClosePlayback", [](D& d) { return d.ClosePlayback(); }, 1.0),
        neutral(
            "OpenPlayback", [](D& d) { return d.OpenPlayback("x"); }, 0.0),
        neutral(
            "StopPlayback", [](D& d) { return d.StopPlayback(); }, 1.0),
        neutral(
            "StartPlayback", [](D& d) { return d.StartPlayback(); }, 0.0),
        neutral(
            "SetMainSpectrumCallback",
            [](D& d) { return d.SetMainSpectrumCallback(nullptr, nullptr); }, 1.0),
        neutral(
            "SetSecSpectrumCallback",
            [](D& d) { return d.SetSecSpectrumCallback(nullptr, nullptr); }, 1.0),
        neutral(
            "LockMainSpectrum",
            [](D& d) { return d.LockMainSpectrum() + d.UnlockMainSpectrum() - 1; }, 1.0),
        neutral(
            "UnlockMainSpectrum",
            [](D& d) {
                // The lock is taken first so that Unlock has something to release.
                d.LockMainSpectrum();
                return d.UnlockMainSpectrum();
            },
            1.0),
        neutral(
            "LockSecSpectrum", [](D& d) { return d.LockSecSpectrum() + d.UnlockSecSpectrum() - 1; },
            1.0),
        neutral(
            "UnlockSecSpectrum",
            [](D& d) {
                d.LockSecSpectrum();
                return d.UnlockSecSpectrum();
            },
            1.0),
        neutral(
            "GetMainSpectrumRate", [](D& d) { return d.GetMainSpectrumRate(); }, 500.0),
        neutral(
            "GetSecSpectrumRate", [](D& d) { return d.GetSecSpectrumRate(); }, 62.5),
        {"SetMainFFTSize",
         [](D& d) { return d.SetMainFFTSize(1024, 2, 820); },
         {"1$27$1024$2$822="},
         1},
        {"SetMainSpectrumZoom", [](D& d) { return d.SetMainSpectrumZoom(3); }, {"1$43$3="}, 8},
        {"SetSecFFTSize", [](D& d) { return d.SetSecFFTSize(256, 2); }, {"1$30$256$2="}, 1},
        {"SetMainSpectrumInterval",
         [](D& d) { return d.SetMainSpectrumInterval(0.25); },
         {"1$28$250="},
         1},
        {"SetMainSpectrumRatio",
         [](D& d) { return d.SetMainSpectrumRatio(0.5); },
         {"1$29$0.500000="},
         1},
        {"SetSecSpectrumInterval",
         [](D& d) { return d.SetSecSpectrumInterval(0.1); },
         {"1$31$100="},
         1},
        {"SetMainAveraging", [](D& d) { return d.SetMainAveraging(40); }, {"1$32$40="}, 1},
        {"SetSecAveraging", [](D& d) { return d.SetSecAveraging(50); }, {"1$33$50="}, 1},
        neutral(
            "GetMainSpectrumInterval", [](D& d) { return d.GetMainSpectrumInterval(); }, 1.0),
        neutral(
            "GetSecSpectrumInterval", [](D& d) { return d.GetSecSpectrumInterval(); }, 1.0),
        neutral(
            "GetMainSpectrumRatio", [](D& d) { return d.GetMainSpectrumRatio(); }, 1.0),
        neutral(
            "GetSecSpectrumRatio", [](D& d) { return d.GetSecSpectrumRatio(); }, 1.0),
        {"SetStreamDelayEnable",
         [](D& d) { return d.SetStreamDelayEnable(1); },
         {"1$41$3=", "1$40$1="},
         1},
        {"SetStreamDelayIndex", [](D& d) { return d.SetStreamDelayIndex(4); }, {"1$41$4="}, 1},
        neutral(
            "UpdateLowPass", [](D& d) { return d.UpdateLowPass(-0.1, 0.1); }, 1.0),
    };
}

TEST(CTolvaneDspOverIp, EveryOperationSendsItsCommandOrNone) {
    const auto rows = Operations();
    // The table must match the operation count, so an operation added to CTolvaneDsp fails here
    // until it gets a row.
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(CTolvaneDsp::kOperationCount));
    for (const OpRow& row : rows) {
        // A fresh Bench for each row keeps one operation's state out of the next.
        Bench b;
        // Drops whatever Bench's setup sent, so only the row's own call is compared.
        b.link.texts.clear();
        EXPECT_DOUBLE_EQ(row.call(b.dsp), row.result) << row.name;
        EXPECT_EQ(b.link.texts, row.texts) << row.name;
    }
}

// A server sends no samples to record or play: a recording or a playback asked of its
// controller is refused, and the window is told why, never a start that does nothing.
TEST(CTolvaneDspOverIp, RefusesRecordingAndPlaybackAndSaysWhy) {
    // Each start must return 0, send nothing, and put exactly one message captioned Recording on
    // the window that contains the reason fragment.
    const struct {
        const char* name;
        std::function<int(CTolvaneDspOverIp&)> start;
        const char* reason;
    } cases[] = {
        {"StartRecording", [](CTolvaneDspOverIp& d) { return d.StartRecording("/tmp/take.wav"); },
         "a recording holds the receiver's own samples"},
        {"OpenPlayback", [](CTolvaneDspOverIp& d) { return d.OpenPlayback("/tmp/take_000.wav"); },
         "plays in the Wav source"},
    };
    for (const auto& c : cases) {
        Bench b;
        EXPECT_EQ(c.start(b.dsp), 0) << c.name;
        EXPECT_TRUE(b.link.texts.empty()) << c.name;
        const auto told = b.mainWindow.notifier.Messages();
        ASSERT_EQ(told.size(), 1u) << c.name;
        EXPECT_EQ(told[0].caption, "Recording") << c.name;
        EXPECT_NE(told[0].text.find(c.reason), std::string::npos) << told[0].text;
    }
}

TEST(CTolvaneDspOverIp, KeepsTheLocalStateItsOperationsOwn) {
    Bench b;
    // The notch is asked on before every position while the flag stays off.
    b.dsp.SetNotchFrequency(0.1);
    b.dsp.SetNotchFrequency(0.2);
    EXPECT_EQ(b.link.texts, (Texts{"1$2$1=", "1$3$0.100000=", "1$2$1=", "1$3$0.200000="}));
    EXPECT_EQ(b.status.ManualNotchOn, 0);
    b.dsp.SetNotchEnable(1);
    EXPECT_EQ(b.status.ManualNotchOn, 1);
    b.link.texts.clear();
    b.dsp.SetNotchFrequency(0.3);
    // Once ManualNotchOn is 1, only the position is sent.
    EXPECT_EQ(b.link.texts, (Texts{"1$3$0.300000="}));

    // The offset is folded into the centre whatever the tuning mode.
    for (int mode : {0, 1}) {
        b.status.CenterFreq = 7000000;
        b.status.FreqOffset = 1500;
        b.dsp.SetTuneMode(mode);
        // 7000000 minus the 1500 offset gives 6998500, and the offset drops to 0.
        EXPECT_EQ(b.status.CenterFreq, 6998500) << mode;
        EXPECT_EQ(b.status.FreqOffset, 0) << mode;
    }
    // A mode that is no switch, edges the IF does not take and intervals that are no duration
    // are refused whole: nothing is folded, stored or sent.
    b.status.FreqOffset = 1500;
    const auto widths = b.status.FltBw;
    const auto centres = b.status.FltFc;
    b.link.texts.clear();
    // Mode 10 returns 0 and leaves the 1500 offset unfolded.
    EXPECT_EQ(b.dsp.SetTuneMode(10), 0);
    EXPECT_EQ(b.status.FreqOffset, 1500);
    // A high edge below the low edge is refused, and so is a low edge of -0.6.
    EXPECT_EQ(b.dsp.SetPassband(0.1, 0.05), 0);
    EXPECT_EQ(b.dsp.SetPassband(-0.6, 0.1), 0);
    EXPECT_EQ(b.dsp.SetMainSpectrumInterval(std::nan("")), 0);
    EXPECT_EQ(b.dsp.SetSecSpectrumInterval(-0.5), 0);
    // The whole width and centre tables are compared, so no entry of any class or index may
    // change.
    EXPECT_EQ(b.status.FltBw, widths);
    EXPECT_EQ(b.status.FltFc, centres);
    EXPECT_TRUE(b.link.texts.empty());
    b.dsp.SetTuneMode(0);

    b.dsp.SetFrequencyOffset(-300);
    EXPECT_EQ(b.status.FreqOffset, -300);
    EXPECT_EQ(b.dsp.GetFrequencyOffset(), -300.0);
    b.dsp.SetFrequency(50000000);
    EXPECT_EQ(b.status.CenterFreq, 40000000) << "the input clamps; the server gets the value asked";

    b.dsp.SetStreamDelayEnable(0);
    EXPECT_EQ(b.status.StrDelayEn, 0);
    // Index 6 is refused and the stored index stays at Bench's 3.
    EXPECT_EQ(b.dsp.SetStreamDelayIndex(6), 0);
    EXPECT_EQ(b.status.StrDelayIdx, 3);

    b.dsp.SetDemodulator(5);
    EXPECT_EQ(b.status.ModeShift, -1500.0);
    // Demodulator 9 is refused with 0.
    EXPECT_EQ(b.dsp.SetDemodulator(9), 0);
}

struct PassbandCase {
    int mode;
    int bandwidthIndex;
    double low, high;
    int centreHz, widthHz;
};

TEST(CTolvaneDspOverIp, SetPassbandStoresCentreAndWidthOfTheClass) {
    // Hz are the edges times the class rate, cut to whole numbers: 7812.5 × 0.3 = 2343.75 gives a
    // width of 2343, and the midpoint 0.2 × 7812.5 = 1562.5 gives a centre of 1562. At 62500, 0.1
    // × 62500 = 6250; at 976.5625, 0.2 gives 195.3125, so 195.
    const PassbandCase kCases[] = {
        {0, 0, -0.05, 0.05, 0, 6250},     // 62500 S/s
        {4, 3, 0.05, 0.35, 1562, 2343},   // 7812.5 S/s
        {5, 3, 0.05, 0.35, -1562, 2343},  // LSB: the centre mirrored
        {2, 6, -0.1, 0.1, 0, 195},        // 976.5625 S/s
    };
    for (const auto& c : kCases) {
        Bench b;
        b.status.DemIdx = c.mode;
        // Widths and centres are stored per demodulator group, so the index is set in the group
        // that DemodulatorGroup gives.
        const int g = controllertables::DemodulatorGroup(c.mode);
        b.status.DemBwIdx[g] = c.bandwidthIndex;
        b.dsp.SetPassband(c.low, c.high);
        EXPECT_EQ(b.status.FltFc[g][c.bandwidthIndex], c.centreHz)
            << c.mode << " " << c.bandwidthIndex;
        EXPECT_EQ(b.status.FltBw[g][c.bandwidthIndex], c.widthHz)
            << c.mode << " " << c.bandwidthIndex;
        // Each accepted passband redraws the filter marks once.
        EXPECT_EQ(b.mainWindow.mainDisplay.log.Count("UpdateFilterMarks"), 1);
    }
}

TEST(CTolvaneDspOverIp, UpdatePassbandGivesTheDisplayEdgesMirroredForLsb) {
    Bench b;
    b.status.DemIdx = 5;
    b.status.DemBwIdx[3] = 0;
    // With DemIdx 5, both positive Hz edges come back as negative fractions, lower first.
    b.dsp.UpdatePassband(1500, 2500);
    EXPECT_EQ(b.mainWindow.secDisplay.log.Last(), CallText("SetPassband", -0.044, -0.004));
}

// The passband display shows the server's AM rejection, on and off, as it shows the local one.
TEST(CTolvaneDspOverIp, TheAmRejectionShownFollowsTheServers) {
    Bench b;
    for (const int on : {1, 0}) {
        b.dsp.SetAmRejectEnable(on);
        EXPECT_EQ(b.mainWindow.secDisplay.log.Last(), CallText("SetAmRejection", on));
    }
}

TEST(CTolvaneDspOverIp, SizeOperationsRefillTheBuffersAndZoomIsNeverZero) {
    Bench b;
    // The main buffer is refilled with 1024 values of -500, and 998 asked gives a zoom decoder of
    // 1000, as 820 gives 822.
    b.dsp.SetMainFFTSize(1024, 1, 998);
    EXPECT_EQ(b.dsp.GetMainBuffer(), std::vector<double>(1024, -500.0));
    EXPECT_EQ(b.dsp.GetZoomDecoderCount(), 1000);
    b.dsp.SetSecFFTSize(256, 1);
    EXPECT_EQ(b.dsp.GetSecBuffer(), std::vector<double>(256, -130.0));

    // Zoom -1 is refused and the factor stays 1.
    EXPECT_EQ(b.dsp.SetMainSpectrumZoom(-1), 0);
    EXPECT_EQ(b.dsp.GetZoomFactor(), 1);
    // The return is 2 raised to the zoom, so 4 here, and the main rate is 500 / 4 = 125.
    EXPECT_EQ(b.dsp.SetMainSpectrumZoom(2), 4);
    EXPECT_DOUBLE_EQ(b.dsp.GetMainSpectrumRate(), 125.0);

    // A legacy server zooms by the FFT size it is sent, and hears nothing of the zoom.
    b.status.legacyServer.store(1);
    b.link.texts.clear();
    // Zoom 1 doubles the FFT size sent, 1024 to 2048, and the last field goes out as 0 in place of
    // the count.
    EXPECT_EQ(b.dsp.SetMainSpectrumZoom(1), 2);
    b.dsp.SetMainFFTSize(1024, 2, 820);
    EXPECT_EQ(b.link.texts, (Texts{"1$27$2048$2$0="}));
}

struct SwitchCase {
    int serverMode;
    int bandwidthIndex;
    int switchA, switchB;
};

TEST(CTolvaneDspOverIp, InterpolatorSwitchesFollowServerModeAndBandwidth) {
    const SwitchCase kCases[] = {
        {0, 0, 0, 0}, {0, 2, 0, 0}, {0, 3, 1, 0}, {0, 6, 1, 0},
        {1, 0, 1, 0}, {1, 6, 1, 0}, {2, 0, 1, 1}, {2, 6, 1, 1},
    };
    for (const auto& c : kCases) {
        Bench b;
        b.status.ServerMode.store(c.serverMode);
        b.dsp.SetBandwidthIndex(c.bandwidthIndex);
        EXPECT_EQ(b.dsp.GetSwitchA(), c.switchA) << c.serverMode << " " << c.bandwidthIndex;
        EXPECT_EQ(b.dsp.GetSwitchB(), c.switchB) << c.serverMode << " " << c.bandwidthIndex;
    }
    Bench b;
    // Index 7 is refused, no text is sent, and the switches keep what BuildChain set.
    EXPECT_EQ(b.dsp.SetBandwidthIndex(7), 0);
    EXPECT_EQ(b.dsp.GetSwitchA(), 1) << "BuildChain selects position 1 on both";
    EXPECT_TRUE(b.link.texts.empty());
}

// ---- Spectrum lines ----

struct Line {
    std::vector<double> values;
    std::vector<uint8_t> record;
};

// A line of `points` values coded as the server codes it, and what the client decodes.
Line CodedLine(int points) {
    std::vector<double> line(static_cast<std::size_t>(points));
    for (int k = 0; k < points; ++k)
        line[k] = -110.0 + 30.0 * std::exp(-0.01 * (k - points / 3) * (k - points / 3));
    // The server gain encodes and the client gain decodes, and the expected values are the
    // client's decode rather than the input line, so the buffer can be compared exactly.
    CQmWaveletCodec server(points);
    server.ResetGain(CQmWaveletCodec::kServerGain);
    int length = 0;
    const uint8_t* r = server.Encode(line.data(), length);
    Line out;
    out.record.assign(r, r + length);
    CQmWaveletCodec client(points);
    client.ResetGain(CQmWaveletCodec::kClientGain);
    const double* v = client.Decode(out.record.data(), length);
    out.values.assign(v, v + points);
    return out;
}

struct Captured {
    int calls = 0;
    std::vector<double> buffer;
    double rate = 0.0;
};

// Spectrum callback with user pointing at a Captured. Only the last buffer and rate are kept,
// while calls counts every delivery.
void Capture(const double* spectrum, int32_t n, double rate, void* user) {
    auto* c = static_cast<Captured*>(user);
    ++c->calls;
    c->buffer.assign(spectrum, spectrum + n);
    c->rate = rate;
}

struct SpectrumBench : Bench {
    Captured main, sec;
    CDataFFTOverIp mainPacket{SpectrumPacketHeader::kKindMain, CDataFFTOverIp::kMainCapacity};
    CDataFFTOverIp secPacket{SpectrumPacketHeader::kKindSecondary,
                             CDataFFTOverIp::kSecondaryCapacity};
    SpectrumBench() {
        dsp.SetMainSpectrumCallback(&Capture, &main);
        dsp.SetSecSpectrumCallback(&Capture, &sec);
        // 820 makes an 822-point main decoder, so CodedLine(822) matches it.
        dsp.SetMainFFTSize(1024, 1, 820);
        dsp.SetSecFFTSize(256, 1);
    }
    // Wraps the record in a kind-1 datagram with the given scale. It returns false only when
    // parsing fails, and a parsed line is delivered with the input's lock held.
    bool Main(const std::vector<uint8_t>& record, float scale) {
        const auto d = netrig::Spectrum(1, record, scale);
        if (mainPacket.Parse(d.data(), static_cast<int>(d.size())) <= 0) return false;
        CDspLockGuard hold(input.GetLock());
        dsp.OnMainSpectrumRecord(mainPacket);
        return true;
    }
    bool Sec(const std::vector<uint8_t>& record, float scale) {
        const auto d = netrig::Spectrum(2, record, scale);
        if (secPacket.Parse(d.data(), static_cast<int>(d.size())) <= 0) return false;
        CDspLockGuard hold(input.GetLock());
        dsp.OnSecSpectrumRecord(secPacket);
        return true;
    }
};

TEST(CTolvaneDspOverIp, MainLineFillsTheMiddleOfTheBufferAndKeepsTheFill) {
    for (int legacy : {0, 1}) {
        SpectrumBench b;
        b.status.legacyServer.store(legacy);
        const Line line = CodedLine(822);
        ASSERT_TRUE(b.Main(line.record, 250.0f));
        ASSERT_EQ(b.main.calls, 1);
        ASSERT_EQ(b.main.buffer.size(), 1024u);
        for (int k = 0; k < 1024; ++k) {
            // (1024 - 822) / 2 = 101, so the line fills 101 through 101 + 821 = 922, and the -500
            // fill stays on both sides, legacy or not.
            if (k >= 101 && k <= 922) {
                EXPECT_EQ(b.main.buffer[k], line.values[k - 101]) << k;
            } else {
                EXPECT_EQ(b.main.buffer[k], -500.0) << k;
            }
        }
        EXPECT_EQ(b.main.rate, 250.0);
    }
}

TEST(CTolvaneDspOverIp, ZoomDecoderFollowsTheMainSizeAndLegacyLinesMustFit) {
    SpectrumBench b;
    // 1198 asked makes a 1200-point decoder, and the line starts at (2048 - 1200) / 2 = 424 and
    // ends at 424 + 1199 = 1623.
    b.dsp.SetMainFFTSize(2048, 1, 1198);
    const Line wide = CodedLine(1200);
    ASSERT_TRUE(b.Main(wide.record, 250.0f));
    ASSERT_EQ(b.main.calls, 1);
    EXPECT_EQ(b.main.buffer[424], wide.values[0]);
    EXPECT_EQ(b.main.buffer[1623], wide.values[1199]);
    EXPECT_EQ(b.main.buffer[423], -500.0);
    EXPECT_EQ(b.main.buffer[1624], -500.0);
    // The fixed decoder still takes 822-point lines.
    ASSERT_TRUE(b.Main(CodedLine(822).record, 250.0f));
    EXPECT_EQ(b.main.calls, 2);

    // At len/2 - 411 a 1000-point line would run past a 1024-value buffer.
    SpectrumBench legacy;
    legacy.status.legacyServer.store(1);
    legacy.dsp.SetMainFFTSize(1024, 1, 998);
    // 1024 / 2 - 411 = 101, and 101 + 1000 = 1101 runs past 1024, so the line is dropped.
    ASSERT_TRUE(legacy.Main(CodedLine(1000).record, 250.0f));
    EXPECT_EQ(legacy.main.calls, 0);
}

TEST(CTolvaneDspOverIp, LinesThatMatchNoDecoderOrHaveNoUsableScaleNeverReachTheDisplay) {
    SpectrumBench b;
    // No decoder takes 500 points, so the callback never runs.
    ASSERT_TRUE(b.Main(CodedLine(500).record, 250.0f));
    EXPECT_EQ(b.main.calls, 0);
    const auto record = CodedLine(822).record;
    for (float scale : {0.0f, -250.0f, std::numeric_limits<float>::quiet_NaN(),
                        std::numeric_limits<float>::infinity()}) {
        ASSERT_TRUE(b.Main(record, scale));
        EXPECT_EQ(b.main.calls, 0) << scale;
    }
    EXPECT_EQ(b.mainWindow.mainDisplay.log.Count("Reconfigure"), 0);
    // A record whose bands do not fit its bytes decodes to nothing.
    auto cut = record;
    cut.resize(cut.size() / 2);
    // The length field is made to match the halved bytes, so only the bands fail to fit.
    packetbytes::StoreU16(cut.data() + waveletrecord::kRecordLength,
                          static_cast<uint16_t>(cut.size()));
    ASSERT_TRUE(b.Main(cut, 250.0f));
    EXPECT_EQ(b.main.calls, 0);
}

TEST(CTolvaneDspOverIp, AChangedScaleReconfiguresOnce) {
    SpectrumBench b;
    const auto record = CodedLine(822).record;
    // Scales of 250, 250, 125, 125 and 125 reconfigure on the first line and on the one change, 2
    // in all, while all five lines still reach the callback.
    for (float scale : {250.0f, 250.0f, 125.0f, 125.0f, 125.0f}) ASSERT_TRUE(b.Main(record, scale));
    EXPECT_EQ(b.main.calls, 5);
    EXPECT_EQ(b.mainWindow.mainDisplay.log.Count("Reconfigure"), 2);
    EXPECT_EQ(b.window.spanLabels.load(), 2);
    // The zoom factor multiplies the scale, so a zoom change is a scale change.
    b.dsp.SetMainSpectrumZoom(1);
    // Zoom 1 multiplies by 2, so a scale of 125 becomes a rate of 250, which differs from the last
    // 125 and reconfigures.
    ASSERT_TRUE(b.Main(record, 125.0f));
    EXPECT_EQ(b.main.rate, 250.0);
    EXPECT_EQ(b.mainWindow.mainDisplay.log.Count("Reconfigure"), 3);
}

TEST(CTolvaneDspOverIp, PassbandLineSitsAtTheMiddleAndNeedsRoom) {
    SpectrumBench b;
    const Line line = CodedLine(206);
    // (256 - 206) / 2 = 25, so the line spans 25 through 230, with -130 fill outside.
    ASSERT_TRUE(b.Sec(line.record, 62.5f));
    ASSERT_EQ(b.sec.calls, 1);
    EXPECT_EQ(b.sec.buffer[25], line.values[0]);
    EXPECT_EQ(b.sec.buffer[230], line.values[205]);
    EXPECT_EQ(b.sec.buffer[24], -130.0);
    EXPECT_EQ(b.sec.buffer[231], -130.0);
    EXPECT_EQ(b.mainWindow.secDisplay.log.Count("Reconfigure"), 1);

    // 200 values cannot hold a 206-point line, so the callback is not called again.
    b.dsp.SetSecFFTSize(200, 1);
    ASSERT_TRUE(b.Sec(line.record, 62.5f));
    EXPECT_EQ(b.sec.calls, 1);
}

TEST(CTolvaneDspOverIp, StartInputThatFailsChangesNothing) {
    Bench b;
    b.status.ManualNotchOn = 1;
    EXPECT_EQ(b.dsp.StartInput("not an address"), 0);
    // The notch flag and the window log are both checked unchanged after the failure.
    EXPECT_EQ(b.status.ManualNotchOn, 1);
    EXPECT_EQ(b.window.log.Size(), 0u);
}

// Before any audio of a session the meter reads no signal; then the level the server's audio
// carries, calibrated as the local meter's.
TEST(CTolvaneDspOverIp, SMeterTakesTheCalibratedLevelAndClearsOverload) {
    Bench b;
    b.status.AttenuatorIdx = 2;
    b.status.SmeterCalOffset = -4.0;
    b.status.ConverterGain = 1.5;
    b.status.Preselector = 1;
    b.status.PreselectorBand = 6;
    b.dsp.UpdateSMeter();
    EXPECT_EQ(b.mainWindow.sMeter.log.Last(),
              CallText("SetLevel", 0, 0, CSMeterView::kNoSignalDbm));
    // An input never started takes datagrams from the address it has for the server, none.
    const netrig::Bytes audio = netrig::Audio(std::vector<int>(512, 0), 0, 1, 0, 0, 130,
                                              AudioPacketHeader::kFlagOverload);
    b.input.OnDatagram(audio.data(), static_cast<int>(audio.size()), platform::Ipv4Endpoint{});
    // The overload flag carried in the datagram is read and then cleared by this update.
    b.dsp.UpdateSMeter();
    // -130 + 20 - 4 - 1.5 + 2.8
    EXPECT_EQ(b.mainWindow.sMeter.log.Last(),
              CallText("SetLevel", 1, 0, -130.0 + 20.0 - 4.0 - 1.5 + 2.8));
    EXPECT_EQ(b.input.GetOverload(), 0);
}

}  // namespace
