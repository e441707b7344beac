#include "ui/db/mem_export.h"

#include <gtest/gtest.h>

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

    bank.Record(0) = Used(9999000, 0, 1800000000, "Radio Test");
    bank.Record(2) = Used(7100500, 4, 0, "Ham net");
    bank.Record(3) = Used(6000000, 9, 0, "bad mode");
    bank.Record(4) = Used(153, 7, -86400, "");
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
    bank.Record(0) = Used(9999000, 0, 0, "x");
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
    EXPECT_EQ(failed.text, "Error exporting memory bank to " + unwritable.string());
    EXPECT_EQ(failed.caption, "Export error");
}

TEST(MemoryExport, ReportsAFullDisk) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    CDbUserMemFreqList bank(ui::DbPaths{});
    const ui::ExportOutcome failed = ui::ExportMemoryBank(bank, "/dev/full", kExportTime);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.caption, "Export error");
}

}  // namespace
