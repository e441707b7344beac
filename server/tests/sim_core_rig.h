// The server's window core made as the application makes it, on the simulated receiver: the
// receiver library on a simulator playing its default scene in real time, the server's
// acquisition object and DSP controller, the control loop on the manual clock (so only the
// tests move the window's timers), its own folders, a server listening on 127.0.0.1. A
// loopback client's hand-shake and the audio its UDP port hears.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/receiver/lib_functions.h"
#include "engine/receiver/usblib/firmware_image.h"
#include "engine/receiver/usblib/library.h"
#include "engine/receiver/usblib/stream_entries.h"
#include "platform/tests/config_home_fixture.h"
#include "platform/usb/sim_receiver.h"
#include "platform/usb/sim_scene.h"
#include "server/acq_board.h"
#include "server/main_wnd_core.h"
#include "server/password_hash.h"
#include "server/tests/main_wnd_rig.h"
#include "server/tests/output_rig.h"
#include "server/tests/session_rig.h"
#include "server/tolvane_out_over_ip.h"
#include "testsupport/dsp_measure.h"

namespace sim_core_rig {

// The simulator's scene (platform/usb/sim_scene.cpp): an AM station at 13.98 MHz modulated by
// a 1 kHz tone, 20 kHz below 14 MHz.
constexpr int kCentreHz = 14000000;
constexpr int kAmOffsetHz = 20000;
constexpr double kAmToneHz = 1000.0;
// Tuning word of a receiver frequency on the converter's 80 MHz clock: f x 2^32 / 80 MHz.
constexpr std::uint32_t WordOf(double receiverHz) {
    return static_cast<std::uint32_t>(receiverHz * 4294967296.0 / 80000000.0);
}

// The receiver library on the simulator, for the lifetime of the rig; the program's entry
// table is given back at the end.
class SimLibrary {
public:
    SimLibrary() : saved_(LibTable()) {
        platform::SimReceiverOptions sim;
        sim.renumerationDelayMs = 1;
        sim.firmware = tolvaneusb::BuiltInFirmwareSegments();
        receiver_ = std::make_shared<platform::SimReceiver>(sim);
        receiver_->UseScene(0, platform::DefaultSimScene());
        tolvaneusb::LibraryOptions library;
        library.backend = receiver_;
        library.tableName = "";
        ok_ = tolvaneusb::LibraryInit(library, &LibTable()) == 1 && LibOpen() == 1 &&
              LibFirmwareDownload() == 0;
    }
    ~SimLibrary() { LibTable() = saved_; }
    SimLibrary(const SimLibrary&) = delete;
    SimLibrary& operator=(const SimLibrary&) = delete;

    bool Ok() const { return ok_; }
    platform::SimDeviceState State() const { return receiver_->State(0); }

private:
    LibFunctionTable saved_;
    std::shared_ptr<platform::SimReceiver> receiver_;
    bool ok_ = false;
};

struct SimCore {
    SimCore() {
        options.clock = server::CControlLoop::Clock::kManual;
        options.parts.makeInput = [](CNotifier& notifier,
                                     CStatus& settings) -> std::unique_ptr<CDspInput> {
            auto board = std::make_unique<server::CAcqBoard>();
            board->SetStreamStatusSource(&tolvaneusb::GetStreamStatus);
            if (board->Init(notifier, &settings) != 1) return nullptr;
            return board;
        };
        options.logPath = home.Path() / "data" / "tolvanesvrlog.txt";
        options.blacklistPath = home.Path() / "data" / "blacklist.txt";
        options.resolver = [](const std::string&) { return std::optional<std::uint32_t>(); };
        options.hashLimits = server::MinimumHashLimits();
        options.closeReceiver = [] { LibClose(); };
        options.freeLibrary = [] { tolvaneusb::LibraryFree(); };
        core = std::make_unique<server::CMainWnd>(options);
        log = std::make_unique<main_wnd_rig::LogWaiter>(*core);
        server::CStatus& s = core->Settings();
        s.ServerPort = 0;
        s.ServerBindIpAddr = 1;
        s.ServerIpAddr = "127.0.0.1";
        s.ServerNickName = "sim";
        s.ServerAllowUnaut = 1;
        s.ServerTimeoutUnaut = 0;
        s.DdcSamplingRateIdx = 0;
        s.VBFilterTaps = 64;
    }
    ~SimCore() {
        log.reset();
        core.reset();
    }

    // Create, ApplySettings and server mode, as the application starts the program.
    void Start() {
        ASSERT_TRUE(library.Ok());
        core->SetReceiverPresent(true);
        ASSERT_EQ(core->Create(), 1);
        core->ApplySettings();
        core->SelectSource(server::kSourceServer);
        ASSERT_TRUE(core->Session()->ServerRunning());
    }

    platform::testing::ScopedConfigHome home;
    SimLibrary library;  // before the core, which closes the receiver on its way out
    server::MainWndOptions options;
    std::unique_ptr<server::CMainWnd> core;
    std::unique_ptr<main_wnd_rig::LogWaiter> log;
};

// A client tuned to the AM station at bandwidth index 3, where a LAN server sends its audio
// at 15.625 kS/s.
inline session::ClientConfig AmConfig(std::uint16_t udpPort, int centreHz = kCentreHz) {
    auto config = session_rig::TestClient::DefaultConfig(udpPort);
    config.rateIndex = 0;
    config.tuneMode = 0;
    config.centerFreq = static_cast<std::uint32_t>(centreHz);
    config.freqOffset = kAmOffsetHz;
    config.demodulator = 0;  // AM
    config.bandwidthIndex = 3;
    config.attenuator = 0;
    config.preselector = 1;
    return config;
}
constexpr double kAmAudioRateHz = 15625.0;

// One client of the core: its hand-shake over TCP and the datagrams of its UDP port.
struct SimClient {
    // Connects, takes the hello and sends the configuration; the reply's kind.
    int Begin(SimCore& sim, const session::ClientConfig& config) {
        if (!tcp.Connect(sim.core->Session()->LocalPort())) return 0;
        hello = tcp.ReadHello();
        if (hello.header.kind != session::ServerHelloKind) return 0;
        const auto bytes = tcp.ConfigBytes(config, session::kClientConfigBytes);
        tcp.Send(bytes.data(), bytes.size());
        const int kind = tcp.ReadReply().header.kind;
        sim.core->Loop().Flush();
        return kind;
    }

    // The tone of the audio heard over `seconds` from now at rateHz: the last 4096 samples of
    // what arrived (the first datagrams carry the chain's settling).
    testsupport::ToneMeasurement HeardTone(double rateHz, double seconds) {
        const testsupport::ToneMeasurement nothing{0.0, 0.0, -400.0};
        const auto count = static_cast<std::size_t>(seconds * rateHz / 512.0);
        udp.datagrams.clear();
        if (!udp.WaitFor(count)) return nothing;
        output_rig::AudioDecoder audio;
        for (const auto& d : udp.datagrams) {
            if (output_rig::KindOf(d) == 0) audio.Decode(d);
        }
        if (audio.real.size() < 4096) return nothing;
        return testsupport::measureTone(std::span<const double>(audio.real).last(4096), rateHz);
    }

    output_rig::ClientPort udp;
    session_rig::TestClient tcp;
    session::ServerHello hello;
};

}  // namespace sim_core_rig
