#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/control/controller_tables.h"
#include "engine/control/dsp_tables.h"
#include "engine/dsp/filters/sin_cos_table.h"
#include "engine/receiver/acq_board_tables.h"
#include "engine/receiver/tests/fake_dsp_input.h"
#include "server/status.h"
#include "server/tolvane_dsp.h"

namespace {

// The server controller on the fake chain head at rate index r, the chain built and the
// rate announced; log lines collected.
struct OpsRig {
    explicit OpsRig(int r = 0, int t = 2) : input(1024, 125.0 * (1 << r)) {
        settings.DdcSamplingRateIdx = r;
        settings.VBFilterTaps = 128;
        settings.DemIdx = 0;
        EXPECT_EQ(dsp.BuildChain(&input, &table), 1);
        EXPECT_EQ(dsp.SetBandwidthIndex(t), 1);
        input.AnnounceRate();
        input.log.Clear();
    }
    const CLocalChainBlocks& b() const { return *dsp.GetBlocks(); }

    server::CStatus settings{server::MinimumHashLimits()};
    CSinCosTable table;
    CFakeDspInput input;
    std::vector<std::string> logLines;
    server::CTolvaneDsp dsp{&settings, [this](std::string_view line) {
                                logLines.emplace_back(line);
                            }};
};

TEST(ServerDspOps, LegacyClientGetsAZoomedThousandPointSpectrum) {
    OpsRig rig(0);
    rig.settings.legacyClient = 1;
    ASSERT_EQ(rig.dsp.SetSpectrumSource(0), 1);
    rig.input.AnnounceRate();
    // 1024 points over blocks of 128: 8 blocks a frame.
    EXPECT_EQ(rig.dsp.SetMainFFTSize(4096, 1, 822), 8);
    EXPECT_EQ(rig.b().zoomSwitch->GetSelected(), 6);
    EXPECT_EQ(rig.dsp.GetMainSpectrumZoom(), 2);
    EXPECT_EQ(rig.dsp.GetMainZoomFactor(), 4);
    // 125 kS/s / 4 at the queue, reported times 4 to the older client.
    EXPECT_DOUBLE_EQ(rig.b().mainQueue->GetRateKHz(), 31.25);
    EXPECT_DOUBLE_EQ(rig.dsp.GetMainSpectrumRate(), 125.0);

    // A current client's size is taken as it is, its rate unscaled.
    rig.settings.legacyClient = 0;
    EXPECT_EQ(rig.dsp.SetMainFFTSize(4096, 1, 822), 32);
    EXPECT_EQ(rig.b().zoomSwitch->GetSelected(), 6);
    EXPECT_DOUBLE_EQ(rig.dsp.GetMainSpectrumRate(), 31.25);
}

TEST(ServerDspOps, SpectrumSourcePicksOneFeederAndRestartsTheMainQueue) {
    struct Case {
        int source;
        int result;
        int wide;
        int filtered;
    };
    const Case kCases[] = {{1, 1, 0, 1}, {0, 1, 1, 0}, {2, 0, 1, 0}, {-1, 0, 1, 0}};
    OpsRig rig;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.source);
        rig.dsp.SetMainSpectrumInterval(0.25);
        EXPECT_EQ(rig.dsp.SetSpectrumSource(c.source), c.result);
        EXPECT_EQ(rig.b().widebandSpectrumSwitch->GetSelected(), c.wide);
        EXPECT_EQ(rig.b().spectrumIfSwitch->GetSelected(), c.filtered);
        // The queue applies the interval in whole frames.
        EXPECT_NEAR(rig.dsp.GetMainSpectrumInterval(), c.result != 0 ? 1.0 : 0.25, 0.002);
    }
    // Filtered IF: the main queue runs at the IF rate (62.5 / 4 kS/s at index 2).
    rig.dsp.SetSpectrumSource(1);
    rig.input.AnnounceRate();
    EXPECT_DOUBLE_EQ(rig.b().mainQueue->GetRateKHz(), 15.625);
}

// A frame interval is raised only as far as the mode's shortest line interval times the
// ratio: the lines asked for (ratio / interval a second) all go out up to the mode's rate.
TEST(ServerDspOps, SpectrumIntervalsAreRaisedToTheModeFloorTimesTheRatio) {
    struct Case {
        int mode;
        double ratio;      // main spectrum
        double asked;      // seconds, both spectra
        double main, sec;  // seconds applied
    };
    const Case kCases[] = {
        {0, 1.0, 0.001, 0.008192, 0.049}, {1, 1.0, 0.001, 0.0256, 0.080},
        {2, 1.0, 0.001, 0.0512, 0.125},   {7, 1.0, 0.001, 0.0512, 0.125},
        {0, 1.0, 0.020, 0.020, 0.049},    {2, 1.0, 0.200, 0.200, 0.200},
        // The receiver program's full speed on each line, and slower.
        {1, 0.32, 0.008, 0.008192, 0.080}, {2, 0.16, 0.008, 0.008192, 0.125},
        {1, 0.128, 0.008, 0.008, 0.080},   {2, 0.064, 0.008, 0.008, 0.125},
        {2, 0.16, 0.001, 0.008192, 0.125},
    };
    OpsRig rig;
    rig.input.AnnounceRate();
    // The queues apply an interval to the nearest whole block of 128 samples.
    const auto halfBlock = [](const CDspFFTQueue& q) { return 64.0 / (q.GetRateKHz() * 1000.0); };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.ratio << " " << c.asked);
        rig.settings.ServerMode = c.mode;
        // The ratio is applied after the interval, and again before it: the same either way.
        EXPECT_EQ(rig.dsp.SetMainSpectrumInterval(c.asked), 1);
        EXPECT_EQ(rig.dsp.SetMainSpectrumRatio(c.ratio), 1);
        EXPECT_EQ(rig.dsp.SetSecSpectrumInterval(c.asked), 1);
        EXPECT_NEAR(rig.dsp.GetMainSpectrumInterval(), c.main, halfBlock(*rig.b().mainQueue));
        EXPECT_NEAR(rig.dsp.GetSecSpectrumInterval(), c.sec, halfBlock(*rig.b().passbandQueue));
        EXPECT_EQ(rig.dsp.SetMainSpectrumInterval(c.asked), 1);
        EXPECT_NEAR(rig.dsp.GetMainSpectrumInterval(), c.main, halfBlock(*rig.b().mainQueue));
        EXPECT_DOUBLE_EQ(rig.dsp.GetMainSpectrumRatio(), c.ratio);
    }
    // An interval that is no duration is refused before the floor could make one of it, and
    // the one asked before holds, through the ratio's next application too.
    rig.settings.ServerMode = 2;
    ASSERT_EQ(rig.dsp.SetMainSpectrumRatio(1.0), 1);
    ASSERT_EQ(rig.dsp.SetMainSpectrumInterval(0.2), 1);
    ASSERT_EQ(rig.dsp.SetSecSpectrumInterval(0.2), 1);
    const double inf = std::numeric_limits<double>::infinity();
    for (const double refused : {-1.0, -1e-9, -inf, inf, std::nan("")}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(rig.dsp.SetMainSpectrumInterval(refused), 0);
        EXPECT_EQ(rig.dsp.SetSecSpectrumInterval(refused), 0);
        EXPECT_EQ(rig.dsp.SetMainSpectrumRatio(1.0), 1);
        EXPECT_NEAR(rig.dsp.GetMainSpectrumInterval(), 0.2, halfBlock(*rig.b().mainQueue));
        EXPECT_NEAR(rig.dsp.GetSecSpectrumInterval(), 0.2, halfBlock(*rig.b().passbandQueue));
    }
}

TEST(ServerDspOps, ZoomAndMainDecimationSelectTheSwitch) {
    OpsRig rig;
    for (int z = 0; z <= 8; ++z) {
        EXPECT_EQ(rig.dsp.SetMainSpectrumZoom(z), 1);
        EXPECT_EQ(rig.b().zoomSwitch->GetSelected(), 8 - z);
        EXPECT_EQ(rig.dsp.GetMainZoomFactor(), 1 << z);
        EXPECT_EQ(rig.dsp.SelectMainDecimation(z), 1);
        EXPECT_EQ(rig.b().zoomSwitch->GetSelected(), z);
    }
    rig.dsp.SetMainSpectrumZoom(3);
    for (int bad : {-1, -8, 9, 100}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(rig.dsp.SetMainSpectrumZoom(bad), 0);
        EXPECT_EQ(rig.dsp.SelectMainDecimation(bad), 0);
        EXPECT_EQ(rig.b().zoomSwitch->GetSelected(), 5);
        EXPECT_EQ(rig.dsp.GetMainZoomFactor(), 8);
        EXPECT_EQ(rig.dsp.GetMainSpectrumZoom(), 3);
    }
}

// The steps the receiver program's dialog offers, in whole seconds, as its own delay has them.
TEST(ServerDspOps, StreamDelayStepsAreTheDialogsSeconds) {
    OpsRig rig(0, 0);  // the delay runs at 62.5 kS/s
    const CDspDelay& delay = *rig.b().delay;
    ASSERT_DOUBLE_EQ(delay.GetSampleRate(), 62.5);
    const int kSeconds[6] = {1, 2, 5, 10, 20, 30};
    // Chosen while off: nothing delayed until enabled.
    EXPECT_EQ(rig.dsp.SetStreamDelayIndex(3), 1);
    EXPECT_EQ(delay.GetDelaySamples(), 0);
    ASSERT_EQ(rig.dsp.SetStreamDelayEnable(1), 1);
    EXPECT_EQ(delay.GetDelaySamples(), 62500 * 10);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // While on, a new step applies at once.
        EXPECT_EQ(rig.dsp.SetStreamDelayIndex(i), 1);
        EXPECT_EQ(delay.GetDelaySamples(), std::int64_t{62500} * kSeconds[i]);
    }
    // Steps from outside 0..5 change nothing.
    for (int bad : {-1, 6, 11, 1000}) {
        EXPECT_EQ(rig.dsp.SetStreamDelayIndex(bad), 0);
        EXPECT_EQ(rig.settings.StrDelayIdx, 5);
        EXPECT_EQ(delay.GetDelaySamples(), 62500 * 30);
    }
    EXPECT_EQ(rig.dsp.SetStreamDelayEnable(0), 1);
    EXPECT_EQ(delay.GetDelaySamples(), 0);
    // A stored step out of range (a record written elsewhere) is not looked up.
    rig.settings.StrDelayIdx = 6;
    EXPECT_EQ(rig.dsp.SetStreamDelayEnable(1), 0);
    EXPECT_EQ(delay.GetDelaySamples(), 0);
}

TEST(ServerDspOps, DemodulatorSetsShiftAudioPathAndHighPass) {
    struct Case {
        int mode;
        double shiftHz;      // input shifter's shift component
        double modeShiftHz;  // stored
        int amAudio;
        int digital;
    };
    const Case kCases[] = {
        {0, 0, 0, 1, 0},      {1, 0, 0, 1, 0},  {2, 0, 0, 0, 0}, {3, 0, 0, 0, 0},
        {4, -1500, 1500, 0, 0}, {5, 1500, -1500, 0, 0}, {6, 0, 0, 0, 0}, {7, 0, 0, 0, 1},
        {8, 0, 0, 0, 0},
    };
    for (int t : {0, 1, 3}) {
        OpsRig rig(1, t);
        rig.settings.AMHighPass = 200;
        for (const Case& c : kCases) {
            SCOPED_TRACE(testing::Message() << "t=" << t << " mode=" << c.mode);
            // The mode is stored, so that the audio blocks' header names it.
            rig.settings.DemIdx = (c.mode + 1) % 9;
            const int group = controllertables::DemodulatorGroup(c.mode);
            rig.settings.DemBwIdx[group] = t;
            EXPECT_EQ(rig.dsp.SetDemodulator(c.mode), 1);
            EXPECT_EQ(rig.settings.DemIdx, c.mode);
            EXPECT_EQ(rig.b().demodulator->GetMode(), c.mode);
            EXPECT_EQ(rig.b().tuningShifter->GetShift(), c.shiftHz);
            EXPECT_EQ(rig.settings.ModeShift, c.modeShiftHz);
            EXPECT_EQ(rig.b().amAudioSwitch->GetSelected(), c.amAudio);
            EXPECT_EQ(rig.b().mainAgc->GetDigitalMode(), c.digital);
            const double ifHz = 62500.0 / (1 << t);
            EXPECT_DOUBLE_EQ(rig.b().amHighPass->GetCutoff(),
                             dsptables::AmHighPassCutoff(200, ifHz, t));
        }
        // Another mode changes none of it but still recomputes the high-pass.
        rig.settings.AMHighPass = 100;
        EXPECT_EQ(rig.dsp.SetDemodulator(9), 0);
        EXPECT_EQ(rig.b().demodulator->GetMode(), 8);
        EXPECT_EQ(rig.settings.DemIdx, 8);
        EXPECT_DOUBLE_EQ(rig.b().amHighPass->GetCutoff(),
                         dsptables::AmHighPassCutoff(100, 62500.0 / (1 << t), t));
    }
}

TEST(ServerDspOps, PassbandStoresHertzAndSetsTheLowPass) {
    for (int t : {0, 1, 2}) {
        SCOPED_TRACE(t);
        OpsRig rig(0, t);
        rig.settings.DemBwIdx[0] = t;
        ASSERT_EQ(rig.dsp.SetPassband(-0.05, 0.1), 1);
        const double rateHz = 62500.0 / (1 << t);
        EXPECT_EQ(rig.settings.FltBw[0][t], static_cast<int>(0.15 * rateHz));
        EXPECT_EQ(rig.settings.FltFc[0][t], static_cast<int>(0.025 * rateHz));
        EXPECT_NEAR(rig.b().amLowPass->GetCutoff(), dsptables::AmLowPassCutoff(-0.05, 0.1, t), 1e-12);
    }
}

TEST(ServerDspOps, SampleRateChangeRetunesToTheFoldedCentre) {
    OpsRig rig(0);
    rig.settings.CenterFreq = 7100000;
    rig.settings.FreqOffset = 5000;
    rig.settings.AttenuatorIdx = 2;
    rig.settings.Preselector = 1;
    EXPECT_EQ(rig.dsp.SetSampleRate(3), 0);
    EXPECT_EQ(rig.settings.DdcSamplingRateIdx, 3);
    // The stream's rate changes; the converter's 80 MHz clock, which divides the tuning
    // word, does not.
    EXPECT_EQ(rig.settings.CurrentRateKsps, 1000.0);
    EXPECT_EQ(rig.settings.AdcSamplingRate, 80000000);
    EXPECT_EQ(rig.settings.CenterFreq, 7095000);
    EXPECT_EQ(rig.settings.FreqOffset, 0);
    EXPECT_EQ(rig.b().tuningShifter->GetFrequency(), 0.0);
    EXPECT_EQ(rig.input.log.Calls(),
              (std::vector<std::string>{"Stop()", "ConfigureFpga(3)", "Lock()", "Unlock()",
                                        "Start(\"\")", "ClampFrequency(7095000)",
                                        "ApplyFrequency()", "SetAttenuator(2)",
                                        "SetPreselector(1)"}));
    // The IF cascade follows the new rate at the stored index.
    EXPECT_EQ(rig.b().channelSwitch->GetSelected(), 10 - 3 - 2);
    EXPECT_TRUE(rig.logLines.empty());
}

TEST(ServerDspOps, FailedBitstreamLoadLogsAndStops) {
    struct Case {
        int code;
        std::string fileError;
        std::string first;
    };
    const std::string name = AcqBitstreamName(4).data();
    const std::string fifo = "/opt/" + name + ".sbs is not a regular file (a FIFO)";
    const Case kCases[] = {
        {1, "", "Bitstream " + name + " not found"},
        {1, fifo, "Bitstream " + name + " not read: " + fifo},
        {3, "", "Bitstream load error"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.code);
        OpsRig rig(0);
        rig.settings.CenterFreq = 7100000;
        rig.settings.FreqOffset = 5000;
        rig.input.fpgaResult = c.code;
        rig.input.bitstreamFileError = c.fileError;
        EXPECT_EQ(rig.dsp.SetSampleRate(4), c.code);
        EXPECT_EQ(rig.logLines, (std::vector<std::string>{c.first, "Closing connection to client"}));
        EXPECT_EQ(rig.input.log.Calls(), (std::vector<std::string>{"Stop()", "ConfigureFpga(4)"}));
        EXPECT_EQ(rig.settings.FreqOffset, 5000);  // nothing retuned
    }
    OpsRig rig(0);
    for (int bad : {-1, 5}) EXPECT_EQ(rig.dsp.SetSampleRate(bad), -1);
    EXPECT_TRUE(rig.input.log.Calls().empty());
}

TEST(ServerDspOps, SMeterSamplesOverloadAndLockThenClearsTheOverload) {
    OpsRig rig;
    EXPECT_FALSE(rig.dsp.GetSmeterOverload());
    rig.input.overload = 1;
    EXPECT_EQ(rig.dsp.UpdateSMeter(), 1);
    EXPECT_TRUE(rig.dsp.GetSmeterOverload());
    EXPECT_FALSE(rig.dsp.GetSmeterLock());  // nothing received: no lock
    EXPECT_EQ(rig.input.log.Calls(), (std::vector<std::string>{"ResetOverload()"}));
    rig.input.overload = 0;
    rig.dsp.UpdateSMeter();
    EXPECT_FALSE(rig.dsp.GetSmeterOverload());
    EXPECT_EQ(rig.dsp.GetSMeterValue(), 0.0);
}

TEST(ServerDspOps, KeepAliveFlagIsTakenOnce) {
    OpsRig rig;
    EXPECT_EQ(rig.dsp.TakeKeepAlive(), 1);  // set at start
    EXPECT_EQ(rig.dsp.TakeKeepAlive(), 0);
    EXPECT_EQ(rig.dsp.KeepAlive(), 1);
    EXPECT_EQ(rig.dsp.TakeKeepAlive(), 1);
    EXPECT_EQ(rig.dsp.TakeKeepAlive(), 0);
}

TEST(ServerDspOps, OperationsWithoutServerCounterpartAreNeutral) {
    OpsRig rig;
    const double shift = rig.b().tuningShifter->GetShift();
    EXPECT_EQ(rig.dsp.GetMainSpectrumPeriod(), 0.0);
    EXPECT_EQ(rig.dsp.GetNoiseFloor(), 0.0);
    EXPECT_EQ(rig.dsp.SetInputShift(1000), 0);
    EXPECT_EQ(rig.dsp.GetInputShift(), 0);
    EXPECT_EQ(rig.dsp.SetModeShift(4), 0);
    EXPECT_EQ(rig.b().tuningShifter->GetShift(), shift);
    EXPECT_EQ(rig.dsp.GetSecSpectrumPeriod(), 0.03);
    EXPECT_EQ(rig.dsp.RefreshMainDisplay(), 1);
    EXPECT_EQ(rig.dsp.RefreshSecDisplay(), 1);
    EXPECT_EQ(rig.dsp.OnInputChanged(), 1);
    // No session output attached: the output shift has nowhere to go.
    EXPECT_EQ(rig.dsp.SetOutputShift(1500, 1), 0);
    // Playback and recording changes clear an input shift the server does not have.
    EXPECT_EQ(rig.dsp.StopRecording(), 1);
    EXPECT_TRUE(rig.input.log.Calls().empty());
}

TEST(ServerDspOps, NothingBeforeBuildChain) {
    server::CStatus settings{server::MinimumHashLimits()};
    server::CTolvaneDsp dsp(&settings, nullptr);
    EXPECT_EQ(dsp.SetBandwidthIndex(0), 0);
    EXPECT_EQ(dsp.SetSpectrumSource(1), 0);
    EXPECT_EQ(dsp.SelectMainDecimation(3), 0);
    EXPECT_EQ(dsp.SetMainFFTSize(1024, 1, 500), 0);
    EXPECT_EQ(dsp.SetStreamDelayEnable(1), 0);
    EXPECT_EQ(dsp.UpdateSMeter(), 0);
    EXPECT_EQ(dsp.SetSampleRate(2), -1);
    EXPECT_EQ(dsp.SetDemodulator(4), 0);
    EXPECT_EQ(dsp.GetOutput(), nullptr);
    EXPECT_EQ(dsp.GetMainPoints(), 822);
}

}  // namespace
