#include "ui/db/user_mem.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <ctime>
#include <fstream>
#include <random>
#include <system_error>
#include <vector>

#include "engine/control/status.h"
#include "engine/control/status_checks.h"
#include "platform/exclusive_file.h"
#include "platform/file_lock.h"
#include "ui/db/db_text.h"

namespace fs = std::filesystem;

namespace {

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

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

bool SameBytes(const MemoryRecord& a, const MemoryRecord& b) {
    std::array<std::uint8_t, MemoryRecord::kBytes> x{};
    std::array<std::uint8_t, MemoryRecord::kBytes> y{};
    a.Encode(x.data());
    b.Encode(y.data());
    return x == y;
}

// Writes the bytes as `file` in one step: a new file beside it, flushed, renamed over it.
// The banks are only touched from the GUI thread, which alone draws the temporary names.
bool ReplaceFile(const fs::path& file, const std::uint8_t* data, std::size_t size) {
    static std::mt19937_64 names{std::random_device{}()};
    platform::ExclusiveFile temp;
    fs::path tempPath;
    for (int attempt = 0; attempt < 16 && !temp.IsOpen(); ++attempt) {
        tempPath = file;
        tempPath += ui::Format(".%016llx.tmp", static_cast<unsigned long long>(names()));
        if (!temp.Create(tempPath) && !fs::exists(tempPath)) return false;
    }
    if (!temp.IsOpen()) return false;
    std::error_code error;
    if (!temp.Append(data, size) || !temp.SyncAndClose()) {
        fs::remove(tempPath, error);
        return false;
    }
    fs::rename(tempPath, file, error);
    if (error) {
        fs::remove(tempPath, error);
        return false;
    }
    return true;
}

}  // namespace

CDbUserMemFreqList::CDbUserMemFreqList(const ui::DbPaths& paths)
    : CDbFreqList(1),
      paths_(paths),
      clock_([] { return static_cast<std::int64_t>(std::time(nullptr)); }) {}

void CDbUserMemFreqList::SetBankIndex(int index) {
    assert(index >= 0 && index < kBanks);
    if (index != bank_) loaded_ = false;
    bank_ = index;
}

fs::path CDbUserMemFreqList::BankFile(const fs::path& folder) const {
    return folder / ui::Format("membank%d.dat", bank_ + 1);
}

// Under the file's lock, so that a copy starting at the same moment, which may already
// have saved a memory into the file it made, never has it replaced by an empty one.
bool CDbUserMemFreqList::CreateEmptyFile(const fs::path& file) {
    if (!ui::EnsureDataFolder(paths_)) return false;
    platform::FileLock lock;
    std::vector<std::uint8_t> bytes;
    if (!lock.Acquire(file, kLockWait) || !lock.Read(bytes, kFileBytes)) return false;
    if (!bytes.empty()) {
        DecodeFile(bytes, records_);
        fileRecords_ = records_;
        return true;
    }
    const std::vector<std::uint8_t> zeros(kFileBytes, 0);
    return ReplaceFile(file, zeros.data(), zeros.size());
}

bool CDbUserMemFreqList::LoadBank() {
    loaded_ = ReadBank();
    return loaded_;
}

bool CDbUserMemFreqList::ReadBank() {
    records_.fill(MemoryRecord{});
    fileRecords_ = records_;
    if (paths_.dataFolder.empty()) return false;
    const fs::path file = BankFile(paths_.dataFolder);
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    if (status.type() == fs::file_type::not_found) return CreateEmptyFile(file);
    if (status.type() != fs::file_type::regular) return false;

    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes(kFileBytes, 0);
    if (!in) return false;
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(kFileBytes));
    if (in.bad()) return false;
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    DecodeFile(bytes, records_);
    fileRecords_ = records_;
    return true;
}

void CDbUserMemFreqList::DecodeFile(const std::vector<std::uint8_t>& bytes, RecordArray& records) {
    std::vector<std::uint8_t> image(kFileBytes, 0);
    std::copy_n(bytes.begin(), std::min(bytes.size(), kFileBytes), image.begin());
    for (int i = 0; i < kRecords; ++i) {
        MemoryRecord& r = records[static_cast<std::size_t>(i)];
        r = MemoryRecord::Decode(image.data() + static_cast<std::size_t>(i) * MemoryRecord::kBytes);
        r.description.back() = '\0';
    }
    if (records[0].formatMarker != 1) {
        for (MemoryRecord& r : records) r.reserved.fill(0);
    }
}

bool CDbUserMemFreqList::HasChanges() const {
    for (int i = 0; i < kRecords; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (!SameBytes(records_[k], fileRecords_[k])) return true;
    }
    return false;
}

bool CDbUserMemFreqList::SaveBank() {
    if (!loaded_) return false;
    if (!HasChanges()) return true;
    if (!ui::EnsureDataFolder(paths_)) return false;
    return SaveBank(paths_.dataFolder);
}

bool CDbUserMemFreqList::SaveBank(const fs::path& folder) {
    if (folder.empty() || !loaded_) return false;
    if (!HasChanges()) return true;
    const fs::path file = BankFile(folder);
    // Held from the read to the rename: the other copy's save waits, and then reads the file
    // this one wrote.
    platform::FileLock lock;
    std::vector<std::uint8_t> bytes;
    if (!lock.Acquire(file, kLockWait) || !lock.Read(bytes, kFileBytes)) return false;
    RecordArray merged;
    DecodeFile(bytes, merged);
    for (int i = 0; i < kRecords; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (!SameBytes(records_[k], fileRecords_[k])) merged[k] = records_[k];
    }
    std::vector<std::uint8_t> image(kFileBytes);
    for (int i = 0; i < kRecords; ++i) {
        MemoryRecord& r = merged[static_cast<std::size_t>(i)];
        r.formatMarker = 1;
        r.Encode(image.data() + static_cast<std::size_t>(i) * MemoryRecord::kBytes);
    }
    if (!ReplaceFile(file, image.data(), image.size())) return false;
    records_ = merged;
    fileRecords_ = merged;
    return true;
}

void CDbUserMemFreqList::Sort() {
    std::stable_sort(records_.begin(), records_.end(),
                     [](const MemoryRecord& a, const MemoryRecord& b) {
                         if (a.IsUsable() != b.IsUsable()) return a.IsUsable();
                         if (!a.IsUsable()) return false;
                         // Compared, never subtracted: two uint32 frequencies more than 2^31
                         // apart would give a difference of the wrong sign.
                         if (a.frequency != b.frequency) return a.frequency < b.frequency;
                         return CompareWithoutCase(a.Description(), b.Description()) < 0;
                     });
}

int CDbUserMemFreqList::Edit(std::string_view title, const CStatus& settings, MemoryRecord& record,
                             const EditDialog& dialog) const {
    MemoryRecord copy = record;
    if (!record.IsUsable()) {
        const int demod = settings.DemIdx;
        const int group = ui::DemodulatorGroup(demod);
        const int bw = settings.DemBwIdx[static_cast<std::size_t>(group)];
        assert(bw >= 0 && bw < CStatus::kBandwidthIndices);
        copy.modified = static_cast<std::int32_t>(clock_());
        copy.used = 1;
        copy.frequency = static_cast<std::uint32_t>(static_cast<std::int64_t>(settings.CenterFreq) -
                                                    settings.FreqOffset);
        copy.demodulator = demod;
        copy.bandwidthIndex = bw;
        copy.filterBw =
            settings.FltBw[static_cast<std::size_t>(group)][static_cast<std::size_t>(bw)];
        copy.filterFc =
            settings.FltFc[static_cast<std::size_t>(group)][static_cast<std::size_t>(bw)];
        if (record.Description().empty()) copy.SetDescription(kDefaultDescription);
    }
    const int result = dialog(title, copy);
    if (result != kDialogCancel) CopyEntry(record, copy);
    return result;
}

void CDbUserMemFreqList::CopyEntry(MemoryRecord& dest, const MemoryRecord& source) {
    dest = source;
    dest.description.back() = '\0';
    if (dest.Description().empty()) dest.SetDescription(kNoName);
    dest.formatMarker = 1;
}

bool CDbUserMemFreqList::Recall(MemoryBankOwner& owner, CStatus& settings,
                                const MemoryRecord& record) {
    if (!record.IsUsable()) return false;
    if (!owner.TuneTo(record.frequency / 1000.0)) {
        owner.MessageBeep();
        return false;
    }
    const int group = ui::DemodulatorGroup(record.demodulator);
    const auto g = static_cast<std::size_t>(group);
    const auto bw = static_cast<std::size_t>(record.bandwidthIndex);
    settings.DemIdx = record.demodulator;
    settings.DemBwIdx[g] = record.bandwidthIndex;
    // A bank file comes from outside: its passband is held to the range the settings load
    // holds the same values to.
    using namespace status_checks;
    settings.FltBw[g][bw] = Clamped<0, kMaxPassbandWidthHz>(record.filterBw, 0);
    settings.FltFc[g][bw] =
        Clamped<-kMaxPassbandCentreHz, kMaxPassbandCentreHz>(record.filterFc, 0);
    owner.SetDemodMode(record.demodulator);
    owner.RefreshDisplays();
    return true;
}

void CDbUserMemFreqList::Delete(MemoryRecord& record) {
    record.used = 0;
    record.description.fill('\0');
}

std::string CDbUserMemFreqList::FormatLine(int bankNumber, const MemoryRecord& record, int number) {
    if (!record.IsUsable()) return ui::Format("B%d-%03d Empty", bankNumber, number);
    const std::string text(record.Description());
    return ui::Format("B%d-%03d %07.1f kHz %s  %s", bankNumber, number, record.frequency / 1000.0,
                      ui::ModeAbbreviation(record.demodulator), text.c_str());
}

std::string CDbUserMemFreqList::BrowserLine(const MemoryRecord& record, int number) {
    if (!record.IsUsable()) return ui::Format("%03d - Empty", number);
    const std::string text(record.Description());
    return ui::Format("%03d - %07.1f kHz %s  %s", number, record.frequency / 1000.0,
                      ui::ModeAbbreviation(record.demodulator), text.c_str());
}

std::string CDbUserMemFreqList::EditTitle(int bankNumber, int number) {
    return ui::Format("User Memory Bank %02d, memory #%03d", bankNumber, number);
}
