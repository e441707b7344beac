// Helpers of the recorder's tests: a scratch folder, a medium that tests can slow down and
// watch, raw blocks and file reading.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "engine/control/status.h"
#include "engine/receiver/notifier.h"
#include "engine/receiver/recording_file.h"
#include "engine/receiver/recording_format.h"

namespace recorder_test {

// A fresh folder under the system's temporary folder, removed with its contents.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-rec-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(path_)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path path_;
};

// What a notifier was told, one "caption: text" a line, for a failure's message: a round trip
// that finds a file missing says why (a full disk, say) instead of only that it is missing.
inline std::string Told(const CRecordingNotifier& notifier) {
    std::string told;
    for (const auto& m : notifier.Messages()) told += m.caption + ": " + m.text + "\n";
    return told.empty() ? "nothing told" : told;
}

// The receiver state of the golden file: 7.1 MHz at 1000 kS/s (index 3), 20 dB attenuation,
// preselector, preamplifier and dither on, a converter 106 MHz away with -15.5 dB gain; the
// file started 2025-12-12 00:00:00 UTC and holds two 24-bit blocks.
inline CStatus GoldenSettings() {
    CStatus settings;
    settings.CenterFreq = 7100000;
    settings.DdcSamplingRateIdx = 3;
    settings.AttenuatorIdx = 2;
    settings.Preselector = 1;
    settings.AdcPreamp = 1;
    settings.AdcDither = 1;
    settings.ConverterOffset = 106000000;
    settings.ConverterGain = -15.5;
    return settings;
}
constexpr std::int64_t kGoldenStart = 1765497600;
constexpr std::uint32_t kGoldenRate = 1000000;

// Written out independently of the code under test, field by field.
constexpr std::uint8_t kGoldenHeader[kRecordingHeaderBytes] = {
    0x52, 0x49, 0x46, 0x46, 0x4E, 0x30, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45, 0x66, 0x6D, 0x74, 0x20,
    0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x40, 0x42, 0x0F, 0x00, 0x80, 0x8D, 0x5B, 0x00,
    0x06, 0x00, 0x18, 0x00, 0x72, 0x63, 0x76, 0x72, 0x22, 0x00, 0x00, 0x00, 0x60, 0x56, 0x6C, 0x00,
    0x03, 0x00, 0x00, 0x00, 0x00, 0x5B, 0x3B, 0x69, 0x02, 0x00, 0x01, 0x01, 0x01, 0x01, 0x80, 0x6E,
    0x51, 0x06, 0x74, 0xC3, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x64, 0x61,
    0x74, 0x61, 0x00, 0x30, 0x00, 0x00,
};

inline std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteAll(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t offset) {
    return b[offset] | (b[offset + 1] << 8) | (b[offset + 2] << 16) | (std::uint32_t(b[offset + 3]) << 24);
}

// `count` raw receiver blocks of random bytes.
inline std::vector<std::vector<std::uint8_t>> RandomBlocks(int count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::vector<std::uint8_t>> blocks(count, std::vector<std::uint8_t>(kUsbBlockBytes));
    for (auto& block : blocks) {
        for (auto& b : block) b = static_cast<std::uint8_t>(random());
    }
    return blocks;
}

// Passes files to the disk (or discards them when `discard`), counts the blocks appended,
// and holds block appends while closed. Headers (86-byte appends) pass, but with
// `failingHeader` above 0 the header of that file (counted from 1) fails as a full disk
// would. With `failingBlock` above 0, that block append (counted over all files) and every
// later one fails so too. With `failingClose` above 0, the close of that file fails as a disk
// that loses written data would, the file left closed with what it holds.
class CTestMedium final : public CRecordingMedium {
public:
    explicit CTestMedium(bool discard = false, std::int64_t failingBlock = 0, int failingHeader = 0,
                         int failingClose = 0)
        : discard_(discard),
          failingBlock_(failingBlock),
          failingHeader_(failingHeader),
          failingClose_(failingClose) {}

    std::unique_ptr<CRecordingFile> Create(const std::filesystem::path& path, std::string& error) override {
        std::unique_ptr<CRecordingFile> inner;
        if (!discard_) {
            inner = DiskMedium().Create(path, error);
            if (!inner) return nullptr;
        }
        std::lock_guard<std::mutex> hold(lock_);
        ++files_;
        return std::make_unique<File>(this, std::move(inner), files_ == failingHeader_,
                                      files_ == failingClose_);
    }

    void Close() {
        std::lock_guard<std::mutex> hold(lock_);
        open_ = false;
    }
    void Open() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            open_ = true;
        }
        changed_.notify_all();
    }
    // Waits until `count` block appends have been attempted in all; false after the timeout.
    bool WaitForAppends(std::int64_t count) {
        std::unique_lock<std::mutex> hold(lock_);
        return changed_.wait_for(hold, std::chrono::seconds(30), [&] { return appends_ >= count; });
    }

private:
    class File final : public CRecordingFile {
    public:
        File(CTestMedium* medium, std::unique_ptr<CRecordingFile> inner, bool failHeader,
             bool failClose)
            : medium_(medium), failHeader_(failHeader), failClose_(failClose), inner_(std::move(inner)) {}
        bool Append(const void* data, std::size_t n) override {
            if (n == kRecordingHeaderBytes ? failHeader_ : !medium_->PassBlock()) {
                error_ = "No space left on device";
                return false;
            }
            return inner_ ? inner_->Append(data, n) : true;
        }
        bool WriteAt(std::uint64_t offset, const void* data, std::size_t n) override {
            return inner_ ? inner_->WriteAt(offset, data, n) : true;
        }
        bool Truncate(std::uint64_t size) override { return inner_ ? inner_->Truncate(size) : true; }
        bool SyncData() override { return inner_ ? inner_->SyncData() : true; }
        bool Close() override {
            const bool closed = inner_ ? inner_->Close() : true;
            if (!failClose_) return closed;
            error_ = "Input/output error";
            return false;
        }
        std::string LastError() const override {
            return !error_.empty() || !inner_ ? error_ : inner_->LastError();
        }

    private:
        CTestMedium* medium_;
        const bool failHeader_;
        const bool failClose_;
        std::string error_;
        std::unique_ptr<CRecordingFile> inner_;
    };

    // False when the append is to fail.
    bool PassBlock() {
        bool pass;
        {
            std::unique_lock<std::mutex> hold(lock_);
            changed_.wait(hold, [&] { return open_; });
            pass = failingBlock_ <= 0 || ++appends_ < failingBlock_;
            if (failingBlock_ <= 0) ++appends_;
        }
        changed_.notify_all();
        return pass;
    }

    const bool discard_;
    const std::int64_t failingBlock_;
    const int failingHeader_;
    const int failingClose_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool open_ = true;
    std::int64_t appends_ = 0;
    int files_ = 0;
};

}  // namespace recorder_test
