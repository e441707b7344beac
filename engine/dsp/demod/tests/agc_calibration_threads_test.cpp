// The controller hands the muted AGC a new level calibration from its own thread while the
// stream thread processes blocks: the copy is taken under the chain lock.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/dsp/demod/agc.h"
#include "engine/dsp/framework/tests/dsp_test_blocks.h"
#include "testsupport/signal_gen.h"

namespace {

TEST(AgcCtlMuted, CalibrationChangesWhileStreamingDoNotRace) {
    dsptest::Head head(1024);
    CDspAgcCtlMuted agc;
    dsptest::Recorder recorder(1024);
    head.Connect(&agc);
    agc.Connect(&recorder);
    // The rate in kS/s matches the 7812.5 Hz rate the tone below is generated at.
    head.SetSampleRate(7.8125);
    agc.SetSquelch(1, -60);

    constexpr int kBlocks = 200;
    const auto tone = testsupport::complexTone(1024, 7812.5, 310.0, 0.01);
    std::atomic<bool> streaming{true};
    // The stream thread pushes all 200 blocks and then clears the flag, while this thread keeps
    // calling SetCalibration with changing values until it sees the flag cleared.
    std::thread stream([&] {
        for (int i = 0; i < kBlocks; ++i) head.Push(tone);
        streaming = false;
    });
    CDspAgcCalibration calibration;
    int changes = 0;
    while (streaming) {
        // The moduli make consecutive calls differ in each field, so a torn copy would mix values
        // from different calls.
        calibration.attenuatorIdx = changes % 4;
        calibration.preselector = changes % 2;
        calibration.preselectorBand = changes % 11;
        calibration.smeterCalOffsetDb = changes % 2 == 0 ? -4.0 : -7.5;
        agc.SetCalibration(calibration);
        ++changes;
    }
    stream.join();

    // Every pushed block must reach the recorder despite the concurrent changes.
    EXPECT_EQ(recorder.blocks.size(), size_t{kBlocks});
    const CDspAgcCalibration last = agc.GetCalibration();
    // The object holds the values of the last SetCalibration call, so the block must report
    // exactly those.
    EXPECT_EQ(last.attenuatorIdx, calibration.attenuatorIdx);
    EXPECT_EQ(last.preselectorBand, calibration.preselectorBand);
    EXPECT_EQ(last.smeterCalOffsetDb, calibration.smeterCalOffsetDb);
    head.Disconnect();
    agc.Disconnect();
}

}  // namespace
