/*
 * Keeps a list's frequencies in a fixed array, filled in file order, and its stations in one
 * owning vector. EntryFor and AddStation build the list one line at a time for the derived
 * readers. FindFrequency searches the list once it is built, and ReadListFile fetches file text
 * while keeping each distinct refusal for TakeRefusals.
 */
#include "ui/db/db_freq_list.h"

#include <cassert>
#include <utility>

#include "platform/regular_file.h"

CDbFreqList::CDbFreqList(int capacity) : entries_(static_cast<std::size_t>(capacity)) {
    assert(capacity >= 1);
}

CDbFreqList::~CDbFreqList() = default;

std::vector<std::string> CDbFreqList::TakeRefusals() { return std::exchange(refusals_, {}); }

std::optional<std::string> CDbFreqList::ReadListFile(const std::filesystem::path& file) {
    platform::FileRead read = platform::ReadRegularFile(file, kMaxFileBytes);
    if (read.ok()) return std::move(read.bytes);
    // A link to nothing is no list left out on purpose: it is named as a file that cannot be
    // read is.
    if (read.status == platform::FileReadStatus::kMissing) {
        read.why = platform::DanglingLink(file);
        // DanglingLink gives an empty reason for a name that is truly absent, so such a name
        // returns nothing and adds no refusal.
        if (read.why.empty()) return std::nullopt;
    }
    // told_ outlives TakeRefusals, so each reason text is queued once for the list's whole life.
    if (told_.insert(read.why).second) refusals_.push_back(read.why);
    return std::nullopt;
}

const CDbFreq* CDbFreqList::FindFrequency(int kHz) const {
    // Entry 0 is skipped; with no frequencies last_ is 0, the loop never runs and the result is
    // null.
    int lo = 1, hi = last_;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const CDbFreq& entry = entries_[static_cast<std::size_t>(mid)];
        if (entry.kHz == kHz) return &entry;
        if (entry.kHz < kHz) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return nullptr;
}

CDbFreq* CDbFreqList::EntryFor(int kHz) {
    // Only the last entry is compared, so lines of one frequency share an entry only when they are
    // adjacent: 6055, 6055, 6070 give entries 1 and 2, and a later 6055 after 6070 claims entry 3.
    if (entries_[static_cast<std::size_t>(last_)].kHz == kHz) {
        return &entries_[static_cast<std::size_t>(last_)];
    }
    // With capacity 8192 the last usable index is 8191, and once it is taken every new frequency
    // is dropped.
    if (last_ + 1 >= Capacity()) return nullptr;
    CDbFreq& entry = entries_[static_cast<std::size_t>(++last_)];
    entry.kHz = kHz;
    return &entry;
}

void CDbFreqList::AddStation(CDbFreq& entry, std::unique_ptr<CDbStation> station) {
    station->next = entry.stations;
    entry.stations = station.get();
    stations_.push_back(std::move(station));
}
