// The server controller's operations (the client's commands) made on the control thread
// while the chain streams on another and both spectrum workers send to a client whose
// hand-shake is done: every change of a running block must be made under the chain lock, the
// meter flags and the keep-alive flag read across threads, which ThreadSanitizer checks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "engine/control/local/tests/local_operations.h"
#include "server/tests/server_dsp_rig.h"
#include "testsupport/signal_gen.h"

namespace {

using server_dsp_rig::SceneRig;

TEST(ServerDspThreads, CommandsWhileTheChainStreamsAndBothSpectraSend) {
    SceneRig s(0);
    s.StartSession();
    s.Tune(2, CDspDemodulator::kUsb);
    s.dsp.SetSpectrumSource(0);
    s.dsp.SetMainFFTSize(256, 1, 200);
    s.dsp.SetSecFFTSize(128, 1);
    s.input.AnnounceRate();

    // Unpaced, bounded to 2000 blocks (16 s of signal) in case the control side stalls.
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread stream([&] {
        const auto x = testsupport::complexTone(1024 * 16, 125000.0, -3500.0, 0.01);
        while (!stop.load() && blocks.load() < 2000) {
            s.input.Push(x.data() + 1024 * (blocks.load() % 16), 1024);
            blocks.fetch_add(1);
        }
    });
    // Another thread reads what the audio header and the session's keep-alive check read.
    std::thread reader([&] {
        while (!stop.load()) {
            s.dsp.GetSmeterOverload();
            s.dsp.GetSmeterLock();
            s.dsp.GetMainSpectrumZoom();
            s.dsp.TakeKeepAlive();
        }
    });

    auto operations = localtest::EveryOperation(
        *s.rig.session, std::filesystem::temp_directory_path() / "tolvane_no_such_dir" / "r.wav");
    // The server's own: the decimation switch, the millisecond delay steps, a legacy client's
    // zoomed transform, the S-meter sampling.
    operations.push_back([&](CTolvaneDsp&) { s.dsp.SelectMainDecimation(5); });
    operations.push_back([&](CTolvaneDsp&) { s.dsp.SetStreamDelayIndex(7); });
    operations.push_back([&](CTolvaneDsp&) { s.dsp.SetStreamDelayEnable(1); });
    operations.push_back([&](CTolvaneDsp&) { s.dsp.SetStreamDelayEnable(0); });
    operations.push_back([&](CTolvaneDsp&) {
        s.rig.settings.legacyClient = 1;
        s.dsp.SetMainFFTSize(2048, 1, 300);
        s.rig.settings.legacyClient = 0;
    });
    operations.push_back([&](CTolvaneDsp&) { s.dsp.UpdateSMeter(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int rounds = 0;
    while ((rounds < 10 || blocks.load() < 300) && std::chrono::steady_clock::now() < deadline) {
        for (const auto& op : operations) op(s.dsp);
        ++rounds;
    }
    stop = true;
    stream.join();
    reader.join();
    EXPECT_GT(rounds, 0);
    EXPECT_GT(blocks.load(), 0);
}

}  // namespace
