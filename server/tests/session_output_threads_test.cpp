/*
 * Runs the control thread's commands against a live session while a chain thread pushes tone, two
 * workers send spectrum lines and the main thread steps the clock. Afterwards every datagram must
 * parse whole: audio to 512 samples, and spectra to a positive payload.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "server/tests/output_rig.h"

namespace {

using output_rig::OutputRig;
using server::CTolvaneOutOverIp;

// The control thread changes the rate path, the shift, the encoder and the main line's
// points while the chain runs on its own thread and both spectrum workers send: every
// datagram that arrives is whole.
TEST(SessionOutputThreads, CommandsWhileTheChainRunsAndBothSpectraSend) {
    OutputRig r;
    CTolvaneOutOverIp& s = *r.rig.session;
    s.SelectRatePath(0);
    s.SetOutputShift(0, 0);
    r.StartSession();
    r.head.SetSampleRate(31.25);

    constexpr int kRounds = 200;
    const std::vector<double> main(1024, -90.0);
    const std::vector<double> sec(512, -80.0);
    std::thread chain([&] {
        for (int k = 0; k < kRounds; ++k) r.PushTone(31.25, 700.0, 0.5, 0.008);
    });
    std::thread mainWorker([&] {
        for (int k = 0; k < kRounds; ++k) {
            CTolvaneOutOverIp::OnMainSpectrum(main.data(), 1024, 125.0, &s);
        }
    });
    std::thread secWorker([&] {
        for (int k = 0; k < kRounds; ++k) {
            CTolvaneOutOverIp::OnSecSpectrum(sec.data(), 512, 15.625, &s);
        }
    });
    std::thread control([&] {
        for (int k = 0; k < kRounds; ++k) {
            // Cycles rate paths 0 to 6, shifts from 0 to 400 Hz, both codec choices, 822 or 512
            // main points and the legacy flag, the last three flipping every round.
            s.SelectRatePath(k % 7);
            s.SetOutputShift(100 * (k % 5), k % 2);
            s.SetMainSpectrumPoints(k % 2 == 0 ? 822 : 512);
            r.rig.settings.legacyClient.store(k % 2);
        }
    });
    // 200 steps of 5 ms give one second of clock while the other threads run.
    for (int k = 0; k < kRounds; ++k) r.rig.loop.AdvanceMs(5);
    chain.join();
    mainWorker.join();
    secWorker.join();
    control.join();

    r.client.Drain(500);
    ASSERT_FALSE(r.client.datagrams.empty());
    CDataAudioOverIp audio;
    CDataFFTOverIp spectrum(1, CDataFFTOverIp::kMaxCapacity);
    for (const auto& d : r.client.datagrams) {
        if (output_rig::KindOf(d) == 0) {
            // An audio datagram parses to its 512 samples only when it arrived whole.
            EXPECT_EQ(audio.Parse(d.data(), static_cast<int>(d.size())), 512);
        } else {
            EXPECT_GT(spectrum.Parse(d.data(), static_cast<int>(d.size())), 0);
        }
    }
}

}  // namespace
