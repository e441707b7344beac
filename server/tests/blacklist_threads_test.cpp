#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "server/blacklist.h"
#include "server/last_connections.h"

namespace {

// Reloads swap lists while other threads match: every answer must come from one whole list,
// the old one or the new one.
TEST(BlacklistThreads, ReloadWhileMatchingSeesOneWholeList) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-bl-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path folder = pattern;
    // List a refuses 10.x with rule "10. a"; list b refuses 10.x with rule "10. b". Each also
    // refuses its own 11.0.0.x host, so a matcher can tell which list it saw.
    const auto a = folder / "a.txt", b = folder / "b.txt";
    std::ofstream(a) << "11.0.0.1 a\n10. a\n";
    std::ofstream(b) << "11.0.0.2 b\n10. b\n";

    server::CBlacklistStore store;
    ASSERT_EQ(store.ReadBlacklist(a), 2);
    constexpr int kReloads = 200;
    constexpr int kMatchers = 3;
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> matchers;
    for (int m = 0; m < kMatchers; ++m) {
        matchers.emplace_back([&] {
            const std::uint32_t ten = htonl(0x0A010203u);
            int rounds = 0;
            while (!stop.load() && rounds++ < 1'000'000) {
                const auto list = store.Current();
                const auto* rule = list->Find(ten);
                const bool onA = list->Find(htonl(0x0B000001u)) != nullptr;
                const bool onB = list->Find(htonl(0x0B000002u)) != nullptr;
                if (rule == nullptr || onA == onB || rule->line != (onA ? "10. a" : "10. b")) {
                    wrong.fetch_add(1);
                }
                if (!store.FindBlacklistRule(ten)) wrong.fetch_add(1);
            }
        });
    }
    for (int i = 0; i < kReloads; ++i) EXPECT_EQ(store.ReadBlacklist(i % 2 ? a : b), 2);
    stop.store(true);
    for (auto& t : matchers) t.join();
    EXPECT_EQ(wrong.load(), 0);
    std::filesystem::remove_all(folder);
}

// Admissions, releases and queries on connection threads while the timer ticks.
TEST(LastConnectionsThreads, OperationsFromSeveralThreadsKeepTheTableWhole) {
    server::CLastConnectionsList list;
    list.Reset(1, 1);
    constexpr int kThreads = 4;
    constexpr int kVisits = 500;
    std::atomic<bool> stop{false};
    std::thread ticker([&] {
        int ticks = 0;
        while (!stop.load() && ticks++ < 1'000'000) list.Tick();
    });
    std::vector<std::thread> clients;
    std::atomic<int> bad{0};
    for (int t = 0; t < kThreads; ++t) {
        clients.emplace_back([&, t] {
            for (int v = 0; v < kVisits; ++v) {
                const std::uint32_t address = htonl(0x7F000001u + static_cast<std::uint32_t>(t * 16 + v % 16));
                int wait = 0;
                const int slot = list.Admit(address, &wait);
                if (slot >= 0) {
                    if (list.GetUsedSeconds(slot) < 0 || list.GetUsedSeconds(slot) > 60) bad.fetch_add(1);
                    list.IsExpired(slot);
                    list.Release(slot);
                } else if (slot == server::CLastConnectionsList::kLockedOut) {
                    if (wait <= 0 || wait > 60) bad.fetch_add(1);
                } else {
                    bad.fetch_add(1);  // 64 addresses in all: the table never fills
                }
            }
        });
    }
    for (auto& c : clients) c.join();
    stop.store(true);
    ticker.join();
    EXPECT_EQ(bad.load(), 0);
}

}  // namespace
