/*
 * Tests CDirectoryAnnouncer, driven by a manual-clock loop with a UDP socket on loopback that
 * plays the directory. Datagrams are read back and deciphered for checking. A FakeState supplies
 * whether the server runs and whether a client is admitted. A scripted resolver supplies the
 * directory's address and records each lookup, and a rig gathers log lines. The tests step time
 * with AdvanceMs and call Settle after steps that may start a resolution. Across them, the
 * announcer must send one announcement each 30 s and resolve again every 60 s, log only address
 * changes and failures, stay silent when unlisted or stopped, and keep announcing while a
 * resolution hangs.
 */
#include "server/directory_announcer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <random>
#include <vector>

#include "engine/net/session_cipher.h"
#include "engine/net/session_messages.h"
#include "platform/net/ipv4.h"
#include "platform/net/resolve.h"
#include "server/control_loop.h"
#include "server/password_hash.h"
#include "server/status.h"

namespace {

using server::CControlLoop;
using server::CDirectoryAnnouncer;

// The exact size each announcement datagram must have, which is also the length stored in its
// header.
constexpr int kBytes = server::CTolvaneUdpOutput::kAnnouncementBytes;

// A UDP socket on port 8010 of a loopback address of its own (127.x.y.z, x > 0, so that
// runs of this test in parallel and the other loopback tests keep apart).
class DirectoryStub {
public:
    DirectoryStub() {
        std::random_device seed;
        std::mt19937 pick(seed());
        std::uniform_int_distribution<int> part(1, 254);
        // Up to 50 random 127.x.y.z addresses, each part from 1 to 254, are tried until one binds;
        // a socket that fails to bind is closed. Ready() is false if none bound.
        for (int attempt = 0; attempt < 50 && fd_ < 0; ++attempt) {
            const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(server::kDirectoryPort);
            a.sin_addr.s_addr =
                htonl((127u << 24) | (part(pick) << 16) | (part(pick) << 8) | part(pick));
            if (bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) {
                fd_ = fd;
                address_ = a.sin_addr.s_addr;
            } else {
                close(fd);
            }
        }
    }
    ~DirectoryStub() {
        if (fd_ >= 0) close(fd_);
    }
    bool Ready() const { return fd_ >= 0; }
    std::uint32_t Address() const { return address_; }
    std::string Text() const { return platform::Ipv4Text(address_); }

    // Every datagram waiting now, deciphered. The announcer sends from the loop's thread
    // before AdvanceMs returns, so what was sent is already queued on loopback.
    std::vector<std::vector<std::uint8_t>> Take() {
        std::vector<std::vector<std::uint8_t>> got;
        // At most 100 datagrams are read, and poll with a zero timeout stops at the first empty
        // check, so Take never blocks. Datagrams shorter than six bytes are kept as received,
        // without deciphering.
        for (int i = 0; i < 100; ++i) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 0) != 1) break;
            std::vector<std::uint8_t> d(2048);
            const ssize_t n = recv(fd_, d.data(), d.size(), 0);
            if (n < 0) break;
            d.resize(static_cast<std::size_t>(n));
            if (n >= 6) cipher_.DecryptMessage(d.data(), d.size());
            got.push_back(std::move(d));
        }
        return got;
    }

private:
    int fd_ = -1;
    std::uint32_t address_ = 0;
    SessionCipher cipher_;
};

// Both flags are atomic because the test thread changes them while the announcer reads them from
// the loop's thread.
struct FakeState : server::IDirectoryState {
    std::atomic<bool> running{true};
    std::atomic<bool> admitted{false};
    bool ServerRunning() const override { return running; }
    bool ClientAdmitted() const override { return admitted; }
};

// Answers resolutions from a script, the last answer repeating; records the hosts asked.
class ScriptedResolver {
public:
    explicit ScriptedResolver(std::vector<std::optional<std::uint32_t>> answers)
        : answers_(std::move(answers)) {}
    CDirectoryAnnouncer::Resolver Function() {
        return [this](const std::string& host) {
            std::lock_guard<std::mutex> guard(lock_);
            hosts_.push_back(host);
            // The call count picks the answer, held at the last one: with {a, b} the first lookup
            // gives a, and the second and every later one give b.
            return answers_[std::min(hosts_.size(), answers_.size()) - 1];
        };
    }
    std::vector<std::string> Hosts() {
        std::lock_guard<std::mutex> guard(lock_);
        return hosts_;
    }

private:
    std::mutex lock_;
    std::vector<std::optional<std::uint32_t>> answers_;
    std::vector<std::string> hosts_;
};

// The default settings list the server and set a host, so each test changes only what it checks.
// The log is guarded because log lines may come from a thread other than the test's.
struct AnnouncerRig {
    CControlLoop loop{CControlLoop::Clock::kManual};
    server::CStatus settings{server::MinimumHashLimits()};
    FakeState state;
    std::mutex logLock;
    std::vector<std::string> log;

    AnnouncerRig() {
        settings.ServerListOnDir = 1;
        settings.DirectoryHost = "directory.test";
    }
    CDirectoryAnnouncer::LogFunction Log() {
        return [this](std::string_view text, bool) {
            std::lock_guard<std::mutex> guard(logLock);
            log.emplace_back(text);
        };
    }
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> guard(logLock);
        return log;
    }
};

TEST(CDirectoryAnnouncer, AnnouncesEvery30sWithTheServersFields) {
    DirectoryStub stub;
    ASSERT_TRUE(stub.Ready());
    AnnouncerRig rig;
    auto& s = rig.settings;
    s.ServerMode = 1;
    s.ServerNickName = "sixteen-chars-ab";  // exactly the field: sent unterminated
    s.ServerDomainName = "sdr.example.org";
    s.ServerPort = 50001;
    s.ServerCountry = "Italy";
    s.ServerLong = "12.49E";
    s.ServerLat = "41.89N";
    s.ServerAllowUnaut = 1;
    s.ReceiverSerial.store(12345);
    ScriptedResolver resolver({stub.Address()});
    CDirectoryAnnouncer announcer(&rig.loop, &rig.settings, &rig.state, rig.Log(),
                                  resolver.Function());
    announcer.Start();
    announcer.Settle();
    EXPECT_TRUE(announcer.Listed());
    EXPECT_EQ(announcer.Address(), stub.Text());

    // The first announcement is due at exactly 30000 ms: nothing at 29999, then one datagram after
    // one more millisecond.
    rig.loop.AdvanceMs(29999);
    EXPECT_TRUE(stub.Take().empty());
    rig.loop.AdvanceMs(1);
    auto got = stub.Take();
    ASSERT_EQ(got.size(), 1u);
    const std::uint8_t* m = got[0].data();
    ASSERT_EQ(got[0].size(), static_cast<std::size_t>(kBytes));
    using namespace session;
    // From these checks: bytes 0-3 hold the send time, 4-5 a sequence number, 6-7 the kind, 8-9
    // the length and 10-13 zero. The fields start at byte 14.
    EXPECT_EQ(LoadU16(m + 6), DirectoryAnnounceKind);
    EXPECT_EQ(LoadU16(m + 8), kBytes);
    EXPECT_EQ(LoadU32(m + 10), 0u);
    EXPECT_GT(LoadU32(m + 0), 1700000000u);  // the time of sending, in seconds
    const std::uint16_t sequence = LoadU16(m + 4);
    EXPECT_EQ(LoadU16(m + 14), 12345);
    EXPECT_EQ(LoadU16(m + 16), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m + 18), 16), "sixteen-chars-ab");
    EXPECT_EQ(LoadText(m + 34, 64), "sdr.example.org");
    EXPECT_EQ(LoadU16(m + 98), 50001);
    EXPECT_EQ(LoadText(m + 100, 32), "Italy");
    EXPECT_EQ(LoadText(m + 132, 16), "12.49E");
    EXPECT_EQ(LoadText(m + 148, 16), "41.89N");
    EXPECT_EQ(m[164], 1);
    EXPECT_EQ(m[165], 0);
    // The 15-character domain and its terminator fill bytes 34-49, and the rest of its 64-byte
    // field, up to the port at 98, must be zero.
    for (int i = 34 + 15; i < 98; ++i) EXPECT_EQ(m[i], 0) << i;

    // clientConnected follows the admission; one announcement per 30 s, numbered in turn.
    rig.state.admitted = true;
    rig.loop.AdvanceMs(30000);
    got = stub.Take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0][165], 1);
    EXPECT_EQ(LoadU16(got[0].data() + 4), static_cast<std::uint16_t>(sequence + 1));
    rig.state.admitted = false;
    for (int i = 0; i < 3; ++i) {
        rig.loop.AdvanceMs(30000);
        announcer.Settle();  // a resolution still in flight would make the next one skip its turn
    }
    got = stub.Take();
    ASSERT_EQ(got.size(), 3u);
    for (const auto& d : got) EXPECT_EQ(d[165], 0);

    // Resolved at start and every 60 s (150 s so far), the same address each time: no log.
    EXPECT_EQ(resolver.Hosts(), std::vector<std::string>(3, "directory.test"));
    EXPECT_TRUE(rig.Lines().empty());
}

TEST(CDirectoryAnnouncer, SendsNothingWhenUnlistedOrStopped) {
    struct Case {
        const char* name;
        int listOnDir;
        const char* host;
        bool running;
        int resolutions;  // within 120 s
        std::vector<std::string> log;
    };
    // Within 120 s a set host is looked up three times, at 0, 60 and 120 s, even when the server
    // is stopped or the flag is not 1. With listing off or no host there are no lookups at all.
    const Case kCases[] = {
        {"listing off", 0, "directory.test", true, 0, {}},
        {"no host",
         1,
         "",
         true,
         0,
         {"No directory host is set: this server will not be listed on the Tolvane Directory"}},
        {"server stopped", 1, "directory.test", false, 3, {}},
        {"listing flag not 1", 2, "directory.test", true, 3, {}},
    };
    for (const auto& c : kCases) {
        DirectoryStub stub;
        ASSERT_TRUE(stub.Ready());
        AnnouncerRig rig;
        rig.settings.ServerListOnDir = c.listOnDir;
        rig.settings.DirectoryHost = c.host;
        rig.state.running = c.running;
        ScriptedResolver resolver({stub.Address()});
        CDirectoryAnnouncer announcer(&rig.loop, &rig.settings, &rig.state, rig.Log(),
                                      resolver.Function());
        announcer.Start();
        announcer.Settle();
        for (int i = 0; i < 4; ++i) {
            rig.loop.AdvanceMs(30000);
            announcer.Settle();
        }
        EXPECT_TRUE(stub.Take().empty()) << c.name;
        EXPECT_EQ(static_cast<int>(resolver.Hosts().size()), c.resolutions) << c.name;
        EXPECT_EQ(rig.Lines(), c.log) << c.name;
        // The re-resolution timer must be armed exactly in the cases that looked the host up.
        EXPECT_EQ(rig.loop.IsArmed(server::kDirectoryResolveTimer), c.resolutions > 0) << c.name;
    }
}

TEST(CDirectoryAnnouncer, StopsAnnouncingWhenStopped) {
    DirectoryStub stub;
    ASSERT_TRUE(stub.Ready());
    AnnouncerRig rig;
    ScriptedResolver resolver({stub.Address()});
    CDirectoryAnnouncer announcer(&rig.loop, &rig.settings, &rig.state, rig.Log(),
                                  resolver.Function());
    announcer.Start();
    announcer.Settle();
    rig.loop.AdvanceMs(30000);
    EXPECT_EQ(stub.Take().size(), 1u);
    announcer.Stop();
    EXPECT_FALSE(rig.loop.IsArmed(server::kDirectoryTimer));
    EXPECT_FALSE(rig.loop.IsArmed(server::kDirectoryResolveTimer));
    rig.loop.AdvanceMs(120000);
    EXPECT_TRUE(stub.Take().empty());
}

TEST(CDirectoryAnnouncer, FollowsAChangedAddressAndLogsAnUnreachableDirectory) {
    DirectoryStub first, second;
    ASSERT_TRUE(first.Ready() && second.Ready());
    AnnouncerRig rig;
    // The script gives the first stub at start, the second at 60 s, a failure at 120 s and the
    // second again at 180 s.
    ScriptedResolver resolver({first.Address(), second.Address(), std::nullopt, second.Address()});
    CDirectoryAnnouncer announcer(&rig.loop, &rig.settings, &rig.state, rig.Log(),
                                  resolver.Function());
    announcer.Start();
    announcer.Settle();

    // At 60 s the announcement is due with the re-resolution; the new address holds after it.
    rig.loop.AdvanceMs(60000);
    announcer.Settle();
    // Both the 30 s announcement and the one due at 60 s went to the first stub, so the
    // announcement is sent before the new address takes effect.
    EXPECT_EQ(first.Take().size(), 2u);
    EXPECT_EQ(announcer.Address(), second.Text());
    rig.loop.AdvanceMs(30000);
    EXPECT_EQ(second.Take().size(), 1u);

    // An unreachable directory keeps the last address; the same address again logs nothing.
    rig.loop.AdvanceMs(30000);
    announcer.Settle();
    rig.loop.AdvanceMs(60000);
    announcer.Settle();
    // Announcements at 120, 150 and 180 s all go to the second stub: the failed lookup keeps it,
    // and getting the same address back adds no log line.
    EXPECT_EQ(second.Take().size(), 3u);
    EXPECT_TRUE(first.Take().empty());
    EXPECT_EQ(rig.Lines(),
              (std::vector<std::string>{
                  "Updating server map IP (" + first.Text() + " -> " + second.Text() + ")",
                  "Tolvane Directory server is unreachable",
              }));
}

TEST(CDirectoryAnnouncer, AFailedFirstResolutionLeavesTheServerUnlisted) {
    DirectoryStub stub;
    ASSERT_TRUE(stub.Ready());
    AnnouncerRig rig;
    ScriptedResolver resolver({std::nullopt, stub.Address()});
    CDirectoryAnnouncer announcer(&rig.loop, &rig.settings, &rig.state, rig.Log(),
                                  resolver.Function());
    announcer.Start();
    announcer.Settle();
    for (int i = 0; i < 4; ++i) {
        rig.loop.AdvanceMs(30000);
        announcer.Settle();
    }
    EXPECT_TRUE(stub.Take().empty());
    EXPECT_FALSE(announcer.Listed());
    EXPECT_TRUE(announcer.Address().empty());
    // The lookups at 0, 60 and 120 s make three; the later ones succeed, but nothing is sent.
    EXPECT_EQ(resolver.Hosts().size(), 3u);  // it keeps asking, but the output stays closed
    EXPECT_EQ(rig.Lines(), (std::vector<std::string>{
                               "Failed to resolve the domain name of the Tolvane Directory server",
                               "This server will not be listed on the Tolvane Directory",
                           }));
}

TEST(CDirectoryAnnouncer, ASlowResolverNeverHoldsUpTheLoop) {
    DirectoryStub first, second;
    ASSERT_TRUE(first.Ready() && second.Ready());
    AnnouncerRig rig;
    rig.settings.DirectoryHost = first.Text();  // the system resolver answers a dotted quad itself
    std::mutex lock;
    std::condition_variable wake;
    bool hang = false, release = false;
    int calls = 0;
    auto resolver = [&](const std::string& host) -> std::optional<std::uint32_t> {
        std::unique_lock<std::mutex> guard(lock);
        ++calls;
        wake.notify_all();
        if (!hang) return platform::ResolveIpv4(host);
        wake.wait(guard, [&] { return release; });
        return second.Address();
    };
    CDirectoryAnnouncer announcer(&rig.loop, &rig.settings, &rig.state, rig.Log(), resolver);
    announcer.Start();
    announcer.Settle();
    ASSERT_EQ(announcer.Address(), first.Text());

    // The resolution at 60 s hangs: announcements go on to the old address, and the one
    // due at 120 s is skipped while the first still waits.
    {
        std::lock_guard<std::mutex> guard(lock);
        hang = true;
    }
    rig.loop.AdvanceMs(120000);
    // With the lookup from 60 s hanging, the announcements at 30, 60, 90 and 120 s all reach the
    // first stub.
    EXPECT_EQ(first.Take().size(), 4u);
    {
        std::unique_lock<std::mutex> guard(lock);
        EXPECT_TRUE(wake.wait_for(guard, std::chrono::seconds(10), [&] { return calls >= 2; }));
        // Exactly two calls: the one at start and the hung one. No third lookup may have begun.
        EXPECT_EQ(calls, 2);
        release = true;
    }
    wake.notify_all();
    announcer.Settle();
    rig.loop.AdvanceMs(30000);
    // Once released and settled, the hung lookup's answer applies, so the announcement at 150 s
    // goes to the second stub.
    EXPECT_EQ(second.Take().size(), 1u);
}

}  // namespace
