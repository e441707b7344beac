#include "platform/regular_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/append_file.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

class RegularFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tolvane-regular-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    fs::path Write(const std::string& name, const std::string& text) {
        std::ofstream(folder_ / name, std::ios::binary) << text;
        return folder_ / name;
    }

    fs::path folder_;
};

// Only a regular file within its bound is read. Everything else is refused before a byte is
// read, with the name as given and what it is: a FIFO without a writer, which a plain open
// would wait on for ever, and /dev/zero, which never ends, among them.
TEST_F(RegularFile, ReadsOnlyARegularFileWithinItsBound) {
    const fs::path fifo = folder_ / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path link = folder_ / "zero-link";
    fs::create_symlink("/dev/zero", link);
    const fs::path sparse = folder_ / "sparse";
    std::ofstream(sparse).close();
    fs::resize_file(sparse, (std::uint64_t{1} << 20) + 1);  // no blocks written

    const struct {
        fs::path path;
        std::uint64_t bound;
        FileReadStatus status;
        std::string bytes;
        std::string why;
    } kCases[] = {
        {Write("three", "abc"), 3, FileReadStatus::kRead, "abc", ""},
        {Write("empty", ""), 3, FileReadStatus::kRead, "", ""},
        {Write("four", "abcd"), 3, FileReadStatus::kTooLarge, "", "four is larger than 3 bytes"},
        {sparse, std::uint64_t{1} << 20, FileReadStatus::kTooLarge, "", "sparse is larger than 1 MiB"},
        {folder_ / "missing", 3, FileReadStatus::kMissing, "", ""},
        {folder_ / "missing" / "below", 3, FileReadStatus::kMissing, "", ""},
        {"", 3, FileReadStatus::kMissing, "", ""},
        {folder_ / "three" / "below", 3, FileReadStatus::kUnreadable, "", " cannot be read (Not a directory)"},
        {folder_, 3, FileReadStatus::kNotRegular, "", " is not a regular file (a folder)"},
        {fifo, 3, FileReadStatus::kNotRegular, "", "fifo is not a regular file (a FIFO)"},
        {"/dev/zero", 3, FileReadStatus::kNotRegular, "", "/dev/zero is not a regular file (a character device)"},
        {link, 3, FileReadStatus::kNotRegular, "", "zero-link is not a regular file (a character device)"},
    };
    for (const auto& c : kCases) {
        const FileRead r = ReadRegularFile(c.path, c.bound);
        EXPECT_EQ(r.status, c.status) << c.path;
        EXPECT_EQ(r.ok(), c.status == FileReadStatus::kRead) << c.path;
        EXPECT_EQ(r.bytes, c.bytes) << c.path;
        if (c.why.empty()) {
            EXPECT_EQ(r.why, "") << c.path;
        } else {
            EXPECT_EQ(r.why.rfind(c.path.string(), 0), 0u) << r.why;
            EXPECT_NE(r.why.find(c.why), std::string::npos) << r.why;
        }
    }

    // The start of a longer file, and what a piecewise reader opens.
    const FileRead start = ReadRegularFileStart(Write("long", "abcdefgh"), 5);
    EXPECT_TRUE(start.ok());
    EXPECT_EQ(start.bytes, "abcde");
    EXPECT_EQ(ReadRegularFileStart(fifo, 5).status, FileReadStatus::kNotRegular);
    RegularFileOpen opened = OpenRegularFile(folder_ / "long");
    ASSERT_NE(opened.file, nullptr) << opened.why;
    EXPECT_EQ(opened.bytes, 8u);
    std::fclose(opened.file);
    for (const fs::path& refused : {fifo, link}) {
        opened = OpenRegularFile(refused);
        EXPECT_EQ(opened.file, nullptr) << refused;
        EXPECT_EQ(opened.status, FileReadStatus::kNotRegular) << refused;
        EXPECT_NE(opened.why.find(refused.string()), std::string::npos) << opened.why;
    }

    EXPECT_EQ(ByteCountText(1), "1 byte");
    EXPECT_EQ(ByteCountText(1000), "1000 bytes");
    EXPECT_EQ(ByteCountText(64 * 1024), "64 KiB");
    EXPECT_EQ(ByteCountText(std::uint64_t{16} << 20), "16 MiB");
}

// A file written under a fixed name (a log) is opened only when it is a regular file or none
// is there (a new one is made); anything else is refused at once, named for what it is, and
// left as it is. A reader holds the FIFO open, so that even a plain open would not wait.
TEST_F(RegularFile, OpensToWriteOnlyARegularFileOrANewOne) {
    const fs::path fifo = folder_ / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const fs::path link = folder_ / "null-link";
    fs::create_symlink("/dev/null", link);
    const struct {
        fs::path path;
        std::string why;  // empty: opened
    } kCases[] = {
        {fifo, "not a regular file (a FIFO)"},
        {folder_, "not a regular file (a folder)"},
        {"/dev/null", "not a regular file (a character device)"},
        {link, "not a regular file (a character device)"},
        {folder_ / "missing" / "log", "No such file or directory"},
        {Write("log", "kept"), ""},
        {folder_ / "new", ""},
    };
    for (const auto& c : kCases) {
        AppendFile appended;
        EXPECT_EQ(appended.Open(c.path, 0600), c.why) << c.path;
        EXPECT_EQ(appended.IsOpen(), c.why.empty()) << c.path;
        if (c.why.empty()) {
            EXPECT_TRUE(appended.Append("+", 1)) << c.path;
        }
        appended.Close();

        const RegularFileStream emptied = OpenRegularFileToWrite(c.path, WriteStart::kEmpty);
        EXPECT_EQ(emptied.why, c.why) << c.path;
        EXPECT_EQ(emptied.notRegular, c.why.rfind("not a regular file", 0) == 0) << c.path;
        EXPECT_EQ(emptied.file != nullptr, c.why.empty()) << c.path;
        if (emptied.file != nullptr) {
            EXPECT_EQ(ReadRegularFile(c.path, 100).bytes, "") << c.path;
            std::fclose(emptied.file);
        }
    }
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
    EXPECT_EQ(fs::symlink_status(link).type(), fs::file_type::symlink);
    close(reader);
}

}  // namespace
}  // namespace platform
