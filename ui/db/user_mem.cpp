/*
 * Holds one bank of user memories as two arrays: records_, which edits change, and fileRecords_, a
 * snapshot of what the bank's file held at the last load or save. HasChanges compares the two
 * arrays record by record in their encoded bytes. A save takes the file's lock, rereads the file,
 * overlays only the records that differ from the snapshot, marks every record, and replaces the
 * file. It then adopts the merged result as both arrays, so records saved by other copies show up
 * here. Methods touching the arrays or loaded_ hold the recursive saveLock_, while errorLock_
 * guards only the last error text.
 */
#include "ui/db/user_mem.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <ctime>
#include <optional>
#include <system_error>
#include <vector>

#include "engine/control/status.h"
#include "engine/control/status_checks.h"
#include "platform/file_lock.h"
#include "platform/regular_file.h"
#include "platform/stale_temporaries.h"
#include "ui/db/db_text.h"
#include "ui/db/replace_file.h"

namespace fs = std::filesystem;

namespace {

// Lowers ASCII capitals only; every other byte, including those above 127, passes through
// unchanged.
char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares case-folded bytes as unsigned values, then length: "abc" < "ABD" at the third byte, and
// "ab" < "abc" as the shorter.
int CompareWithoutCase(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(FoldAscii(a[i]));
        const auto y = static_cast<unsigned char>(FoldAscii(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// How long a save waits for the other copy's save to finish with the file: far beyond the
// few milliseconds one takes.
constexpr std::chrono::seconds kLockWait{5};

// Compares encoded forms, so two records differ exactly when they would store different bytes.
bool SameBytes(const MemoryRecord& a, const MemoryRecord& b) {
    std::array<std::uint8_t, MemoryRecord::kBytes> x{};
    std::array<std::uint8_t, MemoryRecord::kBytes> y{};
    a.Encode(x.data());
    b.Encode(y.data());
    return x == y;
}

// A save's temporaries are beside the bank (ui/db/replace_file.h).
bool IsBankTemporary(std::string_view name) {
    for (int n = 1; n <= CDbUserMemFreqList::kBanks; ++n) {
        if (ui::IsReplaceTemporaryOf(name, ui::Format("membank%d.dat", n))) return true;
    }
    return false;
}

}  // namespace

// The default clock is the system time in seconds; tests replace it with SetClock.
CDbUserMemFreqList::CDbUserMemFreqList(const ui::DbPaths& paths)
    : CDbFreqList(1),
      paths_(paths),
      clock_([] { return static_cast<std::int64_t>(std::time(nullptr)); }) {}

// Choosing a different bank clears loaded_, so saves are refused until LoadBank reads the new
// bank's file; reselecting the same bank keeps it loaded.
void CDbUserMemFreqList::SetBankIndex(int index) {
    assert(index >= 0 && index < kBanks);
    const std::lock_guard<std::recursive_mutex> hold(saveLock_);
    if (index != bank_) loaded_ = false;
    bank_ = index;
}

fs::path CDbUserMemFreqList::BankFile(const fs::path& folder) const {
    return folder / ui::Format("membank%d.dat", bank_ + 1);
}

// Stores the message under its own mutex and returns false, so a failing path can end with return
// Fail(...).
bool CDbUserMemFreqList::Fail(std::string why) {
    const std::lock_guard<std::mutex> hold(errorLock_);
    error_ = std::move(why);
    return false;
}

std::string CDbUserMemFreqList::LastError() const {
    const std::lock_guard<std::mutex> hold(errorLock_);
    return error_;
}

bool CDbUserMemFreqList::LoadBank() {
    const std::lock_guard<std::recursive_mutex> hold(saveLock_);
    // A failed read leaves loaded_ false, so every later save of this bank is refused until a load
    // succeeds.
    loaded_ = ReadBank();
    return loaded_;
}

bool CDbUserMemFreqList::ReadBank() {
    // Both arrays are reset first, so a failed read leaves empty records and no stale snapshot,
    // and a missing file counts as an empty, unchanged bank.
    records_.fill(MemoryRecord{});
    fileRecords_ = records_;
    if (paths_.dataFolder.empty()) {
        return Fail("no data folder is known (HOME and XDG_DATA_HOME are unset)");
    }
    // Once: the folder is listed whole, and a wheel over the bank panel switches banks at
    // every notch. Every save that writes sweeps again.
    if (!swept_) platform::RemoveStaleTemporaries(paths_.dataFolder, IsBankTemporary);
    swept_ = true;
    // A regular file only, opened without waiting (a FIFO under the name is refused, never
    // waited on for a writer); each refusal names the file and what it is.
    const platform::FileRead read =
        platform::ReadRegularFileStart(BankFile(paths_.dataFolder), kFileBytes);
    // Not there yet, nor perhaps the data folder: an empty bank, which its first save writes.
    if (read.status == platform::FileReadStatus::kMissing) return true;
    if (!read.ok()) return Fail(read.why);
    const std::vector<std::uint8_t> bytes(read.bytes.begin(), read.bytes.end());
    DecodeFile(bytes, records_);
    // The snapshot that a save compares against to find what this copy changed.
    fileRecords_ = records_;
    return true;
}

void CDbUserMemFreqList::DecodeFile(const std::vector<std::uint8_t>& bytes, RecordArray& records) {
    // A short file is zero-padded and a long one cut at kFileBytes, so every file yields kRecords
    // records, with zero bytes decoding as an unused record.
    std::vector<std::uint8_t> image(kFileBytes, 0);
    std::copy_n(bytes.begin(), std::min(bytes.size(), kFileBytes), image.begin());
    for (int i = 0; i < kRecords; ++i) {
        MemoryRecord& r = records[static_cast<std::size_t>(i)];
        r = MemoryRecord::Decode(image.data() + static_cast<std::size_t>(i) * MemoryRecord::kBytes);
        // Keeps Description() within the field: 64 filled bytes come back as 63.
        r.description.back() = '\0';
    }
    // Record 0's marker stands for the whole file; without it, every record's reserved bytes are
    // cleared.
    if (records[0].formatMarker != 1) {
        for (MemoryRecord& r : records) r.reserved.fill(0);
    }
}

// Also true after Sort, since moved records no longer match the snapshot at their index.
bool CDbUserMemFreqList::HasChanges() const {
    const std::lock_guard<std::recursive_mutex> hold(saveLock_);
    for (int i = 0; i < kRecords; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (!SameBytes(records_[k], fileRecords_[k])) return true;
    }
    return false;
}

// A bank that is not loaded goes to the folder overload only so WriteChanges refuses and records
// why. With no changes the save succeeds without touching the disk, so a bank only looked at makes
// neither folder nor file.
bool CDbUserMemFreqList::SaveBank() {
    const std::lock_guard<std::recursive_mutex> hold(saveLock_);
    if (!loaded_) return SaveBank(paths_.dataFolder);
    if (!HasChanges()) return true;
    std::string why;
    if (!ui::EnsureDataFolder(paths_, &why)) return Fail(why);
    return SaveBank(paths_.dataFolder);
}

// On success both arrays become what was written, so HasChanges turns false and other copies'
// records now show. A failure, or a save with nothing to write, leaves both arrays as they were.
bool CDbUserMemFreqList::SaveBank(const fs::path& folder) {
    const std::lock_guard<std::recursive_mutex> hold(saveLock_);
    std::optional<RecordArray> written;
    std::string why;
    if (!WriteChanges(folder, written, why)) return Fail(why);
    if (written) {
        records_ = *written;
        fileRecords_ = *written;
    }
    return true;
}

// Writes as SaveBank does, but leaves both arrays unchanged and reports through why instead of
// LastError, so HasChanges keeps its value after a successful write.
bool CDbUserMemFreqList::SaveChanges(std::string& why) const {
    const std::lock_guard<std::recursive_mutex> hold(saveLock_);
    if (loaded_ && !HasChanges()) return true;
    if (loaded_ && !ui::EnsureDataFolder(paths_, &why)) return false;
    std::optional<RecordArray> written;
    return WriteChanges(paths_.dataFolder, written, why);
}

bool CDbUserMemFreqList::WriteChanges(const fs::path& folder, std::optional<RecordArray>& written,
                                      std::string& why) const {
    const std::lock_guard<std::recursive_mutex> hold(saveLock_);
    if (folder.empty()) {
        why = "no data folder is known (HOME and XDG_DATA_HOME are unset)";
        return false;
    }
    const fs::path file = BankFile(folder);
    if (!loaded_) {
        why = "the bank shown was not read from " + file.string() + ", so it is not written over it";
        return false;
    }
    if (!HasChanges()) return true;
    // Every save that has something to write sweeps stale temporaries before taking the lock.
    platform::RemoveStaleTemporaries(folder, IsBankTemporary);
    // Held from the read to the rename: the other copy's save waits, and then reads the file
    // this one wrote.
    platform::FileLock lock;
    std::vector<std::uint8_t> bytes;
    // Waits up to kLockWait; on a timeout the message ends with the lock's error text, which a
    // caller can match to try again.
    if (!lock.Acquire(file, kLockWait)) {
        why = "cannot lock " + file.string() + ": " + lock.LastError();
        return false;
    }
    if (!lock.Read(bytes, kFileBytes)) {
        why = "cannot read " + file.string() + ": " + lock.LastError();
        return false;
    }
    RecordArray merged;
    DecodeFile(bytes, merged);
    // Only records this copy changed replace the file's. For example, if another copy stored
    // record 2 and this one record 3 since their loads, record 2 keeps the file's bytes and record
    // 3 takes this copy's.
    for (int i = 0; i < kRecords; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (!SameBytes(records_[k], fileRecords_[k])) merged[k] = records_[k];
    }
    std::vector<std::uint8_t> image(kFileBytes);
    for (int i = 0; i < kRecords; ++i) {
        MemoryRecord& r = merged[static_cast<std::size_t>(i)];
        // Every record goes out marked, which is how one change brings an unmarked file to the
        // format; the reserved bytes are written as decoded, so they are cleared if the file was
        // unmarked.
        r.formatMarker = 1;
        r.Encode(image.data() + static_cast<std::size_t>(i) * MemoryRecord::kBytes);
    }
    if (!ui::ReplaceFile(file, image.data(), image.size(), why)) {
        // The lock made the file when there was none: a bank still never written leaves none,
        // as before the save. (Still locked: no other copy has written it meanwhile.)
        std::error_code ignored;
        if (bytes.empty()) fs::remove(file, ignored);
        return false;
    }
    written = merged;
    return true;
}

void CDbUserMemFreqList::Sort() {
    const std::lock_guard<std::recursive_mutex> hold(saveLock_);
    // stable_sort keeps the present order of records that compare equal, and of all unusable ones,
    // which go after the usable.
    std::stable_sort(records_.begin(), records_.end(),
                     [](const MemoryRecord& a, const MemoryRecord& b) {
                         if (a.IsUsable() != b.IsUsable()) return a.IsUsable();
                         if (!a.IsUsable()) return false;
                         // Compared, never subtracted: two uint32 frequencies more than 2^31
                         // apart would give a difference of the wrong sign.
                         if (a.frequency != b.frequency) return a.frequency < b.frequency;
                         // Equal frequencies fall back to the case-insensitive description.
                         return CompareWithoutCase(a.Description(), b.Description()) < 0;
                     });
}

int CDbUserMemFreqList::Edit(std::string_view title, const CStatus& settings, MemoryRecord& record,
                             const EditDialog& dialog) const {
    // Changes are made on a copy, and they reach the record only when the dialog does not return
    // kDialogCancel; a usable record is shown as it is.
    MemoryRecord copy = record;
    if (!record.IsUsable()) {
        const int demod = settings.DemIdx;
        const int group = ui::DemodulatorGroup(demod);
        const int bw = settings.DemBwIdx[static_cast<std::size_t>(group)];
        assert(bw >= 0 && bw < CStatus::kBandwidthIndices);
        // The clock's seconds are cut to the 32 bits the record stores.
        copy.modified = static_cast<std::int32_t>(clock_());
        copy.used = 1;
        // Subtracts in 64 bits, then narrows: 10000000 - 500 = 9999500 Hz.
        copy.frequency = static_cast<std::uint32_t>(static_cast<std::int64_t>(settings.CenterFreq) -
                                                    settings.FreqOffset);
        copy.demodulator = demod;
        copy.bandwidthIndex = bw;
        copy.filterBw =
            settings.FltBw[static_cast<std::size_t>(group)][static_cast<std::size_t>(bw)];
        copy.filterFc =
            settings.FltFc[static_cast<std::size_t>(group)][static_cast<std::size_t>(bw)];
        // A deleted memory keeps its old name; only an empty description gets the default text.
        if (record.Description().empty()) copy.SetDescription(kDefaultDescription);
    }
    const int result = dialog(title, copy);
    if (result != kDialogCancel) CopyEntry(record, copy);
    return result;
}

// Copies every field, re-terminates the description, names an empty one kNoName and sets the
// marker, so each edited memory is stored in the marked format.
void CDbUserMemFreqList::CopyEntry(MemoryRecord& dest, const MemoryRecord& source) {
    dest = source;
    dest.description.back() = '\0';
    if (dest.Description().empty()) dest.SetDescription(kNoName);
    dest.formatMarker = 1;
}

bool CDbUserMemFreqList::Recall(MemoryBankOwner& owner, CStatus& settings,
                                const MemoryRecord& record) {
    // An unusable record triggers no owner call at all.
    if (!record.IsUsable()) return false;
    // Tunes in kHz: 9999500 Hz becomes 9999.5. A refusal beeps and leaves the settings untouched.
    if (!owner.TuneTo(record.frequency / 1000.0)) {
        owner.MessageBeep();
        return false;
    }
    const int group = ui::DemodulatorGroup(record.demodulator);
    const auto g = static_cast<std::size_t>(group);
    // Only the record's demodulator group is written (its bandwidth index and the [group][index]
    // filter entries); other groups keep their values.
    const auto bw = static_cast<std::size_t>(record.bandwidthIndex);
    settings.DemIdx = record.demodulator;
    settings.DemBwIdx[g] = record.bandwidthIndex;
    // A bank file comes from outside: its passband is held to the range the settings load
    // holds the same values to.
    using namespace status_checks;
    settings.FltBw[g][bw] = Clamped<0, kMaxPassbandWidthHz>(record.filterBw, 0);
    settings.FltFc[g][bw] =
        Clamped<-kMaxPassbandCentreHz, kMaxPassbandCentreHz>(record.filterFc, 0);
    // The settings are updated before the owner is asked to apply the mode and refresh its
    // displays.
    owner.SetDemodMode(record.demodulator);
    owner.RefreshDisplays();
    return true;
}

void CDbUserMemFreqList::SetRecord(int index, const MemoryRecord& record) {
    assert(index >= 0 && index < kRecords);
    const std::lock_guard<std::recursive_mutex> hold(saveLock_);
    records_[static_cast<std::size_t>(index)] = record;
}

void CDbUserMemFreqList::DeleteRecord(int index) {
    assert(index >= 0 && index < kRecords);
    const std::lock_guard<std::recursive_mutex> hold(saveLock_);
    Delete(records_[static_cast<std::size_t>(index)]);
}

void CDbUserMemFreqList::Delete(MemoryRecord& record) {
    record.used = 0;
    // Only used and the description change; frequency, mode and filter values stay in the record's
    // bytes.
    record.description.fill('\0');
}

std::string CDbUserMemFreqList::FormatLine(int bankNumber, const MemoryRecord& record, int number) {
    // Frequency is printed in kHz with %07.1f: 9999500 Hz gives 09999.5, 153000 Hz gives 00153.0.
    if (!record.IsUsable()) return ui::Format("B%d-%03d Empty", bankNumber, number);
    const std::string text(record.Description());
    return ui::Format("B%d-%03d %07.1f kHz %s  %s", bankNumber, number, record.frequency / 1000.0,
                      ui::ModeAbbreviation(record.demodulator), text.c_str());
}

std::string CDbUserMemFreqList::BrowserLine(const MemoryRecord& record, int number) {
    // Same layout as FormatLine, without the bank prefix.
    if (!record.IsUsable()) return ui::Format("%03d - Empty", number);
    const std::string text(record.Description());
    return ui::Format("%03d - %07.1f kHz %s  %s", number, record.frequency / 1000.0,
                      ui::ModeAbbreviation(record.demodulator), text.c_str());
}

std::string CDbUserMemFreqList::EditTitle(int bankNumber, int number) {
    return ui::Format("User Memory Bank %02d, memory #%03d", bankNumber, number);
}
