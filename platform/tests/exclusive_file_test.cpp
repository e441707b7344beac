/*
 * Tests platform::ExclusiveFile, each in a fresh temporary folder that the fixture makes and
 * removes. Creating never replaces an existing file and leaves nothing behind in a missing folder.
 * An open file takes appends, rewrites at an offset and truncation before SyncAndClose, and
 * Contents reads the result back as raw bytes.
 */
#include "platform/exclusive_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

class ExclusiveFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the XXXXXX in place, so it needs the string's writable buffer.
        std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-xf-XXXXXX").string();
        folder_ = mkdtemp(pattern.data());
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string Contents(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::filesystem::path folder_;
};

TEST_F(ExclusiveFileTest, NeverReplacesAnExistingFile) {
    const auto path = folder_ / "a.wav";
    std::ofstream(path) << "keep";
    platform::ExclusiveFile file;
    EXPECT_FALSE(file.Create(path));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(file.LastError().empty());
    EXPECT_EQ("keep", Contents(path));
}

TEST_F(ExclusiveFileTest, AppendsRewritesAndCuts) {
    const auto path = folder_ / "b.wav";
    platform::ExclusiveFile file;
    ASSERT_TRUE(file.Create(path));
    ASSERT_TRUE(file.Append("0123456789", 10));
    ASSERT_TRUE(file.WriteAt(2, "ab", 2));
    ASSERT_TRUE(file.Append("XY", 2));  // still at the end: WriteAt moves nothing
    // Only appends count: 10 + 2 = 12, and the two bytes WriteAt put over "23" add nothing.
    EXPECT_EQ(12u, file.AppendedBytes());
    // Cuts "01ab456789XY" to its first 11 bytes, dropping the "Y".
    ASSERT_TRUE(file.Truncate(11));
    ASSERT_TRUE(file.SyncAndClose());
    EXPECT_EQ("01ab456789X", Contents(path));
}

TEST_F(ExclusiveFileTest, CreatesNothingInAMissingFolder) {
    platform::ExclusiveFile file;
    EXPECT_FALSE(file.Create(folder_ / "missing" / "c.wav"));
    EXPECT_TRUE(std::filesystem::is_empty(folder_));
}

}  // namespace
