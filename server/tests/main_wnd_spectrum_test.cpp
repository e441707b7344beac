// The main spectrum lines a client gets, through the server's window core with its own DSP
// controller on a stand-in receiver and the control loop's manual clock: the receiver's
// samples are pushed a block at a time and the clock follows them, so the session's line caps
// see the times the lines would have on a real receiver.

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "server/tests/main_wnd_rig.h"
#include "server/tests/output_rig.h"
#include "server/tests/session_rig.h"
#include "server/tolvane_dsp.h"

namespace {

// The stand-in receiver's 125 kS/s reach the main spectrum queue undecimated, in blocks of
// 128 samples: 1.024 ms each.
constexpr double kStandInRateHz = 125000.0;
constexpr double kQueueBlockSeconds = 128.0 / kStandInRateHz;
constexpr int kInputBlock = 1024;

// Counts the main lines the controller's queue delivers before handing them to the session,
// so that a test can wait until the worker has delivered all it is due to.
class LineCounter {
public:
    explicit LineCounter(server::CTolvaneOutOverIp* session) : session_(session) {}

    static void Thunk(const double* values, std::int32_t n, double scale, void* user) {
        auto* self = static_cast<LineCounter*>(user);
        server::CTolvaneOutOverIp::OnMainSpectrum(values, n, scale, self->session_);
        std::lock_guard<std::mutex> hold(self->lock_);
        ++self->delivered_;
        self->changed_.notify_all();
    }
    bool WaitFor(int delivered) {
        std::unique_lock<std::mutex> hold(lock_);
        return changed_.wait_for(hold, std::chrono::seconds(20),
                                 [&] { return delivered_ >= delivered; });
    }

private:
    server::CTolvaneOutOverIp* session_;
    std::mutex lock_;
    std::condition_variable changed_;
    int delivered_ = 0;
};

// What the queue delivers after `frames` frames at `ratio` (a single-precision value from
// the command, widened): each frame adds the ratio to a sum, and each time the sum reaches 1
// a line goes out and the sum keeps its fraction.
int LinesAfter(int frames, double ratio) {
    double sum = 0.0;
    int lines = 0;
    for (int f = 0; f < frames; ++f) {
        sum += ratio;
        if (sum >= 1.0) ++lines;
        sum = std::fmod(sum, 1.0);
    }
    return lines;
}

struct RateCase {
    const char* name;
    int serverMode;
    int intervalMs;  // as the client sends it
    float ratio;
};

// The receiver program asks for its main spectrum every 8.192 ms, which travels as 8 ms, and
// scales its waterfall speed's ratio for the server mode: times 0.32 on ADSL and 0.16 on
// GPRS, after its video rate (80 % by default) and the speed's (127 + 1) / 256.
const RateCase kRateCases[] = {
    {"LAN full speed", 0, 8, 1.0f},
    {"ADSL full speed", 1, 8, 0.32f},
    {"GPRS full speed", 2, 8, 0.16f},
    {"LAN default", 0, 8, 0.5f * 0.8f},
    {"ADSL default", 1, 8, 0.5f * 0.8f * 0.32f},
    {"GPRS default", 2, 8, 0.5f * 0.8f * 0.16f},
};

// Lines a second: the queue starts a frame every interval (a whole number of its blocks) and
// sends the mean of 1 / ratio frames, within the server mode's shortest line interval.
TEST(MainWndSpectrum, MainLinesArriveAtTheRatioOverTheIntervalInEveryMode) {
    constexpr double kSeconds = 8.0;
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0.0, 1e-4);
    std::vector<Vsp64fc> block(kInputBlock);
    for (Vsp64fc& v : block) v = {noise(random), noise(random)};

    for (const RateCase& c : kRateCases) {
        SCOPED_TRACE(c.name);
        main_wnd_rig::CoreRig rig(false);
        rig.options.parts.makeDsp = server::ReceiverParts::Default().makeDsp;
        rig.Make();
        rig.ServeOnLoopback("lines");
        server::CStatus& s = rig.core->Settings();
        s.ServerMode = c.serverMode;
        s.DdcSamplingRateIdx = 0;
        s.VBFilterTaps = 64;
        rig.core->SetReceiverPresent(true);
        ASSERT_EQ(rig.core->Create(), 1);
        rig.core->ApplySettings();
        server::CControlLoop& loop = rig.core->Loop();
        main_wnd_rig::LogWaiter log(*rig.core);

        output_rig::ClientPort udp;
        session_rig::TestClient tcp;
        ASSERT_TRUE(tcp.Connect(rig.core->Session()->LocalPort()));
        ASSERT_EQ(tcp.ReadHello().header.kind, session::ServerHelloKind);
        auto config = session_rig::TestClient::DefaultConfig(udp.Port());
        config.rateIndex = 0;
        config.spectrumSource = 0;
        const auto bytes = tcp.ConfigBytes(config, session::kClientConfigBytes);
        tcp.Send(bytes.data(), bytes.size());
        tcp.ReadReply();
        loop.Flush();
        ASSERT_TRUE(rig.core->Session()->HandshakeDone());
        // The receiver's start announces its rate down the chain.
        rig.input->AnnounceRate();

        LineCounter counter(rig.core->Session());
        rig.core->Dsp()->SetMainSpectrumCallback(&LineCounter::Thunk, &counter);
        // The displays' commands after a session start: no zoom, 1024 points of 822 sent, the
        // interval and the ratio; a refused command behind them tells when they have run.
        char ratio[32];
        std::snprintf(ratio, sizeof ratio, "%f", static_cast<double>(c.ratio));
        tcp.Send("1$43$0=1$27$1024$1$822=1$28$" + std::to_string(c.intervalMs) + "=1$29$" +
                 ratio + "=zzz=");
        ASSERT_TRUE(log.WaitFor("unable to parse cmd [zzz]"));
        loop.Flush();

        // Frames start `hop` queue blocks apart once the first frame of 8 blocks is full.
        const double interval = rig.core->Dsp()->GetMainSpectrumInterval();
        const int hop = static_cast<int>(std::lround(interval / kQueueBlockSeconds));
        ASSERT_GE(hop, 1);
        // Between two lines the worker may fall behind the pushes by up to a line's blocks,
        // which the queue's ring of 400 blocks holds in every case here.
        CDspFFTQueue& queue = *static_cast<server::CTolvaneDsp*>(rig.core->Dsp())->GetBlocks()->mainQueue;
        constexpr int kFrameBlocks = 1024 / 128;
        const auto steps = static_cast<int>(kSeconds * kStandInRateHz / kInputBlock);
        for (int step = 1; step <= steps; ++step) {
            rig.input->Push(block.data(), block.size());
            const int queueBlocks = step * kInputBlock / 128;
            const int frames =
                queueBlocks < kFrameBlocks ? 0 : (queueBlocks - kFrameBlocks) / hop + 1;
            ASSERT_TRUE(counter.WaitFor(LinesAfter(frames, c.ratio)))
                << "step " << step << ": " << frames << " frames due, " << queue.GetFramesComputed()
                << " computed, " << queue.GetDroppedBlocks() << " blocks dropped";
            // The clock follows the samples (to the millisecond below).
            const auto ms = static_cast<std::int64_t>(step * kInputBlock * 1000.0 / kStandInRateHz);
            loop.AdvanceMs(ms - loop.NowMs());
            if (step % 64 == 0) udp.Drain();
        }
        udp.Drain(200);
        rig.core->Dsp()->SetMainSpectrumCallback(nullptr, nullptr);

        int lines = 0;
        for (const auto& d : udp.datagrams) lines += output_rig::KindOf(d) == 1;
        const double measured = lines / kSeconds;
        // The interval asked for, in whole queue blocks (rounded to the nearest).
        const double askedHop = std::trunc(c.intervalMs * 0.001 / kQueueBlockSeconds + 0.5);
        const double expected = c.ratio / (askedHop * kQueueBlockSeconds);
        RecordProperty(std::string("lines_per_second_") + c.name, std::to_string(measured));
        EXPECT_NEAR(measured, expected, 0.05 * expected)
            << "hop " << hop << ", lines capped " << rig.core->Session()->SpectrumLinesCapped();
        tcp.Close();
    }
}

}  // namespace
