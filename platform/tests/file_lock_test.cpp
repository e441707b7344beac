#include "platform/file_lock.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

class FileLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-lock-XXXXXX").string();
        folder_ = mkdtemp(pattern.data());
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    static std::string Text(platform::FileLock& lock) {
        std::vector<std::uint8_t> bytes;
        EXPECT_TRUE(lock.Read(bytes, 64));
        return {bytes.begin(), bytes.end()};
    }
    std::filesystem::path folder_;
};

// A holder keeps others out until it lets go, and the file it renamed over the path is the one
// the next holder locks and reads.
TEST_F(FileLockTest, KeepsOthersOutUntilReleasedAndFollowsTheFileRenamedOverThePath) {
    const auto path = folder_ / "bank.dat";
    std::ofstream(path) << "old";
    platform::FileLock first;
    ASSERT_TRUE(first.Acquire(path, 0ms));
    EXPECT_EQ(Text(first), "old");
    platform::FileLock second;
    EXPECT_FALSE(second.Acquire(path, 20ms));
    EXPECT_FALSE(second.IsHeld());

    std::ofstream(folder_ / "bank.new") << "new";
    std::filesystem::rename(folder_ / "bank.new", path);
    first.Release();
    ASSERT_TRUE(second.Acquire(path, 0ms));
    EXPECT_EQ(Text(second), "new");
}

TEST_F(FileLockTest, CreatesAMissingFileEmptyButNoMissingFolder) {
    platform::FileLock lock;
    ASSERT_TRUE(lock.Acquire(folder_ / "bank.dat", 0ms));
    EXPECT_EQ(Text(lock), "");
    EXPECT_TRUE(std::filesystem::exists(folder_ / "bank.dat"));
    EXPECT_FALSE(lock.Acquire(folder_ / "missing" / "bank.dat", 0ms));
    EXPECT_FALSE(lock.LastError().empty());
}

// A FIFO or a device in the file's place is not locked (nor waited on until a writer comes).
TEST_F(FileLockTest, LocksOnlyARegularFile) {
    const auto fifo = folder_ / "bank.dat";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::filesystem::path path;
        const char* why;
    } kCases[] = {{fifo, "not a regular file (a FIFO)"},
                  {"/dev/zero", "not a regular file (a character device)"}};
    for (const auto& c : kCases) {
        platform::FileLock lock;
        EXPECT_FALSE(lock.Acquire(c.path, 0ms)) << c.path;
        EXPECT_FALSE(lock.IsHeld()) << c.path;
        EXPECT_EQ(lock.LastError(), c.why) << c.path;
    }
}

}  // namespace
