#include "ui/db/mem_export.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"
#include "testsupport/file_size_limit.h"
#include "testsupport/stopped_call.h"
#include "ui/db/tests/db_test_support.h"

namespace {

using ui::testing::ScratchFolder;

constexpr std::int64_t kExportTime = 1781234567;  // Fri 12-Jun-2026 03:22:47 UTC

MemoryRecord Used(std::uint32_t hz, int demod, std::int32_t modified, const char* text) {
    MemoryRecord r;
    r.used = 1;
    r.frequency = hz;
    r.demodulator = demod;
    r.modified = modified;
    r.SetDescription(text);
    return r;
}

const char* const kHeader =
    "Tolvane user memory bank export - Fri 12-Jun-2026 03:22\n"
    "\n"
    "Frequency  Mode  Date and time          Description\n"
    "  [kHz]\n";

TEST(MemoryExport, ListsUsedRecordsUnderTheHeader) {
    CDbUserMemFreqList bank(ui::DbPaths{});
    EXPECT_EQ(ui::MemoryExportText(bank, kExportTime), kHeader);

    bank.SetRecord(0, Used(9999000, 0, 1800000000, "Radio Test"));
    bank.SetRecord(2, Used(7100500, 4, 0, "Ham net"));
    bank.SetRecord(3, Used(6000000, 9, 0, "bad mode"));
    bank.SetRecord(4, Used(153, 7, -86400, ""));
    EXPECT_EQ(ui::MemoryExportText(bank, kExportTime),
              std::string(kHeader) +
                  " 9999.000   AM   Fri 15-Jan-2027 08:00  Radio Test\n"
                  " 7100.500  USB   Thu 01-Jan-1970 00:00  Ham net\n"
                  "    0.153  DRM   Wed 31-Dec-1969 00:00  \n");
}

TEST(MemoryExport, WritesTheFileAndSaysWhere) {
    ScratchFolder folder;
    CDbUserMemFreqList bank(ui::DbPaths{});
    bank.SetBankIndex(2);
    bank.SetRecord(0, Used(9999000, 0, 0, "x"));
    const auto file = folder.Path() / "bank.txt";
    const ui::ExportOutcome done = ui::ExportMemoryBank(bank, file, kExportTime);
    EXPECT_TRUE(done.ok);
    EXPECT_EQ(done.text, "Memory bank 3 exported to\n\n" + file.string());
    EXPECT_EQ(done.caption, "Export completed successfully");
    EXPECT_EQ(ui::testing::ReadFile(file), ui::MemoryExportText(bank, kExportTime));

    // A folder below a plain file cannot be written, whoever runs the test.
    const auto unwritable = file / "bank.txt";
    const ui::ExportOutcome failed = ui::ExportMemoryBank(bank, unwritable, kExportTime);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.text, "Error exporting memory bank to " + unwritable.string() +
                               "\n\ncannot create a file in " + file.string() +
                               ": Not a directory");
    EXPECT_EQ(failed.caption, "Export error");
}

// A full disk (the file-size limit stands in for it) says why, and leaves neither a part of
// the export nor its temporary: a new name stays missing, an earlier export stays whole.
TEST(MemoryExport, AFullDiskSaysWhyAndLeavesNoPartOfTheExport) {
    ScratchFolder folder;
    CDbUserMemFreqList bank(ui::DbPaths{});
    bank.SetRecord(0, Used(9999000, 0, 0, "x"));
    const auto earlier = folder.Path() / "earlier.txt";
    ui::testing::WriteFile(earlier, "an earlier export\n");
    platform::IgnoreFileSizeLimitSignal();
    for (const auto& file : {folder.Path() / "new.txt", earlier}) {
        SCOPED_TRACE(file);
        ui::ExportOutcome failed;
        {
            testsupport::ScopedFileSizeLimit full(64);
            failed = ui::ExportMemoryBank(bank, file, kExportTime);
        }
        EXPECT_FALSE(failed.ok);
        EXPECT_EQ(failed.text, "Error exporting memory bank to " + file.string() +
                                   "\n\ncannot write " + file.string() + ": File too large");
        EXPECT_EQ(failed.caption, "Export error");
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder.Path()))
            names.push_back(e.path().filename());
        EXPECT_EQ(names, std::vector<std::string>{"earlier.txt"});
        EXPECT_EQ(ui::testing::ReadFile(earlier), "an earlier export\n");
    }
}

// A name is what the system makes of it, ".." after a link or a missing folder included, never
// a tidied text: "missing/../new.txt" cannot be written, though "new.txt" could.
TEST(MemoryExport, ANameIsWrittenWhereTheSystemReadsIt) {
    namespace fs = std::filesystem;
    ScratchFolder folder;
    CDbUserMemFreqList bank(ui::DbPaths{});
    fs::create_directories(folder.Path() / "deep" / "inner");
    fs::create_directory_symlink(folder.Path() / "deep" / "inner", folder.Path() / "linked");
    const fs::path missing = folder.Path() / "missing" / ".." / "new.txt";
    const ui::ExportOutcome failed = ui::ExportMemoryBank(bank, missing, kExportTime);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.text, "Error exporting memory bank to " + missing.string() +
                               "\n\ncannot create a file in " + missing.parent_path().string() +
                               ": No such file or directory");
    const fs::path throughLink = folder.Path() / "linked" / ".." / "new.txt";
    EXPECT_TRUE(ui::ExportMemoryBank(bank, throughLink, kExportTime).ok);
    EXPECT_EQ(ui::testing::ReadFile(folder.Path() / "deep" / "new.txt"),
              ui::MemoryExportText(bank, kExportTime));
    EXPECT_FALSE(fs::exists(folder.Path() / "new.txt"));
}

// An export through a link that changes while it writes (stopped at its flush of the new file,
// in a child process this test traces) is never reported as done: the box says that the link
// changed, the file the link led to holds the export, and what the name leads to now is left
// as it is. A link left alone exports as ever.
TEST(MemoryExport, ALinkChangedWhileTheExportWritesIsNeverReportedAsExported) {
    namespace fs = std::filesystem;
    std::vector<testsupport::LinkChange> cases = {{"left alone", nullptr}};
    for (const auto& change : testsupport::LinkChanges()) cases.push_back(change);
    for (const testsupport::LinkChange& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        CDbUserMemFreqList bank(ui::DbPaths{});
        bank.SetRecord(0, Used(9999000, 0, 0, "x"));
        const fs::path name = folder.Path() / "bank.txt";
        const fs::path file = folder.Path() / "kept" / "bank.txt";
        const fs::path other = folder.Path() / "kept" / "other.txt";
        fs::create_directories(file.parent_path());
        ui::testing::WriteFile(file, "an earlier export\n");
        ui::testing::WriteFile(other, "another file\n");
        fs::create_symlink(file, name);
        std::string leadsTo;
        const testsupport::StoppedRun run = testsupport::RunStoppedAtCall(
            SYS_fsync,
            [&] {
                const ui::ExportOutcome done = ui::ExportMemoryBank(bank, name, kExportTime);
                return done.caption + "\n" + done.text;
            },
            [&] {
                if (c.change != nullptr) c.change(name, other);
                leadsTo = ui::testing::ReadFile(name);
            });
        if (run.tracingRefused) GTEST_SKIP() << run.failure;
        ASSERT_EQ(run.failure, "");
        ASSERT_TRUE(run.stopped);
        const std::string written = ui::MemoryExportText(bank, kExportTime);
        EXPECT_EQ(ui::testing::ReadFile(file), written);
        if (c.change == nullptr) {
            EXPECT_EQ(run.result,
                      "Export completed successfully\nMemory bank 1 exported to\n\n" + name.string());
            continue;
        }
        EXPECT_EQ(run.result, "Export error\nError exporting memory bank to " + name.string() +
                                  "\n\n" + name.string() + " no longer leads to " + file.string() +
                                  ", which holds what was written: the link changed while it "
                                  "was written");
        EXPECT_EQ(ui::testing::ReadFile(name), leadsTo);
        EXPECT_NE(leadsTo, written);
    }
}

// A name that is no regular file is never replaced by the export.
TEST(MemoryExport, ANameThatIsNoRegularFileIsRefused) {
    ScratchFolder folder;
    CDbUserMemFreqList bank(ui::DbPaths{});
    const auto fifo = folder.Path() / "fifo.txt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A reader at the other end: a writer's open would not wait, were the FIFO opened.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    for (const std::filesystem::path& file :
         {std::filesystem::path("/dev/full"), fifo, folder.Path()}) {
        SCOPED_TRACE(file);
        const ui::ExportOutcome failed = ui::ExportMemoryBank(bank, file, kExportTime);
        EXPECT_FALSE(failed.ok);
        EXPECT_EQ(failed.text, "Error exporting memory bank to " + file.string() + "\n\n" +
                                   file.string() + " is not a regular file");
    }
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    char byte;
    EXPECT_EQ(read(reader, &byte, 1), 0) << "nothing written into it";
    close(reader);
}

}  // namespace
