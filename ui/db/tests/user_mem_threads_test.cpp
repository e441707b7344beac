// A bank saved from two threads at once: the exit's last resort saves on a thread of its own
// while the window thread may still be in a save of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "ui/db/tests/db_test_support.h"
#include "ui/db/user_mem.h"

namespace {

TEST(UserMemThreads, TwoSavesAtOnceBothSucceedAndTheFileHoldsTheChange) {
    ui::testing::ScratchFolder folder;
    const ui::DbPaths paths{folder.Path() / "data", {}};
    CDbUserMemFreqList bank(paths);
    ASSERT_TRUE(bank.LoadBank());
    for (int round = 0; round < 20; ++round) {
        MemoryRecord r;
        r.used = 1;
        r.frequency = 1000000 + 1000 * static_cast<std::uint32_t>(round);
        r.SetDescription("round " + std::to_string(round));
        bank.SetRecord(round, r);
        std::atomic<int> ready{0};
        std::atomic<int> saved{0};
        const auto save = [&] {
            ready.fetch_add(1);
            while (ready.load() < 2) std::this_thread::yield();
            if (bank.SaveBank()) saved.fetch_add(1);
        };
        std::thread lastResort(save);
        save();
        lastResort.join();
        EXPECT_EQ(saved.load(), 2) << bank.LastError();
        EXPECT_FALSE(bank.HasChanges());
    }
    CDbUserMemFreqList again(paths);
    ASSERT_TRUE(again.LoadBank());
    for (int round = 0; round < 20; ++round)
        EXPECT_EQ(again.Records()[static_cast<std::size_t>(round)].Description(),
                  "round " + std::to_string(round));
}

}  // namespace
