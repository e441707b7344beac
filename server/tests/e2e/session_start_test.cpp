// What the server program applies for the receiver program's network input, end to end on
// loopback: the audio delay its dialog offers in seconds, and a new session's coding, which
// comes from that session's configuration and not from how the session before it ended.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/control/controller_tables.h"
#include "server/tests/e2e/e2e_measure.h"
#include "server/tests/e2e/remote_client.h"
#include "server/tests/e2e/server_process.h"
#include "testsupport/time_scale.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPassword = "St4rt-pw";

// The dialog's steps 1 and 2 s: the delay line restarts with silence for as long as its delay,
// then the tone comes back. The chain's end runs at 31.25 kS/s, so the silence is that many
// samples a second (give or take the blocks it starts and ends in).
TEST(SessionStart, TheAudioDelayIsTheDialogsSeconds) {
    ServerProcess server({.serverMode = 0, .address = "127.0.0.155", .password = kPassword});
    ASSERT_TRUE(server.Start()) << server.Failure();
    RemoteClient client(server.Address(), server.Port(), kPassword);
    ASSERT_EQ(client.Start(), 1) << server.LogText();
    ASSERT_NEAR(WaitForTone(client, RemoteClient::kToneHz).frequencyHz, RemoteClient::kToneHz, 5.0);
    // A block is quiet when it stays far below the tone.
    constexpr double kQuiet = 1e-4;
    constexpr std::int64_t kBlock = 1024;
    for (const int step : {0, 1}) {
        SCOPED_TRACE(step);
        const int seconds = step == 0 ? 1 : 2;
        client.Dsp().SetStreamDelayEnable(0);
        client.Status().StrDelayIdx = step;
        const auto from = Clock::now();
        // As the dialog does: the step (command 41), then the switch (command 40).
        client.Dsp().SetStreamDelayEnable(1);
        // The silence has come and gone once the tone is back after it.
        const auto until = from + testsupport::Scaled(30s);
        while (client.Sink().LongestQuietSince(from, kQuiet) == 0 && Clock::now() < until) {
            client.Sink().LatestAfter(Clock::now(), kBlock);
        }
        EXPECT_NEAR(WaitForTone(client, RemoteClient::kToneHz).frequencyHz, RemoteClient::kToneHz,
                    5.0);
        const std::int64_t quiet = client.Sink().LongestQuietSince(from, kQuiet);
        RecordProperty("quiet_samples_" + std::to_string(seconds) + "s", std::to_string(quiet));
        EXPECT_NEAR(static_cast<double>(quiet), RemoteClient::kOutputRateHz * seconds,
                    2.0 * kBlock);
    }
    EXPECT_TRUE(server.Alive());
}

// The first session ends on mono audio (command 36 with the real-output switch on); the next
// one asks for the USER demodulator, whose output is I/Q, in its configuration and sends no
// command: its audio is I/Q from its first block on. Mono arrives as equal parts.
TEST(SessionStart, EachSessionStartsOnTheCodingItsConfigurationAsksFor) {
    ServerProcess server({.serverMode = 0, .address = "127.0.0.156", .password = kPassword});
    ASSERT_TRUE(server.Start()) << server.Failure();
    {
        RemoteClient first(server.Address(), server.Port(), kPassword);
        first.Status().DemIdx = 8;  // USER: its own command 36 asks for I/Q
        ASSERT_EQ(first.Start(), 1) << server.LogText();
        first.SendRaw("1$36$0$1=");
        ASSERT_FALSE(first.Sink().FirstSamples(AudioSink::kFirstSamples).empty());
        const auto late = first.Sink().LatestAfter(Clock::now(), 4096);
        ASSERT_FALSE(late.empty());
        int unequal = 0;
        for (const Vsp64fc& x : late) unequal += x.re != x.im ? 1 : 0;
        EXPECT_EQ(unequal, 0) << "the session should end on mono";
        first.Stop();
        ASSERT_TRUE(server.WaitLog("Connection to [127.0.0.1:"));
    }
    RemoteClient next(server.Address(), server.Port(), kPassword);
    next.Status().DemIdx = 8;
    ASSERT_EQ(next.StartConfigurationOnly(), 1) << server.LogText();
    const auto samples = next.Sink().FirstSamples(AudioSink::kFirstSamples);
    ASSERT_EQ(samples.size(), AudioSink::kFirstSamples);
    int sounding = 0;
    int unequal = 0;
    for (const Vsp64fc& x : samples) {
        if (x.re == 0.0 && x.im == 0.0) continue;  // the chain's first silence says nothing
        ++sounding;
        unequal += x.re != x.im ? 1 : 0;
    }
    ASSERT_GT(sounding, 1000);
    EXPECT_GT(unequal, sounding * 9 / 10) << unequal << " of " << sounding;
    next.Stop();
    EXPECT_TRUE(server.Alive());
}

// A client that asks for no interval of its own gets the main lines a session starts with: one
// a second (the start interval of 1 s, the ratio 1), in the first session after the server's
// start as in every later one. The server asks its queues for that interval before the
// stream has a rate; the frames must follow it once the stream gives one, not the queue's
// own spacing of 40 blocks, which the mode's cap would pass on as tens of lines a second.
// A busy machine only delays lines, so a span from one line to a later one holds at most a
// line a second and the lines it bunches up: two are allowed.
TEST(SessionStart, EverySessionGetsItsMainLinesASecondApart) {
    ServerProcess server({.serverMode = 0, .address = "127.0.0.157", .password = kPassword});
    ASSERT_TRUE(server.Start()) << server.Failure();
    const char* const kSessions[] = {"first", "second"};
    for (int n = 0; n < 2; ++n) {
        SCOPED_TRACE(std::string(kSessions[n]) + " session");
        RemoteClient client(server.Address(), server.Port(), kPassword);
        const auto connected = Clock::now();
        ASSERT_EQ(client.Start(), 1) << server.LogText();
        const SpectrumLine first = client.MainLineAfter(connected);
        ASSERT_FALSE(first.values.empty());
        const SpectrumLine last = client.MainLineAfter(first.at + 3s);
        ASSERT_FALSE(last.values.empty());
        const double seconds = std::chrono::duration<double>(last.at - first.at).count();
        const int lines = last.serial - first.serial;
        RecordProperty(std::string("main_lines_") + kSessions[n],
                       std::to_string(lines) + " in " + std::to_string(seconds) + " s");
        EXPECT_LE(lines, seconds + 2.0) << seconds << " s";
        client.Stop();
        // The next session connects once the server has let this one go.
        ASSERT_TRUE(server.WaitLog("Connection to [127.0.0.1:", n + 1));
    }
    EXPECT_TRUE(server.Alive());
}

}  // namespace
}  // namespace e2e
