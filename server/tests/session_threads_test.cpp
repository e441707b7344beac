#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/tests/session_rig.h"

namespace {

using namespace session_rig;

constexpr int kClose = CTolvaneOutOverIp::kRefusalCloseMs;

// With the clock standing still every connection of the storm is answered: a refusal waits
// on a timer, never on the accept thread. Meanwhile the session's commands keep flowing.
TEST(SessionThreads, AStormOfConnectsNeverDelaysTheAcceptLoopOrTheSession) {
    Rig rig;
    TestClient first;
    rig.StartSession(first);
    std::thread commands([&] {
        for (int i = 0; i < 40; ++i) first.Send("1$21$" + std::to_string(-200 + i) + "=");
    });
    std::vector<std::unique_ptr<TestClient>> storm;
    int refused = 0;
    int dropped = 0;
    for (int i = 0; i < 30; ++i) {
        auto client = std::make_unique<TestClient>();
        ASSERT_TRUE(client->Connect(rig.Port(), "127.0.0.2"));
        const int kind = client->ReadFirstKind();
        if (kind == session::ReplyRefused) {
            ++refused;
        } else {
            EXPECT_EQ(kind, 0);  // the pool was full: closed at once, unanswered
            ++dropped;
        }
        storm.push_back(std::move(client));
    }
    commands.join();
    EXPECT_GE(refused, 1);
    EXPECT_EQ(refused + dropped, 30);
    EXPECT_TRUE(rig.owner.WaitCount("Connection from [127.0.0.2:", refused));
    ASSERT_TRUE(rig.dsp.WaitApplied(1 + 40));
    rig.loop.AdvanceMs(kClose);
    for (auto& client : storm) EXPECT_TRUE(client->WaitClosed());
    first.Send("1$34$=");
    EXPECT_TRUE(rig.dsp.WaitApplied(1 + 40 + 1));
    EXPECT_TRUE(rig.session->HandshakeDone());
}

// A session dropped while its client still sends commands ends cleanly, and the commands
// of the next session are neither lost nor mixed with the old ones.
TEST(SessionThreads, ASessionDroppedWhileCommandsFlowLeavesTheNextOneWhole) {
    Rig rig;
    for (int round = 0; round < 5; ++round) {
        TestClient client;
        rig.StartSession(client);
        std::thread flood([&] {
            for (int i = 0; i < 100; ++i) {
                if (send(client.fd(), "1$21$-70=", 9, MSG_NOSIGNAL) != 9) break;
            }
        });
        rig.session->DropClient();
        EXPECT_TRUE(client.WaitClosed());
        flood.join();
        ASSERT_TRUE(rig.owner.WaitCount("Connection to [127.0.0.1:", round + 1));
    }
    TestClient last;
    rig.StartSession(last);
    const int before = rig.dsp.applied.Get();
    last.Send("1$21$-100=1$34$=");
    ASSERT_TRUE(rig.dsp.WaitApplied(before + 2));
    rig.loop.Flush();
    EXPECT_EQ(rig.dsp.log.Last(), "KeepAlive()");
    EXPECT_TRUE(rig.session->HandshakeDone());
}

// Each connection checked during a reload sees the old list or the new one, whole.
TEST(SessionThreads, ReloadsTheBlacklistWhileClientsConnect) {
    const auto folder = std::filesystem::path(::testing::TempDir()) / "session_reload";
    std::filesystem::create_directories(folder);
    const auto listed = folder / "listed.txt";
    const auto empty = folder / "empty.txt";
    std::ofstream(listed) << "127.0.0.4\n";
    std::ofstream(empty) << "# nothing\n";
    // The admitted connections end without a hand-shake: without the penalty their address
    // may connect again at once, and only the blacklist refuses it.
    Rig::Options options;
    options.handshakePenalty = false;
    Rig rig(options);
    std::atomic<bool> done{false};
    std::thread reloader([&] {
        for (int i = 0; i < 2000 && !done.load(); ++i) {
            EXPECT_EQ(rig.session->ReadBlacklist(i % 2 ? listed : empty, false), i % 2);
        }
    });
    int admitted = 0;
    int refused = 0;
    // In a function of its own, so that a failed assertion still stops the reloader.
    const auto connectAll = [&] {
        for (int i = 0; i < 20; ++i) {
            TestClient client;
            const int kind = rig.Connect(client, "127.0.0.4");
            if (kind == session::ServerHelloKind) {
                client.Close();
                ASSERT_TRUE(rig.owner.WaitCount("Connection to [127.0.0.4:", ++admitted));
            } else {
                ASSERT_EQ(kind, session::ReplyRefused);
                ++refused;
                rig.loop.AdvanceMs(kClose);
                EXPECT_TRUE(client.WaitClosed());
            }
        }
    };
    connectAll();
    done.store(true);
    reloader.join();
    EXPECT_EQ(admitted + refused, 20);
    EXPECT_EQ(rig.owner.Count("Blacklist rule: \"127.0.0.4\""), refused);
    std::filesystem::remove_all(folder);
}

}  // namespace
