// The local controller's operations made on one thread while another streams through the
// chain and the spectrum workers deliver: every operation that touches a running block must
// do it under the chain lock (or the block's own), which ThreadSanitizer checks here.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "engine/control/local/tests/local_chain_rig.h"
#include "engine/control/local/tests/local_operations.h"
#include "testsupport/signal_gen.h"

namespace {

using localtest::LocalRig;

// Counts spectra; runs on the queues' workers.
std::atomic<int> gSpectra{0};
void CountSpectrum(const double*, int32_t, double, void*) { gSpectra.fetch_add(1); }

TEST(LocalThreads, EveryOperationWhileTheChainStreams) {
    LocalRig rig(0, true);
    rig.dsp.SetMainSpectrumCallback(&CountSpectrum, nullptr);
    rig.dsp.SetSecSpectrumCallback(&CountSpectrum, nullptr);
    rig.dsp.SetMainFFTSize(256, 1, 256);
    rig.dsp.SetSecFFTSize(128, 1);
    rig.input.AnnounceRate();

    // The stream: a tone plus noise in 1024-sample blocks, unpaced, until told to stop or
    // 2000 blocks (16 s of signal) have gone through. The bound matters under the sanitizer:
    // a spectrum worker that cannot keep up with an unpaced stream holds its queue's lock
    // for as long as blocks keep arriving, and the operations that take that lock wait.
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread stream([&] {
        const auto tone = testsupport::complexTone(1024 * 16, 125000.0, -3500.0, 0.01);
        const auto noise = testsupport::complexNoise(1024 * 16, 0.001, 7);
        std::vector<Vsp64fc> x(tone.size());
        for (size_t i = 0; i < x.size(); ++i) x[i] = {tone[i].re + noise[i].re, tone[i].im + noise[i].im};
        while (!stop.load() && blocks.load() < 2000) {
            rig.input.Push(x.data() + 1024 * (blocks.load() % 16), 1024);
            blocks.fetch_add(1);
        }
    });

    // Every operation, round after round, until both sides have done enough (20 rounds, 300
    // blocks, 2.5 s of signal) or three seconds have passed.
    const auto operations = localtest::EveryOperation(rig.out, std::filesystem::temp_directory_path() /
                                                                    "tolvane_threads_no_such_dir" / "r.wav");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int rounds = 0;
    while ((rounds < 20 || blocks.load() < 300) && std::chrono::steady_clock::now() < deadline) {
        for (const auto& op : operations) op(rig.dsp);
        ++rounds;
    }
    stop = true;
    stream.join();
    EXPECT_GT(rounds, 0) << blocks.load();
    EXPECT_GT(blocks.load(), 0);
    for (CDspConsumer* block : localtest::ChainBlocks(rig.b())) {
        EXPECT_EQ(block->GetConsumerLock(), rig.input.GetLock()) << block->GetName();
    }
}

}  // namespace
