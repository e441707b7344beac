// Every command of the command table with hostile values, in a real session with the server
// program: each argument in turn not a number, infinite, huge, at the ends of int, 0, -1 or a
// size that is no power of two, the others ordinary. The server applies what lies in range
// and refuses the rest; it must survive all of it (the sanitizer build stops at the first
// overflow), and the sessions after it must get what they get from a fresh server: one that
// sends only its configuration, and one that sends the receiver program's ordinary commands.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "server/tests/e2e/e2e_measure.h"
#include "server/tests/e2e/remote_client.h"
#include "server/tests/e2e/server_process.h"
#include "testsupport/time_scale.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPassword = "H0stile-pw";

// A command of the table: its text up to the arguments, and an ordinary value for each.
struct CommandShape {
    const char* head;
    std::vector<const char*> ordinary;
    bool heavy = false;  // re-plans a transform or loads a bitstream: two a second
};

const std::vector<CommandShape>& AllCommands() {
    // clang-format off
    static const std::vector<CommandShape> kCommands = {
        {"0$0$", {"3"}}, {"0$1$", {"1"}}, {"0$2$", {}}, {"0$3$", {"0", "1"}},
        {"0$4$", {"80000000"}},
        {"1$0$", {"4"}}, {"1$1$", {"0"}}, {"1$2$", {"0"}}, {"1$3$", {"0.1"}}, {"1$4$", {"0.01"}},
        {"1$5$", {"0.1"}}, {"1$6$", {"0"}}, {"1$7$", {"0"}}, {"1$8$", {"0"}}, {"1$9$", {"0"}},
        {"1$10$", {"-2"}}, {"1$11$", {"-3"}}, {"1$12$", {"0"}}, {"1$13$", {"0.000007"}},
        {"1$14$", {"1", "-73"}}, {"1$15$", {"1", "-110"}}, {"1$16$", {"25"}}, {"1$17$", {}},
        {"1$18$", {"0"}}, {"1$19$", {"0"}}, {"1$20$", {"0", "1"}}, {"1$21$", {"-130"}},
        {"1$22$", {"0"}}, {"1$23$", {"0"}}, {"1$24$", {"1"}}, {"1$25$", {"14010000"}},
        {"1$26$", {}}, {"1$27$", {"1024", "1", "822"}, true}, {"1$28$", {"100"}},
        {"1$29$", {"1"}}, {"1$30$", {"256", "1"}, true}, {"1$31$", {"100"}}, {"1$32$", {"80"}},
        {"1$33$", {"100"}}, {"1$34$", {}}, {"1$35$", {"-0.1", "0.1"}}, {"1$36$", {"1500", "1"}},
        {"1$37$", {"0"}, true}, {"1$38$", {"1"}}, {"1$39$", {"0"}}, {"1$40$", {"0"}},
        {"1$41$", {"1"}}, {"1$42$", {"50"}}, {"1$43$", {"0"}},
    };
    // clang-format on
    return kCommands;
}

const char* const kHostile[] = {"nan",         "inf",        "-inf", "1e308",   "-1e308",
                                "-2147483648", "2147483647", "0",    "-1",      "3e38",
                                "-3e38",       "1000",       "3000", "0.000001"};
// The heavy commands take two a second: their integer arguments get the values that matter to
// an integer, one argument at a time.
const char* const kHostileHeavy[] = {"nan", "1e308", "-2147483648", "2147483647",
                                     "0",   "-1",    "1000",        "3000"};

std::string Text(const char* head, const std::vector<std::string>& args) {
    std::string text = head;
    for (std::size_t i = 0; i < args.size(); ++i) text += (i ? "$" : "") + args[i];
    return text + "=";
}

// Each argument of each command in turn set to each hostile value, the others ordinary; for
// the light commands of two or three arguments, also all of them at once; commands without
// arguments with one they ignore. The heavy ones are spread among the light ones, so that no
// stretch of them holds up the client's keep-alives behind them for long.
std::vector<std::string> HostileCommands() {
    std::vector<std::string> light;
    std::vector<std::string> heavy;
    for (const CommandShape& c : AllCommands()) {
        const std::size_t n = c.ordinary.size();
        std::vector<std::string>& texts = c.heavy ? heavy : light;
        if (n == 0) {
            texts.push_back(Text(c.head, {"1e308"}));
            continue;
        }
        const std::vector<const char*> values =
            c.heavy ? std::vector<const char*>(std::begin(kHostileHeavy), std::end(kHostileHeavy))
                    : std::vector<const char*>(std::begin(kHostile), std::end(kHostile));
        for (const char* v : values) {
            for (std::size_t p = 0; p < n; ++p) {
                std::vector<std::string> args(c.ordinary.begin(), c.ordinary.end());
                args[p] = v;
                texts.push_back(Text(c.head, args));
            }
            if (n > 1 && !c.heavy) texts.push_back(Text(c.head, std::vector<std::string>(n, v)));
        }
    }
    std::vector<std::string> texts;
    const std::size_t every = light.size() / heavy.size() + 1;
    for (std::size_t i = 0, h = 0; i < light.size() || h < heavy.size(); ++i) {
        if (i < light.size()) texts.push_back(light[i]);
        if (i % every == 0 && h < heavy.size()) texts.push_back(heavy[h++]);
    }
    return texts;
}

struct Reading {
    ToneReading tone;
    std::size_t mainValues = 0;
    double mainScale = 0.0;
    int mainPeak = -1;
    double mainMedianDb = 0.0;
};

// The tone at the chain's end once the AGC has settled (two readings in a row within 0.5 dB),
// and the next main spectrum line.
Reading Read(RemoteClient& client) {
    Reading r;
    r.tone = WaitForTone(client, RemoteClient::kToneHz);
    for (int i = 0; i < 40; ++i) {
        const auto samples = client.Sink().LatestAfter(Clock::now(), kToneSamples);
        if (samples.empty()) break;
        const ToneReading next = ReadTone(samples);
        const bool settled = std::abs(next.levelDb - r.tone.levelDb) < 0.5;
        r.tone = next;
        if (settled) break;
    }
    const SpectrumLine line = client.MainLineAfter(Clock::now());
    r.mainValues = line.values.size();
    r.mainScale = line.scale;
    if (!line.values.empty()) {
        const int n = static_cast<int>(line.values.size());
        r.mainPeak = PeakIndex(line.values, 0, n);
        r.mainMedianDb = Median(line.values, 0, n);
    }
    return r;
}

// A session of the receiver program's network input: only its configuration, or the
// commands it sends after it; read, then ended, once the server has it.
Reading Session(ServerProcess& server, bool configurationOnly) {
    const int ended = server.CountLog("Connection to [127.0.0.1:");
    RemoteClient client(server.Address(), server.Port(), kPassword);
    const int started = configurationOnly ? client.StartConfigurationOnly() : client.Start();
    EXPECT_EQ(started, 1) << server.LogText();
    const Reading r = Read(client);
    client.Stop();
    EXPECT_TRUE(server.WaitLog("Connection to [127.0.0.1:", ended + 1));
    return r;
}

void ExpectSame(const Reading& fresh, const Reading& after, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(after.tone.frequencyHz, fresh.tone.frequencyHz, 5.0);
    EXPECT_NEAR(after.tone.levelDb, fresh.tone.levelDb, 1.5);
    EXPECT_EQ(after.mainValues, fresh.mainValues);
    EXPECT_EQ(after.mainScale, fresh.mainScale);
    EXPECT_NEAR(after.mainPeak, fresh.mainPeak, 1);
    EXPECT_NEAR(after.mainMedianDb, fresh.mainMedianDb, 3.0);
}

// Commands that bring the main spectrum back to what the hostile session's own client
// decodes, with the zoom `z` as a mark: a line of scale 125 / 2^z kHz comes only once every
// command sent before them has had its turn.
std::string Mark(int z) {
    return "1$37$0=1$27$1024$1$822=1$12$0=1$29$1.000000=1$43$" + std::to_string(z) + "=";
}

TEST(HostileCommands, LeaveTheNextSessionsWhatAFreshServerGivesThem) {
    // Fewer than the server's backlog of waiting commands at a time, the mark included.
    constexpr std::size_t kBatch = 150;
    ServerProcess server({.serverMode = 0, .address = "127.0.0.150", .password = kPassword});
    ASSERT_TRUE(server.Start()) << server.Failure();
    const Reading freshConfigured = Session(server, true);
    const Reading freshOrdinary = Session(server, false);
    ASSERT_NEAR(freshConfigured.tone.frequencyHz, RemoteClient::kToneHz, 5.0) << server.LogText();
    ASSERT_GT(freshConfigured.mainValues, 0u);
    ASSERT_GT(freshOrdinary.mainValues, 0u);

    {
        RemoteClient hostile(server.Address(), server.Port(), kPassword);
        ASSERT_EQ(hostile.Start(), 1) << server.LogText();
        const std::vector<std::string> texts = HostileCommands();
        RecordProperty("hostile_commands", std::to_string(texts.size()));
        int z = 1;
        for (std::size_t from = 0; from < texts.size(); from += kBatch) {
            std::string batch;
            for (std::size_t i = from; i < std::min(texts.size(), from + kBatch); ++i) {
                batch += texts[i];
            }
            z = 3 - z;  // 2, 1, 2, ...: never the zoom of the mark before
            hostile.SendRaw(batch + Mark(z));
            const double scale = 125.0 / (1 << z);
            const auto until = Clock::now() + testsupport::Scaled(120s);
            SpectrumLine line;
            while (line.scale != scale && Clock::now() < until) {
                line = hostile.MainLineAfter(Clock::now(), 5000ms);
            }
            ASSERT_EQ(line.scale, scale) << "batch from " << from << "\n" << server.LogText();
            ASSERT_TRUE(server.Alive());
        }
        EXPECT_EQ(server.CountLog("commands dropped"), 0);
        // The next session comes once the server has let this one go: before, its connect
        // would find the place still taken and be told the server is busy.
        const int ended = server.CountLog("Connection to [127.0.0.1:");
        hostile.Stop();
        ASSERT_TRUE(server.WaitLog("Connection to [127.0.0.1:", ended + 1)) << server.LogText();
    }

    ExpectSame(freshConfigured, Session(server, true), "configuration only");
    ExpectSame(freshOrdinary, Session(server, false), "ordinary commands");
    EXPECT_TRUE(server.Alive());
}

}  // namespace
}  // namespace e2e
