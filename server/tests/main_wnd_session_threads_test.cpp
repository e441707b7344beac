// A whole session through the server's window core on the simulated receiver: the core made
// as the application makes it (the server's acquisition object and DSP controller on the
// receiver library), a loopback client's hand-shake, its commands, the audio stream to its
// UDP port, and the drop.

#include <gtest/gtest.h>

#include "server/tests/sim_core_rig.h"

namespace {

TEST(MainWndSessionThreads, WholeSessionOnTheSimulatedReceiver) {
    sim_core_rig::SimCore sim;
    sim.Start();
    server::CMainWnd& core = *sim.core;
    main_wnd_rig::LogWaiter& log = *sim.log;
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

    // Commands apply in order: the refused one is logged after the offset was applied (by
    // its object's number: object 1 turned id 0's argument down).
    tcp.Send("1$22$3000=1$0$99=");
    ASSERT_TRUE(log.WaitFor("unable to parse cmd [1]"));
    core.Loop().Flush();
    EXPECT_EQ(core.Settings().FreqOffset, 3000);
    // The window's timers run on the loop beside the streaming chain.
    core.Loop().AdvanceMs(1000);
    EXPECT_NE(core.Status().Label(server::StatusLabel::kDataRate), "0 kbps");
    // The labels follow what the client's commands changed. The centre is read on the loop,
    // which parks the receiver (centre 0) when the session ends.
    std::int64_t centreHz = 0;
    core.Loop().Post([&] { centreHz = core.Settings().CenterFreq; });
    core.Loop().Flush();
    EXPECT_EQ(core.Status().Label(server::StatusLabel::kFrequency),
              server::FormatFrequencyLabel(centreHz - 3000));

    tcp.Close();
    ASSERT_TRUE(log.WaitFor("] dropped"));
    core.Loop().Flush();
    EXPECT_FALSE(core.Session()->ConnectionAdmitted());
    EXPECT_FALSE(core.Input()->IsRunning());
    core.Shutdown();
    EXPECT_FALSE(core.Log().FileOpen());
}

}  // namespace
