// Helpers of the playback tests: recordings written block by block with tagged samples, a
// sink that keeps what the consumer delivers, and a simulated clock.
#pragma once

#include <chrono>
#include <cmath>
#include <complex>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/control/status.h"
#include "engine/receiver/recording_format.h"
#include "engine/receiver/usb_block.h"
#include "engine/receiver/wav_playback.h"

namespace playback_test {

// A recording whose block k holds the I value tag + k in every frame and the frame's index
// as Q. `statedBytes` (when >= 0) replaces the data size at 82.
inline void WriteTagged(const std::filesystem::path& path, int bits, int rateIndex, int tag, int blocks,
                        std::int64_t statedBytes = -1, int trailingBytes = 0) {
    CStatus settings;
    settings.CenterFreq = 7100000;
    settings.DdcSamplingRateIdx = rateIndex;
    RecordingHeader header = BuildRecordingHeader(settings, bits, 125000u << rateIndex, 1765497600);
    const std::uint64_t dataBytes = std::uint64_t(blocks) * (bits / 8 * 2) * 1024;
    const auto size = RecordingDataSize(statedBytes >= 0 ? std::uint64_t(statedBytes) : dataBytes);
    std::copy(size.begin(), size.end(), header.begin() + kRecordingDataSizeOffset);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header.data()), header.size());
    for (int k = 0; k < blocks; ++k) {
        for (int f = 0; f < 1024; ++f) {
            const int values[2] = {tag + k, f};
            for (int v : values) {
                for (int b = 0; b < bits / 8; ++b) out.put(static_cast<char>(v >> (8 * b)));
            }
        }
    }
    for (int i = 0; i < trailingBytes; ++i) out.put('\x55');
}

// The stored value of a delivered sample part (a 16-bit file's values come back x 256).
inline int Stored(double part, int bits) {
    const long v = std::lround(part / kUsbSampleScale / 256.0);
    return static_cast<int>(bits == 16 ? v / 256 : v);
}

// Keeps the first `keep` delivered blocks (all by default), and the first I of every one (8
// bytes a block). A player runs on until it is stopped, however late the test thread wakes: a
// bound on the blocks kept bounds the memory that costs on a busy machine.
class CCollector {
public:
    explicit CCollector(std::size_t keep = SIZE_MAX) : keep_(keep) {}
    CWavPlayback::Sink Sink() {
        return [this](const std::complex<double>* samples, int count, bool overload) {
            std::lock_guard hold(lock_);
            ++arrived_;
            firstI_.push_back(samples[0].real());
            if (blocks_.size() < keep_) {
                blocks_.emplace_back(samples, samples + count);
                overloads_.push_back(overload);
            }
            changed_.notify_all();
        };
    }
    // Waits (generously) until `count` blocks have arrived.
    bool WaitFor(std::size_t count) {
        std::unique_lock hold(lock_);
        return changed_.wait_for(hold, std::chrono::seconds(30), [&] { return arrived_ >= count; });
    }
    // Waits (generously) until a block that is not tagged `tag` has arrived; the number of
    // blocks up to and including the first such one, 0 when none came.
    std::size_t WaitForTagOtherThan(int bits, int tag) {
        std::unique_lock hold(lock_);
        std::size_t seen = 0;
        std::size_t found = 0;
        changed_.wait_for(hold, std::chrono::seconds(30), [&] {
            for (; seen < firstI_.size() && found == 0; ++seen) {
                if (Stored(firstI_[seen], bits) != tag) found = seen + 1;
            }
            return found != 0;
        });
        return found;
    }
    std::size_t Arrived() {
        std::lock_guard hold(lock_);
        return arrived_;
    }
    // The tags of `count` blocks from block `first` on, of every block delivered.
    std::vector<int> TagsFrom(int bits, std::size_t first, std::size_t count) {
        std::lock_guard hold(lock_);
        std::vector<int> tags;
        for (std::size_t i = first; i < first + count && i < firstI_.size(); ++i) tags.push_back(Stored(firstI_[i], bits));
        return tags;
    }
    std::vector<std::vector<std::complex<double>>> Blocks() {
        std::lock_guard hold(lock_);
        return blocks_;
    }
    // The I value of each block's first sample: its tag in a tagged recording.
    std::vector<int> Tags(int bits, std::size_t count) {
        std::lock_guard hold(lock_);
        std::vector<int> tags;
        for (std::size_t i = 0; i < count && i < blocks_.size(); ++i) tags.push_back(Stored(blocks_[i][0].real(), bits));
        return tags;
    }

private:
    const std::size_t keep_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::size_t arrived_ = 0;
    std::vector<std::vector<std::complex<double>>> blocks_;
    std::vector<bool> overloads_;
    std::vector<double> firstI_;
};

// Blocks read ahead of the clock at a playback's start, by the player's rule: before its
// threads start it reads blocks of `blockSeconds` while less than 0.04 s is queued, whatever
// pre-buffer the sound output told it; then its pacer, counting its queued time from 0, reads
// while no more than 0.065536 s is queued. With a clock that does not move, that is all it
// ever reads. The queued time is summed block by block, as the player sums it.
struct ReadAhead {
    int preFill = 0;
    int pacer = 0;
    int Total() const { return preFill + pacer; }
};
inline ReadAhead ReadAheadOfAFrozenClock(double blockSeconds) {
    ReadAhead r;
    for (double queued = 0.0; queued < 0.04; queued += blockSeconds) ++r.preFill;
    for (double queued = 0.0; queued <= 0.065536; queued += blockSeconds) ++r.pacer;
    return r;
}

// Simulated time: each of the pacer's ticks advances it at once by the tick's length. The
// pacer then spins while the ring is full, so each tick also yields the processor: on a
// machine of two busy cores the consumer would otherwise wait out the spinner's time slices.
inline CWavPlayback::Clock InstantClock() {
    auto now = std::make_shared<CWavPlayback::TimePoint>();
    return {[now] { return *now; },
            [now](std::chrono::nanoseconds d) {
                *now += d;
                std::this_thread::yield();
            }};
}

}  // namespace playback_test
