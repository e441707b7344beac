#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server/control_loop.h"
#include "server/directory_announcer.h"
#include "server/password_hash.h"
#include "server/server_log.h"
#include "server/status.h"

namespace {

using server::CServerLog;

TEST(ServerLogThreads, LinesFromManyThreadsReachTheFileWholeAndInTheRingsOrder) {
    const auto folder = std::filesystem::path(::testing::TempDir()) /
                        ("server_log_threads-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    const auto path = folder / "tolvanesvrlog.txt";
    // Each call moves the clock on by a whole window, so the rate limit lets every line pass.
    std::atomic<std::int64_t> ms{0};
    CServerLog log({[&ms] { return ms.fetch_add(server::CLogRateLimit::kWindowMs); },
                    [] { return std::time_t{0}; }});
    ASSERT_TRUE(log.OpenFile(path));

    constexpr int kThreads = 4, kLines = 250;
    std::atomic<bool> writing{true};
    std::thread reader([&] {
        while (writing.load()) {
            for (const auto& line : log.Ring().Lines())
                ASSERT_EQ(line.text.rfind("1970/01/01 00:00:00 ", 0), 0u);
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&log, t] {
            for (int i = 0; i < kLines; ++i) {
                log.AddLogLine("thread " + std::to_string(t) + " line " + std::to_string(i),
                               i % 2 == 0);
            }
        });
    }
    for (auto& w : writers) w.join();
    writing = false;
    reader.join();
    log.CloseFile();

    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::vector<std::string> file;
    while (std::getline(in, line)) {
        ASSERT_FALSE(line.empty());
        ASSERT_EQ(line.back(), '\r');
        line.pop_back();
        file.push_back(line);
    }
    ASSERT_EQ(file.size(), static_cast<std::size_t>(kThreads * kLines));
    EXPECT_EQ(std::set<std::string>(file.begin(), file.end()).size(), file.size());
    // The ring holds the file's last 160 lines, in the same order.
    const auto ring = log.Ring().Lines();
    ASSERT_EQ(ring.size(), server::CLogRing::kCapacity);
    for (std::size_t k = 0; k < ring.size(); ++k)
        EXPECT_EQ(ring[k].text, file[file.size() - ring.size() + k]) << k;
    std::filesystem::remove_all(folder);
}

struct RunningState : server::IDirectoryState {
    bool ServerRunning() const override { return true; }
    bool ClientAdmitted() const override { return false; }
};

// A resolver that waits on a silent name server: Stop gives its resolution up without waiting,
// and what the resolver answers later reaches nothing. The resolver's state outlives the
// announcer, as the abandoned resolution goes on after it.
TEST(ServerLogThreads, TheAnnouncerStopsWithoutWaitingForAResolutionInFlight) {
    server::CControlLoop loop;  // steady clock: the loop runs on its own
    server::CStatus settings{server::MinimumHashLimits()};
    settings.ServerListOnDir = 1;
    settings.DirectoryHost = "directory.test";
    RunningState state;
    CServerLog log;
    struct Hang {
        std::mutex lock;
        std::condition_variable wake;
        bool entered = false, release = false, returned = false;
    };
    for (int round = 0; round < 5; ++round) {
        const auto hang = std::make_shared<Hang>();
        auto announcer = std::make_unique<server::CDirectoryAnnouncer>(
            &loop, &settings, &state,
            [&log](std::string_view text, bool hl) { log.AddLogLine(text, hl); },
            [hang](const std::string&) -> std::optional<std::uint32_t> {
                std::unique_lock<std::mutex> guard(hang->lock);
                hang->entered = true;
                hang->wake.notify_all();
                hang->wake.wait(guard, [&] { return hang->release; });
                hang->returned = true;
                hang->wake.notify_all();
                return 0x0100007Fu;  // 127.0.0.1
            });
        announcer->Start();
        {
            std::unique_lock<std::mutex> guard(hang->lock);
            ASSERT_TRUE(hang->wake.wait_for(guard, std::chrono::seconds(10),
                                            [&] { return hang->entered; }));
        }
        auto stopped = std::async(std::launch::async, [&] { announcer->Stop(); });
        EXPECT_EQ(stopped.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_FALSE(loop.IsArmed(server::kDirectoryTimer));
        EXPECT_FALSE(loop.IsArmed(server::kDirectoryResolveTimer));
        {
            std::unique_lock<std::mutex> guard(hang->lock);
            hang->release = true;
            hang->wake.notify_all();
            ASSERT_TRUE(hang->wake.wait_for(guard, std::chrono::seconds(10),
                                            [&] { return hang->returned; }));
        }
        stopped.wait();
        loop.Flush();
        EXPECT_FALSE(announcer->Listed());
        EXPECT_TRUE(announcer->Address().empty());
        announcer.reset();
        // The resolution's thread has ended once it has let go of the resolver: the next
        // lookup joins it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (hang.use_count() > 1 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(hang.use_count(), 1);
    }
    // One that answers at once joins the last abandoned one, and is joined itself.
    server::CDirectoryAnnouncer last(
        &loop, &settings, &state, [](std::string_view, bool) {},
        [](const std::string&) -> std::optional<std::uint32_t> { return std::nullopt; });
    last.Start();
    last.Settle();
    last.Stop();
}

}  // namespace
