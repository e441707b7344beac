// A client's most demanding settings, sent as commands through the remote command table into
// the server controller, with 2000 kS/s at the receiver's input: what reaches the client's
// loopback data port stays within its server mode's caps while the audio keeps its rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/net/cmd_for_acq_board.h"
#include "engine/net/cmd_for_tolvane_dsp.h"
#include "engine/net/cmd_limits.h"
#include "engine/net/cmd_table.h"
#include "server/output_caps.h"
#include "server/tests/server_dsp_rig.h"

namespace {

using output_rig::KindOf;
using server_dsp_rig::SceneRig;

// The client's table on one side, the server's table on the controller on the other: every
// command a sender formats is dispatched as the session would dispatch it (without its "=").
class CommandPath : public ICmdLink {
public:
    explicit CommandPath(CTolvaneDsp* controller)
        : serverBoard_(&server_, controller), serverDsp_(&server_, controller) {}

    int SendCommand(std::string_view text) override {
        if (!text.empty() && text.back() == '=') text.remove_suffix(1);
        const int taken = server_.Dispatch(text);
        EXPECT_EQ(taken, 1) << text;
        return taken;
    }

    CCmdForTolvaneDsp& Dsp() { return clientDsp_; }

private:
    CCmdTable server_;
    CCmdForAcqBoard serverBoard_;
    CCmdForTolvaneDsp serverDsp_;
    CCmdTable client_{this};
    CCmdForAcqBoard clientBoard_{&client_, nullptr};
    CCmdForTolvaneDsp clientDsp_{&client_, nullptr};
};

struct HostileCase {
    const char* name;
    int zoom;
    int mainSize;
    int mainBlocks;  // blocks summed per main transform
    int secSize;
};

constexpr int kRateIndex = 4;  // 2000 kS/s
constexpr double kInputRateHz = 2000000.0;
constexpr int kMs = 1000;      // simulated signal per run
constexpr int kChunkMs = 4;    // signal pushed between two clock steps

TEST(ServerDspHostile, CommandTableSettingsStayWithinTheModeCaps) {
    const HostileCase kCases[] = {
        // Transforms of 2 ms at the full rate, one every millisecond asked.
        {"zoom 0, small transforms", 0, 4096, 4, cmdlimits::kSecFFTSize.lo},
        // The narrowest span (7.8125 kS/s): the largest point count, in a transform of 0.5 s.
        {"zoom 8", 8, 4096, 1, cmdlimits::kSecFFTSize.hi},
        // The largest transforms the table lets through.
        {"largest transforms", 0, cmdlimits::kMainFFTSize.hi, 4, cmdlimits::kSecFFTSize.hi},
    };
    // 20 ms of complex noise around a carrier, pushed over and over: every line is noisy,
    // so its record is near the largest a line of its size can give.
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0.0, 0.01);
    std::vector<Vsp64fc> signal(static_cast<std::size_t>(0.020 * kInputRateHz));
    for (std::size_t k = 0; k < signal.size(); ++k) {
        const double w = 2.0 * 3.14159265358979323846 * 12000.0 * static_cast<double>(k) /
                         kInputRateHz;
        signal[k] = {0.1 * std::cos(w) + noise(random), 0.1 * std::sin(w) + noise(random)};
    }
    const auto chunk = static_cast<std::size_t>(kChunkMs * 0.001 * kInputRateHz);

    for (const HostileCase& c : kCases) {
        for (int mode = 0; mode < 3; ++mode) {
            SCOPED_TRACE(testing::Message() << c.name << ", mode " << mode);
            SceneRig s(kRateIndex);
            s.rig.settings.ServerMode = mode;
            s.StartSession();
            CommandPath path(&s.dsp);
            CCmdForTolvaneDsp& cmd = path.Dsp();
            s.rig.settings.DemIdx = CDspDemodulator::kUsb;
            s.rig.settings.DemBwIdx[controllertables::DemodulatorGroup(CDspDemodulator::kUsb)] = 0;
            cmd.SetBandwidthIndex(0);
            cmd.SetDemodulator(CDspDemodulator::kUsb);
            cmd.SetModeShift(0, 0);  // complex output: the most audio bytes on a LAN
            cmd.SetSpectrumSource(0);
            cmd.SetMainSpectrumZoom(c.zoom);
            // The queues count intervals in blocks at their rate: the zoomed rate first.
            s.input.AnnounceRate();
            cmd.SetMainFFTSize(c.mainSize, c.mainBlocks, cmdlimits::kMainPointsHighest);
            cmd.SetSecFFTSize(c.secSize, 4);
            cmd.SetMainSpectrumInterval(cmdlimits::kSpectrumIntervalMs.lo * 0.001);
            cmd.SetSecSpectrumInterval(cmdlimits::kSpectrumIntervalMs.lo * 0.001);
            cmd.SetMainSpectrumRatio(1.0);
            const auto caps = server::CapsOfServerMode(mode);
            // Raised to the floor, to the nearest whole block.
            EXPECT_GE(s.dsp.GetMainSpectrumInterval(), 0.5 * caps.mainIntervalUs * 1e-6);
            EXPECT_GE(s.dsp.GetSecSpectrumInterval(), 0.5 * caps.secIntervalUs * 1e-6);

            std::size_t at = 0;
            for (int ms = 0; ms < kMs; ms += kChunkMs) {
                s.input.Push(signal.data() + at, chunk);
                at = (at + chunk) % signal.size();
                s.rig.loop.AdvanceMs(kChunkMs);
                s.client.Drain();
            }
            // The spectrum workers finish what is queued (the clock stays at the end): until
            // nothing more has come for 100 ms, at most 10 s. How many lines the workers
            // offer depends on how the machine schedules them (they drop frames when behind),
            // so only the caps are asserted on them.
            std::uint64_t offered = 0;
            for (int quiet = 0, polls = 0; quiet < 2 && polls < 200; ++polls) {
                const std::size_t before = s.client.datagrams.size();
                s.client.Drain(50);
                const std::uint64_t now =
                    s.rig.session->SpectrumLinesCoded() + s.rig.session->SpectrumLinesCapped();
                quiet = now == offered && s.client.datagrams.size() == before
                            ? quiet + 1
                            : 0;
                offered = now;
            }

            int audio = 0, mainLines = 0, secLines = 0;
            std::int64_t bytes = 0;
            for (const auto& d : s.client.datagrams) {
                bytes += static_cast<std::int64_t>(d.size());
                audio += KindOf(d) == 0;
                mainLines += KindOf(d) == 1;
                secLines += KindOf(d) == 2;
            }
            const double audioRate = mode == 0 ? 31250.0 : mode == 1 ? 15625.0 : 7812.5;
            EXPECT_NEAR(audio, kMs * 0.001 * audioRate / 512, 2);
            EXPECT_LE(mainLines, kMs * 1000 / caps.mainIntervalUs + 2);
            EXPECT_LE(secLines, kMs * 1000 / caps.secIntervalUs + 2);
            const std::int64_t reserve = std::max<std::int64_t>(caps.bytesPerSecond / 4, 8200);
            EXPECT_LE(bytes, caps.bytesPerSecond * kMs / 1000 + 2 * reserve);
        }
    }
}

}  // namespace
