#include "platform/single_writer_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>

namespace {

using Result = platform::SingleWriterFile::OpenResult;

std::string Text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The second writer is refused before it empties the file under the first; the first's close
// cuts its part-written line before another writer can start, which then starts afresh.
TEST(SingleWriterFile, ASecondWriterIsRefusedUntilTheFirstHasClosedItsWholeLines) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tolvane-single-XXXXXX").string();
    const std::filesystem::path folder = mkdtemp(pattern.data());
    const std::filesystem::path path = folder / "markers.log";
    std::ofstream(path) << "earlier log\n";

    platform::SingleWriterFile first;
    ASSERT_EQ(first.Open(path), Result::kOpened);
    EXPECT_EQ(Text(path), "");  // written anew
    ASSERT_EQ(std::fputs("line 1\n", first.Stream()), 1);
    ASSERT_EQ(std::fflush(first.Stream()), 0);
    ASSERT_EQ(std::fputs("part of line 2", first.Stream()), 1);  // still in the stream

    platform::SingleWriterFile second;
    EXPECT_EQ(second.Open(path), Result::kBusy);
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(Text(path), "line 1\n");

    EXPECT_EQ(first.Close(7), 0);
    EXPECT_EQ(Text(path), "line 1\n");
    ASSERT_EQ(second.Open(path), Result::kOpened);
    EXPECT_EQ(Text(path), "");
    second.Close();

    platform::SingleWriterFile nowhere;
    EXPECT_EQ(nowhere.Open(folder / "missing" / "markers.log"), Result::kFailed);
    EXPECT_EQ(nowhere.LastError(), "No such file or directory");
    std::filesystem::remove_all(folder);
}

// A FIFO or a device named as the file is refused at once, whether or not a reader is there:
// a FIFO without one would hold a plain open until one came.
TEST(SingleWriterFile, RefusesAFifoOrADeviceWithoutWaiting) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tolvane-single-XXXXXX").string();
    const std::filesystem::path folder = mkdtemp(pattern.data());
    const std::filesystem::path fifo = folder / "markers.log";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    platform::SingleWriterFile file;
    auto opened = std::async(std::launch::async, [&] { return file.Open(fifo); });
    if (opened.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // It waits for a reader: give it one, so that the test ends.
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        opened.wait();
        ::close(reader);
        std::filesystem::remove_all(folder);
        FAIL() << "the open of a FIFO waited for a reader";
    }
    EXPECT_EQ(opened.get(), Result::kFailed);
    EXPECT_EQ(file.LastError(), "not a regular file (a FIFO)");

    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const struct {
        std::filesystem::path path;
        const char* why;
    } kCases[] = {{fifo, "not a regular file (a FIFO)"},
                  {"/dev/null", "not a regular file (a character device)"},
                  {folder, "not a regular file (a folder)"}};
    for (const auto& c : kCases) {
        EXPECT_EQ(file.Open(c.path), Result::kFailed) << c.path;
        EXPECT_FALSE(file.IsOpen()) << c.path;
        EXPECT_EQ(file.LastError(), c.why) << c.path;
    }
    ::close(reader);
    std::filesystem::remove_all(folder);
}

}  // namespace
