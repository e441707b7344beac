// Acceptance checks 5 and 6: a recording through the controller at every rate, with files
// of 1 s, is a series of numbered WAV files that sox reads as 2 channels at the rate, 24 bits
// (16 at 2000 kS/s) and the duration of their blocks, and whose data is the receiver's
// counter stream: every sample once and in order across the files; and that series played
// back through the controller gives the live blocks again, part after part, in real time.
#include <gtest/gtest.h>

#include <stdlib.h>  // mkdtemp

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/acceptance/tests/acceptance_rig.h"
#include "engine/receiver/recording_format.h"
#include "engine/receiver/recording_names.h"
#include "engine/receiver/usb_block.h"
#include "engine/receiver/wav_playback.h"

namespace acceptance {
namespace {

// A fresh folder under the temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-acceptance-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// What `sox --i -<flag>` prints for `file`, without the line end; empty when sox fails.
std::string SoxInfo(const std::filesystem::path& file, char flag) {
    const std::string command = std::string("sox --i -") + flag + " '" + file.string() + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    if (pclose(pipe) != 0) return {};
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::int32_t Value(const std::uint8_t* p, int bytes) {
    if (bytes == 3) {
        std::int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
        return v >= 0x800000 ? v - 0x1000000 : v;
    }
    return static_cast<std::int16_t>(p[0] | (p[1] << 8));
}

// The counter sample k as the file holds it: I = k mod 2^23 and Q = -I in 24 bits, or their
// top 16 bits rounded half up (held at 0x7FFF) in 16.
std::int32_t Expected(std::int64_t v, int bytes) {
    if (bytes == 3) return static_cast<std::int32_t>(v);
    return static_cast<std::int32_t>(std::min<std::int64_t>((v + 0x80) >> 8, 0x7FFF));
}

// Bytes of samples the series' files hold on the medium so far: never more than the
// recorder's writer has written (a part is begun only once the one before is whole).
std::uint64_t SampleBytesOnMedium(const RecordingSeries& series) {
    std::uint64_t bytes = 0;
    for (int n = 0;; ++n) {
        std::error_code missing;
        const std::uint64_t size =
            std::filesystem::file_size(RecordingPartName(series, n), missing);
        if (missing) return bytes;
        bytes += size > kRecordingHeaderBytes ? size - kRecordingHeaderBytes : 0;
    }
}

// A recording of `seconds` of the counter stream at rate r through the controller, files of
// 1 s at `bits`, into `folder`; the stream stopped afterwards. The rig runs on a simulated
// clock, so the recording holds exactly the stream's first `seconds` (in whole steps of
// RunSignal), whatever the machine's load: an unpaced stream runs on at full speed while the
// test waits for its turn, and on a busy machine could fill the recorder's ring (2 s) before
// the writer thread got to it. The simulated stream still runs many times faster than real
// time, and a disk kept busy by other work stalls the writer (its sync once a second above
// all) for longer than the ring lasts at that speed; so each step waits until no more than
// 1 s of signal, half the ring, is still to reach the medium, the time a real stream gives.
struct RecordedSeries {
    std::vector<std::filesystem::path> files;
    std::uint64_t limit = 0;  // the controller's bytes per file
};

void RecordSeries(AcceptanceRig& rig, int r, int bits, double seconds,
                  const std::filesystem::path& folder, RecordedSeries& out,
                  std::int64_t fileSeconds = 1) {
    HarnessSetup setup;
    setup.rateIndex = r;
    ASSERT_EQ(rig.harness->Start(setup), 1) << rig.harness->FailedStep();
    CTolvaneDspLocal& dsp = rig.harness->Dsp();
    ASSERT_EQ(dsp.SetRecordBits(bits), 1);
    ASSERT_EQ(dsp.SetRecordFileTime(fileSeconds), 1);
    out.limit = dsp.GetRecordFileLimit();
    const std::filesystem::path first = folder / "rec.wav";
    const auto series = ParseRecordingPath(first);
    ASSERT_TRUE(series.has_value());
    const std::uint64_t frameBytes = 2 * static_cast<std::uint64_t>(bits) / 8;
    const auto slackBytes = static_cast<std::uint64_t>(InputRateHz(r)) * frameBytes;
    const auto writerKeepsUp = [&] {
        const platform::SimDeviceState made = rig.sim->State(0);
        const std::uint64_t taken =
            (made.blocksProduced - made.droppedBlocks) * kRecordingBlockFrames;
        return taken * frameBytes <= SampleBytesOnMedium(*series) + slackBytes;
    };
    bool keptUp = true;
    ASSERT_EQ(dsp.StartRecording(first), 1);
    ASSERT_TRUE(rig.RunSignal(seconds, [&] { keptUp = keptUp && PollUntil(writerKeepsUp, 60); }));
    rig.harness->Board().Stop();
    ASSERT_EQ(dsp.StopRecording(), 1);
    EXPECT_TRUE(keptUp) << "the recorder's writer stayed over 1 s behind the stream for a minute";
    EXPECT_TRUE(rig.window.notifier.Messages().empty())
        << rig.window.notifier.Messages().front().text;
    for (int n = 0; std::filesystem::exists(RecordingPartName(*series, n)); ++n)
        out.files.push_back(RecordingPartName(*series, n));
}

// r = 0..4, files of 1 s: the recorder's limit is the whole blocks of 1 s, floor(rate / 1024)
// blocks of 1024 frames of 2 x 3 bytes (2 x 2 at 2000 kS/s), so every file but the last holds
// exactly that and sox states its duration as blocks x 1024 / rate. 1.3 s of signal gives at
// least two files. The data, read across the files, is the counter from the sample the
// recording began at: one value off anywhere (a lost, repeated or reordered block, a wrong
// narrowing) fails. The lowest bit of each block's first I is the overload mark.
TEST(Recording, SeriesOfNumberedFilesHoldsTheCounterStreamAtEveryRate) {
    const double seconds = SignalSeconds(1.3, 3.5);
    for (int r = 0; r < 5; ++r) {
        SCOPED_TRACE(testing::Message() << "r=" << r);
        const int bits = r == 4 ? 16 : 24;
        const int bytes = bits / 8;
        const auto rateHz = static_cast<std::uint32_t>(InputRateHz(r));
        TempFolder dir;
        ASSERT_FALSE(dir.path().empty());
        AcceptanceRig rig(nullptr, {}, RigClock::kSimulated);
        RecordedSeries recorded;
        ASSERT_NO_FATAL_FAILURE(RecordSeries(rig, r, bits, seconds, dir.path(), recorded));
        const std::uint64_t blocksPerFile = rateHz / kRecordingBlockFrames;
        const std::uint64_t limit = blocksPerFile * kRecordingBlockFrames * 2 * bytes;
        EXPECT_EQ(recorded.limit, limit);
        const auto& files = recorded.files;
        ASSERT_GE(files.size(), 2u);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                                std::filesystem::directory_iterator()),
                  static_cast<long>(files.size()));  // nothing but the series

        std::int64_t k = -1;  // the counter sample the next frame must hold
        std::uint64_t errors = 0;
        std::uint64_t total = 0;
        for (std::size_t f = 0; f < files.size(); ++f) {
            SCOPED_TRACE(files[f].filename().string());
            const auto data = ReadFile(files[f]);
            ASSERT_GE(data.size(), static_cast<std::size_t>(kRecordingHeaderBytes));
            const std::uint64_t dataBytes = data.size() - kRecordingHeaderBytes;
            const std::uint64_t frames = dataBytes / (2 * bytes);
            total += frames;
            if (f + 1 < files.size()) EXPECT_EQ(dataBytes, limit);
            else EXPECT_LE(dataBytes, limit);
            EXPECT_EQ(frames % kRecordingBlockFrames, 0u);
            EXPECT_EQ(SoxInfo(files[f], 'c'), "2");
            const std::string rate = SoxInfo(files[f], 'r');  // printed as %g: "2e+06"
            ASSERT_FALSE(rate.empty());
            EXPECT_EQ(std::stod(rate), rateHz);
            EXPECT_EQ(SoxInfo(files[f], 'b'), std::to_string(bits));
            EXPECT_EQ(SoxInfo(files[f], 's'), std::to_string(frames));  // samples per channel
            const std::string duration = SoxInfo(files[f], 'D');
            ASSERT_FALSE(duration.empty());
            EXPECT_NEAR(std::stod(duration), static_cast<double>(frames) / rateHz, 1e-6);

            const std::uint8_t* p = data.data() + kRecordingHeaderBytes;
            for (std::uint64_t i = 0; i < frames; ++i, p += 2 * bytes) {
                std::int32_t re = Value(p, bytes);
                const std::int32_t im = Value(p + bytes, bytes);
                if (k < 0) {
                    // The first frame is a block's first: its I names the counter (at 16
                    // bits the top 16 bits of it, a multiple of 1024 >> 8).
                    k = bytes == 3 ? (re & ~1) : static_cast<std::int64_t>(re) << 8;
                }
                const std::int64_t counter = k & 0x7FFFFF;
                std::int32_t want = Expected(counter, bytes);
                if (bytes == 3 && (k % kRecordingBlockFrames) == 0) {
                    re &= ~1;
                    want &= ~1;
                }
                if (re != want || im != Expected(-counter, bytes)) ++errors;
                ++k;
            }
        }
        EXPECT_EQ(errors, 0u);
        // Every transfer of the signal run, from the stream's first sample on.
        const auto steps = static_cast<std::uint64_t>(std::lround(seconds / AcceptanceRig::kStepSeconds));
        EXPECT_EQ(total, steps * 2 * (1024u << r));
    }
}

// Keeps the raw 24-bit values of the first `frames` samples pushed at the head of the chain.
class HeadCapture : public CDspConsumer {
public:
    explicit HeadCapture(std::size_t frames) : CDspConsumer(kDspType64fc, 0, 1024), want_(frames) {}
    void OnSampleRateChanged() override {}
    const char* GetName() const override { return "HeadCapture"; }
    void Consume() override {
        const auto* x = static_cast<const Vsp64fc*>(InputBuffer().GetData());
        const auto raw = [](double part) {
            return static_cast<std::int32_t>(std::lround(part / kUsbSampleScale / 256.0));
        };
        {
            std::lock_guard hold(lock_);
            for (int i = 0; i < InputBuffer().GetBlockLength() && values_.size() < 2 * want_; ++i) {
                values_.push_back(raw(x[i].re));
                values_.push_back(raw(x[i].im));
            }
        }
        changed_.notify_all();
        CDspConsumer::Consume();
    }
    bool WaitFull() {
        std::unique_lock hold(lock_);
        return changed_.wait_for(hold, std::chrono::seconds(60), [&] { return values_.size() >= 2 * want_; });
    }
    std::vector<std::int32_t> Values() { std::lock_guard hold(lock_); return values_; }
    std::uint64_t Frames() { std::lock_guard hold(lock_); return values_.size() / 2; }

private:
    const std::size_t want_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::int32_t> values_;  // I, Q, I, Q...
};

// The series recorded at r = 0 (24 bits) and r = 4 (16 bits), played through the controller
// on a simulated clock whose every tick of the player is 4 ms of time:
// - the chain's head gets the live blocks again: the counter from the recording's first
//   sample, the 16-bit values widened back to 24 bits (shifted up 8);
// - the file-changed flag is set at each part after the first (the window's poll, which
//   reads and clears it, stands in the player's tick here);
// - real time: the player reads the P blocks of Tb = 1024 / rate that make up 0.04 s before
//   its threads start, then keeps 0.065536 s (kAheadSeconds) of blocks ahead of the clock on
//   top of them, topping up once a tick, so the last of B blocks is read at a time t with
//   (B - 1 - P) Tb - ahead <= t <= (B - 1 - P) Tb - ahead + one tick. The clock stops once it
//   is read, so t is exact. The clock moves on only once the chain has taken every block read
//   (a machine that keeps up), so the player never finds its ring full.
TEST(Playback, SeriesPlaysTheLiveBlocksAgainInRealTimeAndMarksEachPart) {
    const double seconds = SignalSeconds(1.3, 3.5);
    for (int r : {0, 4}) {
        SCOPED_TRACE(testing::Message() << "r=" << r);
        const int bits = r == 4 ? 16 : 24;
        const int bytes = bits / 8;
        const double rateHz = InputRateHz(r);
        TempFolder dir;
        ASSERT_FALSE(dir.path().empty());
        AcceptanceRig rig(nullptr, {}, RigClock::kSimulated);
        RecordedSeries recorded;
        ASSERT_NO_FATAL_FAILURE(RecordSeries(rig, r, bits, seconds, dir.path(), recorded));
        ASSERT_GE(recorded.files.size(), 2u);
        std::uint64_t frames = 0;
        for (const auto& file : recorded.files)
            frames += (std::filesystem::file_size(file) - kRecordingHeaderBytes) / (2 * bytes);
        const std::uint64_t blocks = frames / kRecordingBlockFrames;
        // The first frame names the counter the recording began at.
        std::int64_t k0 = 0;
        {
            std::ifstream in(recorded.files.front(), std::ios::binary);
            std::uint8_t first[3] = {};
            in.seekg(kRecordingHeaderBytes);
            in.read(reinterpret_cast<char*>(first), bytes);
            k0 = bytes == 3 ? (Value(first, 3) & ~1) : static_cast<std::int64_t>(Value(first, 2)) << 8;
        }

        CAcqBoard& board = rig.harness->Board();
        CWavPlayback& player = board.Playback();
        HeadCapture capture(frames);
        std::atomic<std::int64_t> nowNs{0};
        std::atomic<bool> chainFellBehind{false};
        std::vector<int> changedParts;  // the player's thread's until it is stopped
        CWavPlayback::Clock clock;
        clock.now = [&] { return CWavPlayback::TimePoint(std::chrono::nanoseconds(nowNs.load())); };
        clock.sleep = [&](std::chrono::nanoseconds tick) {
            if (player.GetFileChanged() != 0) {
                changedParts.push_back(player.GetPartNumber());
                player.SetFileChanged(0);
            }
            if (player.GetBlocksRead() >= blocks) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));  // time stands still
                return;
            }
            // A machine that keeps up: every block read reaches the chain before time moves on,
            // however long the machine takes (a minute at most, and then the check fails
            // rather than let the clock run ahead of the chain).
            const std::uint64_t read = player.GetBlocksRead() * kRecordingBlockFrames;
            if (!PollUntil([&] { return capture.Frames() >= read; }, 60)) chainFellBehind = true;
            nowNs += tick.count();
        };
        player.SetClock(clock);
        CDspConsumer* chain = board.GetDownstream();
        board.Lock();
        board.Connect(&capture);
        board.Unlock();
        CTolvaneDspLocal& dsp = rig.harness->Dsp();
        ASSERT_EQ(dsp.OpenPlayback(recorded.files.front()), 1);
        ASSERT_EQ(dsp.StartPlayback(), 1);
        EXPECT_TRUE(capture.WaitFull());
        ASSERT_EQ(dsp.StopPlayback(), 1);
        EXPECT_FALSE(chainFellBehind.load());
        EXPECT_EQ(player.GetRingWaits(), 0u);  // the player never waited for the chain
        ASSERT_EQ(dsp.ClosePlayback(), 1);
        board.Lock();
        board.Connect(chain);
        board.Unlock();

        const auto values = capture.Values();
        ASSERT_EQ(values.size(), 2 * frames);
        std::uint64_t errors = 0;
        for (std::uint64_t i = 0; i < frames; ++i) {
            const std::int64_t k = k0 + static_cast<std::int64_t>(i);
            const std::int64_t counter = k & 0x7FFFFF;
            const int widen = bytes == 3 ? 0 : 8;
            std::int32_t re = values[2 * i];
            std::int32_t want = Expected(counter, bytes) * (1 << widen);
            if (k % kRecordingBlockFrames == 0) {  // the overload mark
                re &= ~1;
                want &= ~1;
            }
            if (re != want || values[2 * i + 1] != Expected(-counter, bytes) * (1 << widen)) ++errors;
        }
        EXPECT_EQ(errors, 0u);

        std::vector<int> parts;
        for (int n = 1; n < static_cast<int>(recorded.files.size()); ++n) parts.push_back(n);
        ASSERT_GE(changedParts.size(), parts.size());
        EXPECT_EQ(std::vector<int>(changedParts.begin(), changedParts.begin() + parts.size()), parts);

        const double blockS = kRecordingBlockFrames / rateHz;
        const double tick = std::chrono::duration<double>(CWavPlayback::kTick).count();
        // The pre-fill: blocks while less than 0.04 s is queued, summed as the player sums.
        std::uint64_t preFill = 0;
        for (double queued = 0.0; queued < 0.04; queued += blockS) ++preFill;
        const double lower =
            static_cast<double>(blocks - 1 - preFill) * blockS - CWavPlayback::kAheadSeconds;
        const double t = nowNs.load() * 1e-9;
        // Times, Tb and the lead are all whole multiples of 4 us, so t sits on the bound only
        // when the queued time equals the lead exactly; the player's running sum of doubles may
        // then read one tick later.
        EXPECT_GE(t, lower - 1e-6) << "blocks " << blocks;
        EXPECT_LE(t, lower + tick + 1e-6) << "blocks " << blocks;
    }
}

// A move of the player: the block it goes to, whether it loops there, and the places in the
// played order where it can take effect: after every block played before it was posted, and
// at the latest just after those the player's ring (and the block on its way out of it) could
// hold once it was posted; then where it did.
struct Move {
    int block = 0;
    bool loop = false;
    std::size_t earliest = 0, latest = 0;
    std::size_t at = 0;
};

// Keeps, for each block pushed at the head of the chain, which block of a recording it is:
// its index when all its 1024 samples are those of a stored block (as the conversion gives
// them), -1 when they are no stored block whole.
class PlayedBlocks : public CDspConsumer {
public:
    explicit PlayedBlocks(const std::vector<std::vector<std::complex<double>>>& stored)
        : CDspConsumer(kDspType64fc, 0, 1024), stored_(stored) {
        for (std::size_t j = 0; j < stored_.size(); ++j) {
            byFirstI_[FirstI(stored_[j].data())] = static_cast<int>(j);
        }
    }
    void OnSampleRateChanged() override {}
    const char* GetName() const override { return "PlayedBlocks"; }
    void Consume() override {
        const auto* x = static_cast<const std::complex<double>*>(InputBuffer().GetData());
        int index = -1;
        if (const auto found = byFirstI_.find(FirstI(x)); found != byFirstI_.end()) {
            const auto& block = stored_[static_cast<std::size_t>(found->second)];
            if (std::equal(block.begin(), block.end(), x)) index = found->second;
        }
        {
            std::lock_guard hold(lock_);
            played_.push_back(index);
        }
        changed_.notify_all();
        CDspConsumer::Consume();
    }
    // Waits until `move` has taken effect; its place, or -1. It shows as its block after one
    // that is not the block before it in the file. The playing goes on meanwhile and may reach
    // the block by itself; a move that lands just where that would have gone shows no jump,
    // and is taken at the place of its block once its window has passed.
    long WaitForMove(const Move& move) {
        std::unique_lock hold(lock_);
        long at = -1;
        changed_.wait_for(hold, std::chrono::seconds(60), [&] {
            const std::size_t end = std::min(played_.size(), move.latest + 1);
            for (std::size_t i = std::max<std::size_t>(move.earliest, 1); i < end; ++i) {
                if (played_[i] == move.block && played_[i - 1] != move.block - 1) {
                    at = static_cast<long>(i);
                    return true;
                }
            }
            if (played_.size() <= move.latest) return false;
            for (std::size_t i = move.earliest; i <= move.latest && at < 0; ++i)
                if (played_[i] == move.block) at = static_cast<long>(i);
            return true;
        });
        return at;
    }
    std::size_t Count() {
        std::lock_guard hold(lock_);
        return played_.size();
    }
    bool WaitForCount(std::size_t count) {
        std::unique_lock hold(lock_);
        return changed_.wait_for(hold, std::chrono::seconds(60),
                                 [&] { return played_.size() >= count; });
    }
    std::vector<int> Played() {
        std::lock_guard hold(lock_);
        return played_;
    }

private:
    // The first I as stored, its lowest bit (the overload mark) left out.
    static std::int32_t FirstI(const std::complex<double>* x) {
        return static_cast<std::int32_t>(std::lround(x[0].real() / kUsbSampleScale / 256.0)) & ~1;
    }
    const std::vector<std::vector<std::complex<double>>>& stored_;
    std::map<std::int32_t, int> byFirstI_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<int> played_;
};

// A recording of the counter stream at 125 kS/s played through the controller, as the record
// bar moves it: seeks to places inside blocks and a loop whose ends lie inside blocks. The
// counter's lowest bit is set in every other sample, so a block read from inside a stored
// block would carry a false overload mark about every other time; the receiver marked none.
// Played from the start of the block each place lies in, every block pushed is a stored block
// whole and in order from there, and the overload flag stays clear. The player runs on the
// real clock: however late a busy machine lets the test post a move, the blocks played
// meanwhile are the file's in order, and the move takes effect within the player's ring.
TEST(Playback, SeeksAndLoopsPlayWholeRecordedBlocksWithoutFalseOverloads) {
    constexpr int kBlockBytes = 6144;
    TempFolder dir;
    ASSERT_FALSE(dir.path().empty());
    AcceptanceRig rig(nullptr, {}, RigClock::kSimulated);
    RecordedSeries recorded;
    ASSERT_NO_FATAL_FAILURE(RecordSeries(rig, 0, 24, 3.0, dir.path(), recorded, 60));
    ASSERT_EQ(recorded.files.size(), 1u);
    const auto data = ReadFile(recorded.files.front());
    ASSERT_GT(data.size(), static_cast<std::size_t>(kRecordingHeaderBytes));
    const std::size_t blocks = (data.size() - kRecordingHeaderBytes) / kBlockBytes;
    ASSERT_GE(blocks, 360u);
    std::vector<std::vector<std::complex<double>>> stored(blocks,
                                                          std::vector<std::complex<double>>(1024));
    for (std::size_t j = 0; j < blocks; ++j) {
        const std::uint8_t* block = data.data() + kRecordingHeaderBytes + j * kBlockBytes;
        ASSERT_FALSE(UsbBlockOverloaded(block, false)) << "the receiver marked block " << j;
        ConvertUsbBlock(block, stored[j].data(), false);
    }

    CAcqBoard& board = rig.harness->Board();
    PlayedBlocks played(stored);
    CDspConsumer* chain = board.GetDownstream();
    board.Lock();
    board.Connect(&played);
    board.Unlock();
    CTolvaneDspLocal& dsp = rig.harness->Dsp();
    ASSERT_EQ(dsp.OpenPlayback(recorded.files.front()), 1);
    board.ResetOverload();
    ASSERT_EQ(dsp.StartPlayback(), 1);

    // Each place: a block, a frame inside it, a byte inside the frame.
    struct Place {
        int block, frame, byte;
        std::int64_t Bytes() const { return std::int64_t{block} * kBlockBytes + 6 * frame + byte; }
    };
    const Place seeks[] = {{200, 7, 2}, {40, 301, 4}, {310, 1023, 5}, {9, 1, 0}};
    constexpr std::size_t kRingReach = CWavPlayback::kRingBlocks + 1;
    std::vector<Move> moves;
    for (const Place& p : seeks) {
        SCOPED_TRACE(p.block);
        Move seek{p.block, false, played.Count()};
        ASSERT_EQ(board.SeekPlayback(p.Bytes()), 1);
        seek.latest = played.Count() + kRingReach;
        EXPECT_EQ(board.GetPlaybackPosition() % kBlockBytes, 0);
        const long at = played.WaitForMove(seek);
        ASSERT_GE(at, 0) << "the seek never took effect at its block's start";
        seek.at = static_cast<std::size_t>(at);
        ASSERT_TRUE(played.WaitForCount(seek.at + 5));
        moves.push_back(seek);
    }
    const Place loopStart{100, 5, 1}, loopEnd{104, 999, 3};  // blocks 100 to 103
    Move loop{loopStart.block, true, played.Count()};
    ASSERT_EQ(board.SetPlaybackLoop(loopStart.Bytes(), loopEnd.Bytes()), 1);
    loop.latest = played.Count() + kRingReach;
    const long loopAt = played.WaitForMove(loop);
    ASSERT_GE(loopAt, 0) << "the loop never took effect at its first block's start";
    loop.at = static_cast<std::size_t>(loopAt);
    ASSERT_TRUE(played.WaitForCount(loop.at + 12));  // three rounds
    moves.push_back(loop);
    ASSERT_EQ(dsp.StopPlayback(), 1);
    EXPECT_EQ(board.GetOverload(), 0) << "a false overload mark was played";
    ASSERT_EQ(dsp.ClosePlayback(), 1);
    board.Lock();
    board.Connect(chain);
    board.Unlock();

    const std::vector<int> order = played.Played();
    EXPECT_EQ(std::count(order.begin(), order.end(), -1), 0)
        << "blocks that are no stored block whole";
    // But where a move took effect, each block follows the one before it as the file plays
    // (its first again after its last whole block), from the loop's start on as the loop does.
    const int last = static_cast<int>(blocks) - 1;
    std::size_t next = 0;  // the next move to take effect
    bool looping = false;
    for (std::size_t i = 1; i < order.size(); ++i) {
        if (next < moves.size() && i == moves[next].at) {
            looping = moves[next++].loop;
            continue;
        }
        const int b = order[i - 1];
        const int follows = looping ? (b == 103 ? 100 : b + 1) : (b == last ? 0 : b + 1);
        if (order[i] != follows) {
            ADD_FAILURE() << "block " << order[i] << " played after " << b << " at " << i
                          << (looping ? " in the loop" : "");
            break;
        }
    }
}

}  // namespace
}  // namespace acceptance
