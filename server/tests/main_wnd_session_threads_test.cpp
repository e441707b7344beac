// A whole session through the server's window core on the simulated receiver: the core made
// as the application makes it (the server's acquisition object and DSP controller on the
// receiver library), a loopback client's hand-shake, its commands, the audio stream to its
// UDP port, and the drop.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "engine/receiver/lib_functions.h"
#include "engine/receiver/usblib/firmware_image.h"
#include "engine/receiver/usblib/library.h"
#include "engine/receiver/usblib/stream_entries.h"
#include "platform/tests/config_home_fixture.h"
#include "platform/usb/sim_receiver.h"
#include "server/acq_board.h"
#include "server/main_wnd_core.h"
#include "server/password_hash.h"
#include "server/tests/main_wnd_rig.h"
#include "server/tests/output_rig.h"
#include "server/tests/session_rig.h"
#include "server/tolvane_out_over_ip.h"

namespace {

TEST(MainWndSessionThreads, WholeSessionOnTheSimulatedReceiver) {
    platform::testing::ScopedConfigHome home;
    const LibFunctionTable saved = LibTable();
    platform::SimReceiverOptions sim;
    sim.renumerationDelayMs = 1;
    sim.firmware = tolvaneusb::BuiltInFirmwareSegments();
    auto receiver = std::make_shared<platform::SimReceiver>(sim);
    tolvaneusb::LibraryOptions library;
    library.backend = receiver;
    library.tableName = "";
    ASSERT_EQ(tolvaneusb::LibraryInit(library, &LibTable()), 1);
    ASSERT_EQ(LibOpen(), 1);
    ASSERT_EQ(LibFirmwareDownload(), 0);

    server::MainWndOptions options;
    options.clock = server::CControlLoop::Clock::kManual;
    options.parts.makeInput = [](CNotifier& notifier, CStatus& settings) -> std::unique_ptr<CDspInput> {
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
    {
        server::CMainWnd core(options);
        main_wnd_rig::LogWaiter log(core);
        server::CStatus& s = core.Settings();
        s.ServerPort = 0;
        s.ServerBindIpAddr = 1;
        s.ServerIpAddr = "127.0.0.1";
        s.ServerNickName = "whole";
        s.ServerAllowUnaut = 1;
        s.ServerTimeoutUnaut = 0;
        s.DdcSamplingRateIdx = 0;
        s.VBFilterTaps = 64;
        core.SetReceiverPresent(true);
        ASSERT_EQ(core.Create(), 1);
        core.ApplySettings();
        core.SelectSource(server::kSourceServer);
        ASSERT_TRUE(core.Session()->ServerRunning());
        EXPECT_EQ(core.ReceiverSerial(), core.Settings().ReceiverSerial.load());

        output_rig::ClientPort udp;
        session_rig::TestClient tcp;
        ASSERT_TRUE(tcp.Connect(core.Session()->LocalPort()));
        ASSERT_EQ(tcp.ReadHello().header.kind, session::ServerHelloKind);
        auto config = session_rig::TestClient::DefaultConfig(udp.Port());
        config.rateIndex = 0;
        const auto bytes = tcp.ConfigBytes(config, session::kClientConfigBytes);
        tcp.Send(bytes.data(), bytes.size());
        const int reply = tcp.ReadReply().header.kind;
        EXPECT_TRUE(reply == session::ReplyAuthenticated || reply == session::ReplyUnauthenticated) << reply;
        core.Loop().Flush();
        ASSERT_TRUE(core.Session()->HandshakeDone());
        EXPECT_TRUE(core.Input()->IsRunning());
        EXPECT_EQ(core.Status().Label(server::StatusLabel::kSampleRate), "125 kS/s");

        // The receiver's samples come out of the whole chain as datagrams at the client.
        ASSERT_TRUE(udp.WaitFor(8));

        // Commands apply in order: the refused one is logged after the offset was applied.
        tcp.Send("1$22$3000=1$0$99=");
        ASSERT_TRUE(log.WaitFor("unable to parse cmd [1$0$99]"));
        core.Loop().Flush();
        EXPECT_EQ(core.Settings().FreqOffset, 3000);
        // The window's timers run on the loop beside the streaming chain.
        core.Loop().AdvanceMs(1000);
        EXPECT_NE(core.Status().Label(server::StatusLabel::kDataRate), "0 kbps");
        // The labels follow what the client's commands changed.
        EXPECT_EQ(core.Status().Label(server::StatusLabel::kFrequency),
                  server::FormatFrequencyLabel(static_cast<std::int64_t>(core.Settings().CenterFreq) - 3000));

        tcp.Close();
        ASSERT_TRUE(log.WaitFor("] dropped"));
        core.Loop().Flush();
        EXPECT_FALSE(core.Session()->ConnectionAdmitted());
        EXPECT_FALSE(core.Input()->IsRunning());
        core.Shutdown();
        EXPECT_FALSE(core.Log().FileOpen());
    }
    LibTable() = saved;
}

}  // namespace
