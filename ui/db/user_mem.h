#pragma once

// The user memory banks: six files "membank1.dat" .. "membank6.dat" of 100 MemoryRecords
// (10000 bytes) in the data folder, one bank held in memory at a time.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/db/db_freq_list.h"
#include "ui/db/db_paths.h"
#include "ui/db/memory_owner.h"
#include "ui/db/memory_record.h"

class CStatus;

class CDbUserMemFreqList : public CDbFreqList {
public:
    static constexpr int kBanks = 6;
    static constexpr int kRecords = 100;
    static constexpr std::size_t kFileBytes = kRecords * MemoryRecord::kBytes;
    // Shown (caption "Warning") when a bank file cannot be written, or read, followed by
    // LastError.
    static constexpr std::string_view kSaveFailedText = "Cannot save user memory banks.";
    static constexpr std::string_view kSaveFailedCaption = "Warning";
    static constexpr std::string_view kDefaultDescription = "<Type station description>";
    static constexpr std::string_view kNoName = "<no name>";
    // Results of the memory dialog.
    static constexpr int kDialogOk = 1;
    static constexpr int kDialogCancel = 2;

    // Seconds since 1970-01-01 UTC.
    using Clock = std::function<std::int64_t()>;
    // Runs the memory dialog on the record with the window title; returns its result.
    using EditDialog = std::function<int(std::string_view title, MemoryRecord& record)>;

    // Bank 1 selected; nothing read yet (and so nothing to save until LoadBank succeeds).
    explicit CDbUserMemFreqList(const ui::DbPaths& paths);

    void SetClock(Clock clock) { clock_ = std::move(clock); }

    // 0..5. Choosing another bank leaves the records in memory those of the old one: they
    // are not the new bank's until LoadBank.
    int BankIndex() const { return bank_; }
    void SetBankIndex(int index);
    static int NextBankIndex(int index) { return (index + 1) % kBanks; }
    static int PrevBankIndex(int index) { return (index + kBanks - 1) % kBanks; }

    // Reads the current bank's file. A file of any length loads: missing records are
    // empty and bytes past 10000 are ignored; every description gets its terminator. When
    // record 0 has no format marker (older files), the reserved bytes of every record are
    // cleared. A missing file (or data folder) reads as an empty bank and is left missing:
    // the bank's first save makes it, so a bank only looked at leaves no file behind. False,
    // with an empty bank, when the file exists but cannot be read, or cannot exist (a plain
    // file where a folder of its path should be). The first load, and every save that writes,
    // first removes the temporaries that killed saves of any bank left in the folder
    // (platform/stale_temporaries.h).
    bool LoadBank();
    // Whether the records in memory are the current bank's: the last LoadBank succeeded and
    // no other bank was chosen since.
    bool IsLoaded() const { return loaded_; }
    // Writes the records changed since the bank was loaded or last saved into
    // "membank<n>.dat" in the folder (by default the data folder); nothing when none
    // changed. Another copy of the program may share the file: under the file's lock the
    // file is read again, the changed records are put in its image (the others stay as that
    // copy left them), and the image, with the format marker 1 in every record, goes to a new
    // file in the same folder, flushed to the disk and renamed over the old one, so that the
    // old bank or the new one survives any failure. The records in memory then are the
    // file's, the other copy's changes included. False, leaving the bank in memory and the
    // old file unchanged, when any step fails, and when the bank was never loaded: records
    // that were not read from the file (an unreadable file, another bank's records) must
    // never replace what it holds. A failed save leaves no empty file where none was.
    // The exit's last resort may save (SaveChanges) from a thread of its own while the window
    // thread is in a save (one waiting for the other copy's lock, say): the later save waits
    // for the first.
    bool SaveBank();
    bool SaveBank(const std::filesystem::path& folder);
    // The exit's save, from any thread: writes the changed records into the data folder's
    // file as SaveBank does, but writes nothing of this object: the records in memory and
    // LastError stay as they are, so that the window thread may go on reading them without
    // the lock while this runs on the exit's last resort's thread. True when there was nothing
    // to write; false, with why the save failed in `why`, as for SaveBank.
    bool SaveChanges(std::string& why) const;
    // Why the last LoadBank or SaveBank that failed did: the step, the file or folder and the
    // system's reason ("cannot write /home/u/.local/share/tolvane/membank1.dat: No space left
    // on device").
    std::string LastError() const;
    // Whether a record differs from the file's as last loaded or saved.
    bool HasChanges() const;

    // Used (usable) records first, by frequency, then by description without regard to
    // ASCII case; empty records keep their order.
    void Sort();
    // Record index becomes `record` as it is; DeleteRecord marks it empty (Delete).
    void SetRecord(int index, const MemoryRecord& record);
    void DeleteRecord(int index);

    // Runs the dialog on a copy: a usable record as it is, otherwise a new memory of the
    // receiver's state (keeping the old description when there is one). Unless the dialog
    // is cancelled the copy is stored with CopyEntry. Returns the dialog's result.
    int Edit(std::string_view title, const CStatus& settings, MemoryRecord& record,
             const EditDialog& dialog) const;
    // Copies every field; an empty description becomes "<no name>"; format marker 1.
    static void CopyEntry(MemoryRecord& dest, const MemoryRecord& source);
    // Tunes to a usable memory and sets its mode, bandwidth and passband in the settings,
    // the passband held to the range the settings load holds it to.
    // False when the record is not usable or the owner refuses the frequency (it beeps
    // then and nothing changes).
    static bool Recall(MemoryBankOwner& owner, CStatus& settings, const MemoryRecord& record);
    // Marks the record empty and clears its description.
    static void Delete(MemoryRecord& record);

    // "B1-001 09999.5 kHz  AM  text" or "B1-001 Empty"; bankNumber 1..6, number 1..100.
    static std::string FormatLine(int bankNumber, const MemoryRecord& record, int number);
    // "001 - 09999.5 kHz  AM  text" or "001 - Empty", a line of the bank browser.
    static std::string BrowserLine(const MemoryRecord& record, int number);
    // "User Memory Bank 01, memory #001".
    static std::string EditTitle(int bankNumber, int number);

    // The records in memory. Whatever changes them takes the save's lock, so that a save
    // running on another thread reads them whole; the thread that changes them reads them
    // without it.
    const MemoryRecord& Record(int index) const { return records_[static_cast<std::size_t>(index)]; }
    const std::array<MemoryRecord, kRecords>& Records() const { return records_; }
    std::int64_t Now() const { return clock_(); }

private:
    using RecordArray = std::array<MemoryRecord, kRecords>;

    std::filesystem::path BankFile(const std::filesystem::path& folder) const;
    bool ReadBank();
    // Sets error_; false.
    bool Fail(std::string why);
    // The changed records merged into the file's image and written to folder's file: the
    // image in `written` (left empty when nothing changed). False with why.
    bool WriteChanges(const std::filesystem::path& folder, std::optional<RecordArray>& written,
                      std::string& why) const;
    // The records of a file's bytes (any length), as a load takes them.
    static void DecodeFile(const std::vector<std::uint8_t>& bytes, RecordArray& records);

    ui::DbPaths paths_;
    Clock clock_;
    int bank_ = 0;
    bool loaded_ = false;
    // Whether a load has removed the stale temporaries yet.
    bool swept_ = false;
    // A lock of its own: reading why a save failed never waits for a save of another thread.
    mutable std::mutex errorLock_;
    std::string error_;
    RecordArray records_{};
    // The records as the file held them at the last load or save: a record that differs
    // from its copy here was changed in this program, and only those are written.
    RecordArray fileRecords_{};
    // Held by every change of the bank index, the records and the load's flags, by the saves
    // and by HasChanges; recursive, as the saves call HasChanges.
    mutable std::recursive_mutex saveLock_;
};
