#include "platform/exit_saves.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "testsupport/time_scale.h"

namespace {

using namespace std::chrono_literals;

// Each save runs once, whoever asks for it and however often; the status is 1 once one has
// failed, and Run tells each one's result.
TEST(ExitSaves, EachSaveRunsOnceInOrderAndAFailureMakesTheStatusOne) {
    platform::ExitSaves saves;
    std::vector<std::string> ran;
    saves.Add("bank", [&] { return ran.push_back("bank"), true; });
    saves.Add("settings", [&] { return ran.push_back("settings"), false; });
    saves.Add("markers log", [&] { return ran.push_back("markers log"), true; });
    EXPECT_TRUE(saves.Run("markers log"));
    EXPECT_EQ(saves.ExitStatus(), 0);
    saves.RunAll();
    saves.RunAll();
    EXPECT_EQ(ran, (std::vector<std::string>{"markers log", "bank", "settings"}));
    EXPECT_TRUE(saves.Run("bank"));
    EXPECT_FALSE(saves.Run("settings"));
    EXPECT_EQ(saves.ExitStatus(), 1);
}

// The exit reached again from inside a save on the same thread (a nested event loop that the
// save opened) cannot wait for that save: the other saves run, and, since the process ends
// next, the one up the stack counts as not made.
TEST(ExitSaves, ASaveReachedAgainFromItsOwnStackIsNotWaitedFor) {
    platform::ExitSaves saves;
    bool secondRan = false;
    saves.Add("first", [&] {
        saves.RunAll();
        return true;
    });
    saves.Add("second", [&] { return secondRan = true; });
    auto exit = std::async(std::launch::async, [&] { saves.RunAll(); });
    ASSERT_EQ(exit.wait_for(testsupport::Scaled(20s)), std::future_status::ready);
    EXPECT_TRUE(secondRan);
    EXPECT_EQ(saves.ExitStatus(), 1);
}

}  // namespace
