/*
 * Tests a single bank of user memories: how a bank file of any length becomes 100 records of 100
 * bytes, that a save writes only when a record changed, that a save is refused for a bank not read
 * from its file, sorting, and the lines, edits and recalls built from records. Each Bank test runs
 * in a fresh scratch folder. It builds its bank with MakeBank, so new memories carry the fixed
 * time kNow, and it writes or reads bank files directly to check their bytes. SaveBank writes only
 * after LoadBank has read the chosen bank, and choosing another bank index undoes that.
 */
#include "ui/db/user_mem.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/control/status.h"
#include "ui/db/tests/db_test_support.h"

namespace {

using ui::testing::ReadFile;
using ui::testing::ScratchFolder;
using ui::testing::WriteFile;

// The time every bank from MakeBank reports; Edit stamps it into a new memory's modified field.
constexpr std::int64_t kNow = 1800000000;  // Fri 15-Jan-2027 08:00:00 UTC

// Filter width, filter centre and format marker stay zero, so only a save or CopyEntry sets the
// marker.
MemoryRecord UsedRecord(std::uint32_t hz, int demod, int bw, const char* text) {
    MemoryRecord r;
    r.used = 1;
    r.frequency = hz;
    r.demodulator = demod;
    r.bandwidthIndex = bw;
    r.SetDescription(text);
    return r;
}

// One record spelled out byte by byte as a file holds it.
const std::array<std::uint8_t, 36> kRecordHead = {
    0x01, 0x00, 0x00, 0x00,                    // used
    0x9C, 0x93, 0x98, 0x00,                    // 9999260 Hz
    0x04, 0x00, 0x00, 0x00,                    // USB
    0x06, 0x00, 0x00, 0x00,                    // bandwidth index 6
    0x60, 0x09, 0x00, 0x00,                    // 2400 Hz wide
    0xDC, 0x05, 0x00, 0x00,                    // centred on 1500 Hz
    0x00, 0xD2, 0x49, 0x6B,                    // 1800000000 s
    0x01,                                      // format marker
    0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,  // reserved, kept with the marker
};

// Builds a 100-byte record: the 36 head bytes, then the text in a zero-filled 64-byte description,
// so a shorter text ends in zeros and a 64-byte one has no terminator.
std::string RecordBytes(const std::array<std::uint8_t, 36>& head, const char* text) {
    std::string bytes(head.begin(), head.end());
    std::string description(64, '\0');
    std::memcpy(description.data(), text, std::strlen(text));
    return bytes + description;
}

// Each test gets its own scratch folder; File takes the 1-based bank number, so bank index 0 is
// membank1.dat.
class Bank : public ::testing::Test {
protected:
    ui::DbPaths Paths() const { return {folder_.Path() / "data", folder_.Path() / "share"}; }
    std::filesystem::path File(int bank) const {
        return Paths().dataFolder / ("membank" + std::to_string(bank) + ".dat");
    }
    std::unique_ptr<CDbUserMemFreqList> MakeBank() const {
        auto bank = std::make_unique<CDbUserMemFreqList>(Paths());
        bank->SetClock([] { return kNow; });
        return bank;
    }

    ScratchFolder folder_;
};

TEST_F(Bank, LoadsRecordBytesIntoTheirFieldsAndSavesThemBackUnchanged) {
    std::string file(10000, '\0');
    // Records are 100 bytes each, so byte 300 starts record 3.
    file.replace(300, 100, RecordBytes(kRecordHead, "Radio Test"));
    // A record with demodulator 9 is listed as empty, yet written back as it was.
    auto odd = kRecordHead;
    odd[8] = 9;
    // Byte 500 starts record 5; demodulator 9 makes it unusable, but its bytes stay in the bank.
    file.replace(500, 100, RecordBytes(odd, "odd"));
    // Byte 28 of each record is the format marker; because record 0 is marked, the load keeps
    // every record's reserved bytes.
    for (std::size_t r = 0; r < 10000; r += 100) file[r + 28] = 1;  // all with marker
    WriteFile(File(1), file);

    const auto owned = MakeBank();
    CDbUserMemFreqList& bank = *owned;
    ASSERT_TRUE(bank.LoadBank());
    const MemoryRecord& r = bank.Records()[3];
    EXPECT_EQ(r.used, 1);
    EXPECT_EQ(r.frequency, 9999260u);
    EXPECT_EQ(r.demodulator, 4);
    EXPECT_EQ(r.bandwidthIndex, 6);
    EXPECT_EQ(r.filterBw, 2400);
    EXPECT_EQ(r.filterFc, 1500);
    EXPECT_EQ(r.modified, 1800000000);
    EXPECT_EQ(r.formatMarker, 1);
    EXPECT_EQ(r.reserved[0], 0x11);
    EXPECT_EQ(r.Description(), "Radio Test");
    EXPECT_TRUE(r.IsUsable());
    EXPECT_FALSE(bank.Records()[5].IsUsable());
    EXPECT_EQ(CDbUserMemFreqList::FormatLine(1, bank.Records()[5], 6), "B1-006 Empty");

    // Nothing changed since the load, so SaveBank returns true without writing, and every byte,
    // the odd record's included, stays.
    ASSERT_TRUE(bank.SaveBank());
    EXPECT_EQ(ReadFile(File(1)), file);
}

TEST_F(Bank, LoadsFilesOfAnyLength) {
    std::string half(5000, '\0');
    for (std::size_t r = 0; r < 5000; r += 100) {
        half.replace(r, 100, RecordBytes(kRecordHead, "x"));
    }
    // The last loaded record's description fills its 64 bytes without a terminator.
    std::memset(half.data() + 4936, 'A', 64);
    WriteFile(File(1), half);
    const auto owned = MakeBank();
    CDbUserMemFreqList& bank = *owned;
    ASSERT_TRUE(bank.LoadBank());
    // The 5000-byte file holds 50 records; the other 50 decode from zero padding as empty.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(bank.Records()[i].IsUsable(), i < 50) << i;
    // The load forces the description's last byte to zero, so 64 'A's read back as 63.
    EXPECT_EQ(bank.Records()[49].Description(), std::string(63, 'A'));

    // Only 10000 bytes are read: the record at 9900 is record 99, and the one at 10000 is dropped.
    std::string longer(12000, '\0');
    longer.replace(9900, 100, RecordBytes(kRecordHead, "last"));
    longer.replace(10000, 100, RecordBytes(kRecordHead, "beyond"));
    WriteFile(File(2), longer);
    // A different index marks the bank not loaded, so LoadBank must run before the next save.
    bank.SetBankIndex(1);
    ASSERT_TRUE(bank.LoadBank());
    EXPECT_EQ(bank.Records()[99].Description(), "last");
    bank.SetRecord(0, UsedRecord(7000000, 0, 0, "changed"));
    ASSERT_TRUE(bank.SaveBank());
    // A save writes the fixed 10000-byte image, so the longer file is cut to that size.
    EXPECT_EQ(ReadFile(File(2)).size(), 10000u);
}

TEST_F(Bank, ClearsReservedBytesOfFilesWithoutTheMarkerAndSavesTheMarker) {
    auto unmarked = kRecordHead;
    // Record 0's marker decides for the whole file: with it cleared, even record 7's reserved
    // bytes are zeroed on load.
    unmarked[28] = 0;
    std::string file(10000, '\0');
    file.replace(0, 100, RecordBytes(unmarked, "first"));
    file.replace(700, 100, RecordBytes(kRecordHead, "marked later"));  // reserved set
    WriteFile(File(1), file);

    const auto owned = MakeBank();
    CDbUserMemFreqList& bank = *owned;
    ASSERT_TRUE(bank.LoadBank());
    for (const MemoryRecord& r : bank.Records()) {
        EXPECT_EQ(r.reserved, (std::array<std::uint8_t, 7>{}));
    }
    // A change to one record brings the whole file to the format.
    bank.SetRecord(3, UsedRecord(7000000, 0, 0, "changed"));
    ASSERT_TRUE(bank.SaveBank());
    const std::string saved = ReadFile(File(1));
    ASSERT_EQ(saved.size(), 10000u);
    for (std::size_t r = 0; r < 10000; r += 100) {
        // The save marks every record and writes the cleared reserved bytes, not just those of the
        // changed record.
        EXPECT_EQ(saved[r + 28], 1) << r;
        for (std::size_t k = 29; k < 36; ++k) EXPECT_EQ(saved[r + k], 0) << r + k;
    }
}

// A bank only looked at leaves no file behind (on a full disk it would be an empty one); its
// first save makes the file and the data folder.
TEST_F(Bank, AMissingFileReadsAsAnEmptyBankThatItsFirstSaveMakes) {
    const auto owned = MakeBank();
    CDbUserMemFreqList& bank = *owned;
    // Index 5 is the sixth bank, membank6.dat, which does not exist.
    bank.SetBankIndex(5);
    ASSERT_TRUE(bank.LoadBank());
    for (const MemoryRecord& r : bank.Records()) EXPECT_FALSE(r.IsUsable());
    EXPECT_TRUE(bank.SaveBank());  // nothing changed: nothing to write
    // With no change there is no write, so not even the data folder is made.
    EXPECT_FALSE(std::filesystem::exists(Paths().dataFolder));

    bank.SetRecord(1, UsedRecord(7000000, 0, 0, "first"));
    ASSERT_TRUE(bank.SaveBank());
    const std::string saved = ReadFile(File(6));
    ASSERT_EQ(saved.size(), 10000u);
    // Record 1's description starts at byte 100 + 36 = 136.
    EXPECT_EQ(saved.substr(136, 5), "first");
    // No temporary file is left beside it.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Paths().dataFolder)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST_F(Bank, ReportsFoldersAndFilesThatCannotBeUsedAndKeepsTheOldBank) {
    // A data folder below a plain file can never be made, whoever runs the test.
    WriteFile(folder_.Path() / "plain", "x");
    CDbUserMemFreqList nowhere(ui::DbPaths{folder_.Path() / "plain" / "tolvane", {}});
    // The load fails, so the bank stays not loaded and the save is refused before any file is
    // touched.
    EXPECT_FALSE(nowhere.LoadBank());
    EXPECT_FALSE(nowhere.SaveBank());

    // A bank "file" that is a folder is neither read, nor replaced by a new bank.
    std::filesystem::create_directories(File(1));
    const auto owned = MakeBank();
    CDbUserMemFreqList& bank = *owned;
    EXPECT_FALSE(bank.LoadBank());
    EXPECT_TRUE(std::filesystem::is_directory(File(1)));
    bank.SetRecord(0, UsedRecord(7000000, 0, 0, "kept"));
    // The failed load left the bank not loaded, so the save is refused at once, and the record set
    // in memory stays as given.
    EXPECT_FALSE(bank.SaveBank());
    EXPECT_EQ(bank.Records()[0].Description(), "kept");
    EXPECT_EQ(bank.Records()[0].formatMarker, 0);  // unchanged by the failed save
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Paths().dataFolder)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1);  // no temporary file left

    // An existing bank survives a failed save whole.
    bank.SetBankIndex(1);
    WriteFile(File(2), std::string(10000, '\7'));
    // After the bank switch the bank is not loaded, so this save is refused before it looks at the
    // folder, and bank 2's bytes stay.
    EXPECT_FALSE(bank.SaveBank(folder_.Path() / "plain"));
    EXPECT_EQ(ReadFile(File(2)), std::string(10000, '\7'));
}

TEST_F(Bank, RecordsThatWereNotReadFromTheBanksFileNeverReplaceIt) {
    WriteFile(File(1), RecordBytes(kRecordHead, "one") + std::string(9900, '\0'));
    WriteFile(File(2), RecordBytes(kRecordHead, "two") + std::string(9900, '\0'));
    const auto owned = MakeBank();
    CDbUserMemFreqList& bank = *owned;
    // Never loaded: an empty bank in memory is not bank 1.
    EXPECT_FALSE(bank.IsLoaded());
    EXPECT_FALSE(bank.SaveBank());
    EXPECT_EQ(ReadFile(File(1)).substr(36, 3), "one");
    // Loaded, then another bank chosen: bank 1's records are not bank 2's.
    ASSERT_TRUE(bank.LoadBank());
    bank.SetBankIndex(1);
    EXPECT_FALSE(bank.SaveBank());
    EXPECT_EQ(ReadFile(File(2)).substr(36, 3), "two");
    // Only once bank 2 itself has been loaded does a change reach its file.
    ASSERT_TRUE(bank.LoadBank());
    bank.SetRecord(1, UsedRecord(7000000, 0, 0, "added"));
    EXPECT_TRUE(bank.SaveBank());
    EXPECT_EQ(ReadFile(File(2)).substr(136, 5), "added");
}

TEST_F(Bank, SortsUsedFirstByFrequencyThenDescriptionWithoutCase) {
    const auto owned = MakeBank();
    CDbUserMemFreqList& bank = *owned;
    bank.SetRecord(0, MemoryRecord{});
    bank.SetRecord(1, UsedRecord(7000000, 0, 0, "b"));
    bank.SetRecord(2, UsedRecord(7000000, 0, 0, "ABD"));
    bank.SetRecord(3, UsedRecord(0xF0000000u, 0, 0, "high"));  // more than 2^31 above the next
    bank.SetRecord(4, UsedRecord(5, 0, 0, "low"));
    bank.SetRecord(5, UsedRecord(7000000, 0, 0, "abc"));
    bank.SetRecord(6, UsedRecord(6000000, 12, 0, "bad mode"));  // listed as empty
    // Expected order: usable records by rising frequency, and at 7000000 Hz by case-folded text
    // (abc, ABD, b). The empty record 0, the bad-mode record and the records never set come after
    // them.
    bank.Sort();
    const char* order[] = {"low", "abc", "ABD", "b", "high"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(bank.Records()[i].IsUsable()) << i;
        EXPECT_EQ(bank.Records()[i].Description(), order[i]) << i;
    }
    for (int i = 5; i < 100; ++i) EXPECT_FALSE(bank.Records()[i].IsUsable()) << i;
}

TEST(MemoryRecords, CopyEntryNamesEmptyDescriptionsAndMarksTheRecord) {
    MemoryRecord source = UsedRecord(9999000, 1, 3, "");
    source.filterBw = 5000;
    source.filterFc = -10;
    source.modified = 42;
    MemoryRecord dest;
    CDbUserMemFreqList::CopyEntry(dest, source);
    // An empty description becomes "<no name>" and the marker is set to 1; every other field is
    // copied as given.
    EXPECT_EQ(dest.Description(), "<no name>");
    EXPECT_EQ(dest.formatMarker, 1);
    EXPECT_EQ(dest.frequency, 9999000u);
    EXPECT_EQ(dest.demodulator, 1);
    EXPECT_EQ(dest.bandwidthIndex, 3);
    EXPECT_EQ(dest.filterBw, 5000);
    EXPECT_EQ(dest.filterFc, -10);
    EXPECT_EQ(dest.modified, 42);
    CDbUserMemFreqList::CopyEntry(dest, UsedRecord(1, 0, 0, "named"));
    EXPECT_EQ(dest.Description(), "named");
}

TEST(MemoryRecords, FormatTheirLines) {
    struct Case {
        MemoryRecord record;
        int bank, number;
        const char* line;
        const char* browser;
    };
    // 29999999 Hz is 29999.999 kHz, which %07.1f rounds to 30000.0. An empty description still
    // leaves the two spaces after the mode, and bandwidth index 7 makes a used record read as
    // Empty.
    const Case kCases[] = {
        {UsedRecord(9999500, 0, 0, "Radio"), 1, 1, "B1-001 09999.5 kHz  AM  Radio",
         "001 - 09999.5 kHz  AM  Radio"},
        {UsedRecord(29999999, 3, 6, "RTTY net"), 6, 100, "B6-100 30000.0 kHz RTY  RTTY net",
         "100 - 30000.0 kHz RTY  RTTY net"},
        {UsedRecord(153000, 8, 2, ""), 2, 42, "B2-042 00153.0 kHz USR  ", "042 - 00153.0 kHz USR  "},
        {MemoryRecord{}, 3, 7, "B3-007 Empty", "007 - Empty"},
        {UsedRecord(7000000, 4, 7, "bandwidth 7"), 3, 8, "B3-008 Empty", "008 - Empty"},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(CDbUserMemFreqList::FormatLine(c.bank, c.record, c.number), c.line);
        EXPECT_EQ(CDbUserMemFreqList::BrowserLine(c.record, c.number), c.browser);
    }
    // Demodulators 0 to 8 map to three-character names, shorter ones padded with a leading space.
    const char* modes[] = {" AM", "SAM", " CW", "RTY", "USB", "LSB", " FM", "DRM", "USR"};
    for (int d = 0; d < 9; ++d) EXPECT_STREQ(ui::ModeAbbreviation(d), modes[d]);
    EXPECT_EQ(CDbUserMemFreqList::EditTitle(2, 7), "User Memory Bank 02, memory #007");
}

// The receiver state a new memory is built from: 10 MHz - 500 Hz in LSB (group 3) with
// bandwidth index 2 of that group.
CStatus ReceiverState() {
    // Edit takes its filter width and centre from FltBw[3][2] and FltFc[3][2], the entries that
    // group 3's bandwidth index selects.
    CStatus s;
    s.CenterFreq = 10000000;
    s.FreqOffset = 500;
    s.DemIdx = 5;
    s.DemBwIdx[3] = 2;
    s.FltBw[3][2] = 2400;
    s.FltFc[3][2] = 1400;
    return s;
}

TEST_F(Bank, EditBuildsNewMemoriesFromTheReceiverAndKeepsCancelledOnes) {
    const auto owned = MakeBank();
    CDbUserMemFreqList& bank = *owned;
    const CStatus settings = ReceiverState();
    std::string title;
    MemoryRecord seen;
    // Each dialog keeps the title and the record it was shown, types a description, and returns
    // the given result, so a test can check both what Edit offered and what it kept.
    auto dialog = [&](int result) {
        return [&, result](std::string_view t, MemoryRecord& r) {
            title = t;
            seen = r;
            r.SetDescription("typed");
            return result;
        };
    };

    MemoryRecord empty;
    EXPECT_EQ(bank.Edit("T", settings, empty, dialog(CDbUserMemFreqList::kDialogCancel)),
              CDbUserMemFreqList::kDialogCancel);
    EXPECT_EQ(title, "T");
    // 10000000 - 500 = 9999500 Hz.
    EXPECT_EQ(seen.frequency, 9999500u);
    EXPECT_EQ(seen.demodulator, 5);
    EXPECT_EQ(seen.bandwidthIndex, 2);
    EXPECT_EQ(seen.filterBw, 2400);
    EXPECT_EQ(seen.filterFc, 1400);
    EXPECT_EQ(seen.modified, kNow);
    EXPECT_EQ(seen.Description(), "<Type station description>");
    // Only the copy shown to the dialog was filled; the caller's record is untouched.
    EXPECT_EQ(empty.used, 0);  // cancelled: still empty
    EXPECT_EQ(empty.Description(), "");

    MemoryRecord deleted;
    deleted.SetDescription("old name");
    // The deleted memory is rebuilt from the receiver but keeps its old name, because only an
    // empty description gets the default. Edit returns the dialog's result, and OK copies the
    // typed text back and marks the record.
    EXPECT_EQ(bank.Edit("T", settings, deleted, dialog(CDbUserMemFreqList::kDialogOk)), 1);
    EXPECT_EQ(seen.Description(), "old name");
    EXPECT_TRUE(deleted.IsUsable());
    EXPECT_EQ(deleted.Description(), "typed");
    EXPECT_EQ(deleted.formatMarker, 1);

    MemoryRecord used = UsedRecord(7100000, 2, 1, "net");
    const MemoryRecord before = used;
    bank.Edit("T", settings, used, dialog(CDbUserMemFreqList::kDialogCancel));
    EXPECT_EQ(seen.frequency, 7100000u);  // a used memory is edited as it is
    // Cancel leaves every byte of a used record as it was.
    EXPECT_EQ(std::memcmp(&used, &before, sizeof used), 0);
}

// Logs each call in order; TuneTo refuses 40000 kHz and above.
class FakeOwner : public MemoryBankOwner {
public:
    bool TuneTo(double kHz) override {
        calls.push_back("TuneTo " + std::to_string(kHz));
        return kHz < 40000.0;
    }
    void SetDemodMode(int d) override { calls.push_back("SetDemodMode " + std::to_string(d)); }
    void RefreshDisplays() override { calls.push_back("RefreshDisplays"); }
    void MessageBeep() override { calls.push_back("MessageBeep"); }
    std::vector<std::string> calls;
};

TEST(Recall, TunesAndSetsTheModeGroupsTables) {
    FakeOwner owner;
    CStatus settings = ReceiverState();
    MemoryRecord r = UsedRecord(9999500, 1, 4, "SAM");  // SAM is in group 0 with AM
    r.filterBw = 6000;
    r.filterFc = 50;
    ASSERT_TRUE(CDbUserMemFreqList::Recall(owner, settings, r));
    // 9999500 Hz is passed as 9999.5 kHz, and std::to_string prints six decimals.
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"TuneTo 9999.500000", "SetDemodMode 1",
                                                     "RefreshDisplays"}));
    EXPECT_EQ(settings.DemIdx, 1);
    // Demodulator 1 is in group 0, so group 0's bandwidth index and its [0][4] filter entries take
    // the record's values.
    EXPECT_EQ(settings.DemBwIdx[0], 4);
    EXPECT_EQ(settings.FltBw[0][4], 6000);
    EXPECT_EQ(settings.FltFc[0][4], 50);
    EXPECT_EQ(settings.DemBwIdx[3], 2);  // other groups untouched
}

TEST(Recall, RefusedFrequencyBeepsAndChangesNothing) {
    FakeOwner owner;
    CStatus settings = ReceiverState();
    const CStatus before = ReceiverState();
    // The fake owner refuses 45000 kHz, so Recall beeps and returns before writing any setting.
    ASSERT_FALSE(CDbUserMemFreqList::Recall(owner, settings, UsedRecord(45000000, 6, 1, "45 MHz")));
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"TuneTo 45000.000000", "MessageBeep"}));
    EXPECT_EQ(settings.DemIdx, before.DemIdx);
    EXPECT_EQ(settings.DemBwIdx, before.DemBwIdx);
    EXPECT_EQ(settings.FltBw, before.FltBw);
    EXPECT_EQ(settings.FltFc, before.FltFc);

    // A record that is not usable is never tuned to.
    owner.calls.clear();
    // Demodulator 9 and bandwidth index -1 each make a record unusable, so Recall returns without
    // calling the owner.
    EXPECT_FALSE(CDbUserMemFreqList::Recall(owner, settings, UsedRecord(7000000, 9, 0, "bad")));
    EXPECT_FALSE(CDbUserMemFreqList::Recall(owner, settings, UsedRecord(7000000, 0, -1, "bad")));
    EXPECT_TRUE(owner.calls.empty());
}

TEST(Banks, WrapAroundSix) {
    // Bank indices run from 0 to 5 and wrap at both ends.
    EXPECT_EQ(CDbUserMemFreqList::NextBankIndex(5), 0);
    EXPECT_EQ(CDbUserMemFreqList::PrevBankIndex(0), 5);
    EXPECT_EQ(CDbUserMemFreqList::NextBankIndex(2), 3);
}

}  // namespace
