#pragma once

// A frequency list: frequencies in kHz in file order, each with a chain of stations.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/db/db_station.h"

class CDbKeyList;

struct CDbFreq {
    int kHz = 0;
    CDbStation* stations = nullptr;  // head of the chain: the file's last station first
};

class CDbFreqList {
public:
    // Entry 0 is a placeholder of frequency 0; entries 1..capacity-1 take the file's
    // frequencies, so a list holds at most capacity - 1 of them.
    explicit CDbFreqList(int capacity);
    virtual ~CDbFreqList();
    CDbFreqList(const CDbFreqList&) = delete;
    CDbFreqList& operator=(const CDbFreqList&) = delete;

    // Binary search over entries 1..LastIndex(); the entry of this frequency, or null. The
    // file must be sorted by frequency with the lines of one frequency together.
    const CDbFreq* FindFrequency(int kHz) const;

    int Capacity() const { return static_cast<int>(entries_.size()); }
    int LastIndex() const { return last_; }
    const CDbFreq& Entry(int index) const { return entries_[static_cast<std::size_t>(index)]; }
    bool IsLoaded() const { return loaded_; }

    // Code tables that station display lines name; only the HFCC list has them.
    virtual const CDbKeyList* SiteKeys() const { return nullptr; }
    virtual const CDbKeyList* BroadcasterKeys() const { return nullptr; }

    // The most a list file may hold: far above any real list (a season's whole broadcast
    // schedule takes a few MiB), and low enough that a wrong name cannot fill the memory.
    static constexpr std::uint64_t kMaxFileBytes = std::uint64_t{16} << 20;

    // Why files of this list were not read, since the last call: each line names its file
    // and says what it is (not a regular file, or too large). A file refused again for the
    // same reason is not told again.
    std::vector<std::string> TakeRefusals();

protected:
    // The whole text of a list file when it is a regular file of at most kMaxFileBytes.
    // Nothing for a missing file, and for one refused, whose reason TakeRefusals gives: a
    // device, FIFO or folder is never read, so a name pointing at /dev/zero or a FIFO cannot
    // keep the reader busy or waiting.
    std::optional<std::string> ReadListFile(const std::filesystem::path& file);

    // The entry for a line of this frequency: the last entry when it has the frequency,
    // else the next free one, given the frequency. Null when the list is full.
    CDbFreq* EntryFor(int kHz);
    // Puts the station at the head of the entry's chain; the list keeps it.
    void AddStation(CDbFreq& entry, std::unique_ptr<CDbStation> station);

    bool loaded_ = false;

private:
    std::vector<CDbFreq> entries_;
    int last_ = 0;
    // Owner of every station; the chains only point into it, so that a long chain is freed
    // without recursion.
    std::vector<std::unique_ptr<CDbStation>> stations_;
    std::vector<std::string> refusals_;
    // Refusals already given: a user list that was refused is read again at every switch to
    // the receiver or WAV source (its load applies the settings), and is told only once.
    std::set<std::string> told_;
};
