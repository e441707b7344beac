#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "server/tests/session_rig.h"

namespace {

using namespace session_rig;

// The commands the log counts as dropped: the sum of its "N commands dropped" lines.
int DroppedInLog(FakeOwner& owner) {
    static const std::regex kCount(R"(^WARNING! .*\b(\d+) (waiting )?commands? dropped$)");
    int n = 0;
    for (const LogLine& line : owner.log.Get()) {
        std::smatch m;
        if (std::regex_match(line.text, m, kCount)) n += std::stoi(m[1]);
    }
    return n;
}

// Sends `count` commands in one send, then a command too long twice, the second only once the
// first is said: a line from a later receive, so every receive of the commands has ended.
void SendFlood(TestClient& client, Rig& rig, int count) {
    std::string stream;
    for (int i = 0; i < count; ++i) stream += "1$21$-120=";
    const std::string tooLong(server::CCommandCollector::kMaxCommandChars + 5, 'c');
    client.Send(stream + tooLong);
    ASSERT_TRUE(rig.owner.WaitCount("WARNING! cmd too long", 1));
    client.Send(tooLong);
    ASSERT_TRUE(rig.owner.WaitCount("WARNING! cmd too long", 2));
    rig.loop.Flush();
}

TEST(SessionCommands, LogsRefusedCommandsAndKeepsTheSession) {
    Rig rig;
    TestClient client;
    rig.StartSession(client);
    // A command that names an object of the table is logged up to its first "$" (the
    // object turned it down); one that names none is logged whole.
    struct Refused {
        const char* sent;
        const char* logged;
    };
    const Refused kRefused[] = {
        {"zzz", "zzz"},          // no "$"
        {"2$0$1", "2$0$1"},      // no object 2
        {"-1$0$1", "-1$0$1"},    // no object -1
        {"x$34$", "x$34$"},      // no object number
        {"1$44$0", "1"},         // id beyond 43
        {"0$5$1", "0"},          // board id beyond 4
        {"1$14$1", "1"},         // second argument missing
        {"1$0$99", "1"},         // out of range
    };
    std::string stream;
    for (const Refused& r : kRefused) stream += std::string(r.sent) + "=";
    stream += std::string(70, 'c') + "=";
    stream += std::string("1$0\0$3=", 7);
    stream += "1$21$-120=";
    client.Send(stream);
    ASSERT_TRUE(rig.dsp.WaitApplied(2));
    rig.loop.Flush();
    EXPECT_EQ(rig.owner.Count("WARNING! unable to parse cmd [zzz]"), 1);
    EXPECT_EQ(rig.owner.Count("WARNING! unable to parse cmd [2$0$1]"), 1);
    EXPECT_EQ(rig.owner.Count("WARNING! unable to parse cmd [-1$0$1]"), 1);
    EXPECT_EQ(rig.owner.Count("WARNING! unable to parse cmd [x$34$]"), 1);
    // "1$44$0", "1$14$1", "1$0$99" and "1$0\0$3".
    EXPECT_EQ(rig.owner.Count("WARNING! unable to parse cmd [1]"), 4);
    EXPECT_EQ(rig.owner.Count("WARNING! unable to parse cmd [0]"), 1);
    EXPECT_EQ(rig.owner.Count("WARNING! cmd too long [" + std::string(65, 'c') + "]"), 1);
    EXPECT_EQ(rig.owner.Count("WARNING! unable to parse cmd [cccc]"), 1);
    EXPECT_EQ(rig.dsp.log.Count("SetDemodulator"), 0);
    EXPECT_EQ(rig.dsp.log.Count("SetAttenuator"), 0);
    EXPECT_EQ(rig.dsp.log.Last(), "SetNoiseBlankerLevel(-120)");
    // One byte at a time works as well.
    for (const char c : std::string("1$34$=")) client.Send(&c, 1);
    EXPECT_TRUE(rig.dsp.WaitApplied(3));
    EXPECT_TRUE(rig.session->HandshakeDone());
}

// The clock stands still while the commands arrive, so the budget alone decides how many
// are applied; the rest wait their turn in order.
TEST(SessionCommands, AppliesFiftyPerSecondInOrder) {
    Rig rig;
    TestClient client;
    rig.StartSession(client);
    std::string stream;
    for (int i = 0; i < 120; ++i) stream += "1$21$" + std::to_string(-200 + i) + "=";
    client.Send(stream);
    for (const int expected : {50, 100, 120}) {
        ASSERT_TRUE(rig.dsp.WaitApplied(1 + expected));
        rig.loop.Flush();
        EXPECT_EQ(rig.dsp.log.Count("SetNoiseBlankerLevel"), expected);
        rig.loop.AdvanceMs(1000);
    }
    int level = -201;
    for (const std::string& call : rig.dsp.log.Calls()) {
        if (call.rfind("SetNoiseBlankerLevel(", 0) != 0) continue;
        EXPECT_EQ(std::stoi(call.substr(21)), level + 1);
        level = std::stoi(call.substr(21));
    }
    EXPECT_EQ(level, -81);
}

// Past the backlog commands are dropped, counted in one line after the receive and in one
// more once the backlog has drained.
TEST(SessionCommands, DropsWhatOverflowsTheBacklogAndCountsIt) {
    Rig rig;
    TestClient client;
    rig.StartSession(client);
    const int sent = 1000;
    client.Send(std::string(static_cast<std::size_t>(sent), '='));  // empty commands, refused
    ASSERT_TRUE(rig.owner.WaitCount("WARNING! command backlog full", 1));
    ASSERT_TRUE(rig.owner.WaitCount("unable to parse cmd []", 50));
    rig.loop.Flush();
    EXPECT_EQ(rig.owner.Count("unable to parse cmd []"), 50);
    const auto dropped = [&] { return DroppedInLog(rig.owner); };
    const int first = dropped();
    EXPECT_GE(first, sent - static_cast<int>(CTolvaneOutOverIp::kMaxCommandBacklog) - 50);
    EXPECT_LE(first, sent - static_cast<int>(CTolvaneOutOverIp::kMaxCommandBacklog));
    for (int second = 0; second < 8; ++second) rig.loop.AdvanceMs(1000);
    EXPECT_EQ(rig.owner.Count("unable to parse cmd []") + dropped(), sent);
    EXPECT_EQ(rig.owner.Count(" commands dropped"), 1);
    EXPECT_TRUE(rig.session->HandshakeDone());
}

// With the budget spent and the clock standing still, 257 commands fill the backlog and
// one is dropped, which the log counts in the singular.
TEST(SessionCommands, CountsOneDroppedCommandInTheSingular) {
    Rig rig;
    TestClient client;
    rig.StartSession(client);
    std::string budget;
    for (int i = 0; i < server::CCommandBudget::kCommandsPerSecond; ++i) budget += "1$21$-120=";
    client.Send(budget);
    ASSERT_TRUE(rig.dsp.WaitApplied(1 + server::CCommandBudget::kCommandsPerSecond));
    std::string overflow;
    for (std::size_t i = 0; i <= CTolvaneOutOverIp::kMaxCommandBacklog; ++i) overflow += "1$21$-110=";
    client.Send(overflow);
    ASSERT_TRUE(rig.owner.WaitCount("WARNING! command backlog full, 1 command dropped", 1));
    for (int second = 0; second < 7; ++second) rig.loop.AdvanceMs(1000);
    const auto calls = rig.dsp.log.Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetNoiseBlankerLevel(-110)"),
              static_cast<std::ptrdiff_t>(CTolvaneOutOverIp::kMaxCommandBacklog));
    EXPECT_EQ(rig.owner.Count("command dropped") + rig.owner.Count("commands dropped"), 1);
}

// 2300 commands in one send, read in many receives: every one the backlog had no room for
// is counted in the log within a second of the loop's clock, not when the backlog has
// drained, and with those applied makes the whole send.
TEST(SessionCommands, CountsEveryDroppedCommandWithinASecond) {
    Rig rig;
    TestClient client;
    rig.StartSession(client);
    constexpr int kSent = 2300;
    SendFlood(client, rig, kSent);
    rig.loop.AdvanceMs(CTolvaneOutOverIp::kDropLogIntervalMs);
    const int dropped = DroppedInLog(rig.owner);
    rig.Advance(10000);  // the backlog drains, 50 a second
    EXPECT_EQ(rig.dsp.log.Count("SetNoiseBlankerLevel") + dropped, kSent);
    EXPECT_EQ(DroppedInLog(rig.owner), dropped);  // none counted late
}

// A session that ends with commands dropped and not yet counted, and with commands waiting
// for their turn, counts both at its end; the next session starts with an empty count.
TEST(SessionCommands, CountsWhatTheBacklogHeldAtTheSessionsEnd) {
    Rig rig;
    TestClient client;
    rig.StartSession(client);
    constexpr int kSent = 2300;
    SendFlood(client, rig, kSent);
    client.Close();
    ASSERT_TRUE(rig.owner.WaitCount("Connection to [127.0.0.1:", 1));
    rig.loop.Flush();
    EXPECT_EQ(rig.dsp.log.Count("SetNoiseBlankerLevel") + DroppedInLog(rig.owner), kSent);
    EXPECT_EQ(rig.owner.Count("WARNING! session ended, "), 1);

    rig.StartSession(client);
    client.Send("1$21$-110=");
    ASSERT_TRUE(rig.dsp.WaitApplied(2 + server::CCommandBudget::kCommandsPerSecond + 1));
    rig.Advance(10000);
    client.Close();
    ASSERT_TRUE(rig.owner.WaitCount("Connection to [127.0.0.1:", 2));
    rig.loop.Flush();
    EXPECT_EQ(rig.dsp.log.Count("SetNoiseBlankerLevel") + DroppedInLog(rig.owner), kSent + 1);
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
