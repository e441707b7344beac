#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/tests/session_rig.h"

namespace {

using namespace session_rig;

TEST(SessionCommands, LogsRefusedCommandsAndKeepsTheSession) {
    Rig rig;
    TestClient client;
    rig.StartSession(client);
    std::string stream = "zzz=1$0$99=";
    stream += std::string(70, 'c') + "=";
    stream += std::string("1$0\0$3=", 7);
    stream += "1$21$-120=";
    client.Send(stream);
    ASSERT_TRUE(rig.dsp.WaitApplied(2));
    rig.loop.Flush();
    EXPECT_EQ(rig.owner.Count("WARNING! unable to parse cmd [zzz]"), 1);
    EXPECT_EQ(rig.owner.Count("WARNING! unable to parse cmd [1$0$99]"), 1);
    EXPECT_EQ(rig.owner.Count("WARNING! cmd too long [" + std::string(65, 'c') + "]"), 1);
    EXPECT_EQ(rig.owner.Count("WARNING! unable to parse cmd [cccc]"), 1);
    EXPECT_EQ(rig.owner.Count("WARNING! unable to parse cmd [1$0\\x00$3]"), 1);
    EXPECT_EQ(rig.dsp.log.Count("SetDemodulator"), 0);
    EXPECT_EQ(rig.dsp.log.Last(), "SetNoiseBlankerLevel(-120)");
    // One byte at a time works as well.
    for (const char c : std::string("1$34$=")) client.Send(&c, 1);
    EXPECT_TRUE(rig.dsp.WaitApplied(3));
    EXPECT_TRUE(rig.session->HandshakeDone());
}

// The clock stands still while the commands arrive, so the budget alone decides how many
// are applied; the rest wait in order, and past the backlog they are dropped and counted.
TEST(SessionCommands, AppliesFiftyPerSecondInOrderAndDropsBeyondTheBacklog) {
    Rig rig;
    TestClient client;
    rig.StartSession(client);
    const int sent = 400;
    std::string stream;
    for (int i = 0; i < sent; ++i) stream += "1$21$" + std::to_string(i) + "=";
    client.Send(stream);
    ASSERT_TRUE(rig.owner.WaitCount("WARNING! command backlog full", 1));
    ASSERT_TRUE(rig.dsp.WaitApplied(1 + 50));
    rig.loop.Flush();
    EXPECT_EQ(rig.dsp.log.Count("SetNoiseBlankerLevel"), 50);
    int applied = 50;
    for (int second = 1; second < 10; ++second) {
        rig.loop.AdvanceMs(1000);
        const int now = rig.dsp.log.Count("SetNoiseBlankerLevel");
        EXPECT_LE(now - applied, 50) << second;
        applied = now;
    }
    EXPECT_GE(applied, 256);
    EXPECT_LE(applied, 306);
    int level = -1;
    for (const std::string& call : rig.dsp.log.Calls()) {
        if (call.rfind("SetNoiseBlankerLevel(", 0) != 0) continue;
        const int value = std::stoi(call.substr(21));
        EXPECT_GT(value, level);
        level = value;
    }
    // Every command is either applied or counted as dropped in the log.
    int dropped = 0;
    for (const LogLine& line : rig.owner.log.Get()) {
        const auto at = line.text.find(" commands dropped");
        if (at == std::string::npos) continue;
        const auto from = line.text.rfind(' ', at - 1);
        dropped += std::stoi(line.text.substr(from + 1, at - from - 1));
    }
    EXPECT_EQ(applied + dropped, sent);
    EXPECT_LE(rig.owner.Count(" commands dropped"), 2);
}

TEST(SessionCommands, AppliesHeavyCommandsTwoPerSecond) {
    Rig rig;
    TestClient client;
    rig.StartSession(client);
    client.Send("1$37$0=1$37$1=1$37$2=1$37$3=1$37$4=1$34$=");
    ASSERT_TRUE(rig.dsp.WaitApplied(1 + 2));
    rig.loop.Flush();
    EXPECT_EQ(rig.dsp.log.Count("SetSampleRate"), 2);
    rig.loop.AdvanceMs(1000);
    ASSERT_TRUE(rig.dsp.WaitApplied(1 + 4));
    rig.loop.Flush();
    EXPECT_EQ(rig.dsp.log.Count("SetSampleRate"), 4);
    EXPECT_EQ(rig.dsp.log.Count("KeepAlive"), 1);  // waits behind them, in order
    rig.loop.AdvanceMs(1000);
    ASSERT_TRUE(rig.dsp.WaitApplied(1 + 6));
    EXPECT_EQ(rig.dsp.log.Last(), "KeepAlive()");
}

}  // namespace
