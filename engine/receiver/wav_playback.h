// Playback of I/Q recordings (see recording_format.h) for the acquisition object, which
// feeds the chain from a recording in place of the receiver.
//
// Two threads take the place of the receiver's stream: a pacer that reads blocks from the
// file into a ring of 256 blocks, keeping 0.065536 s of samples (plus at most one block)
// ahead of the clock on top of the 0.04 s (in whole blocks) read before it starts, and a
// consumer that converts each queued block to 1024 complex samples and hands it to the sink
// (the acquisition object pushes it into the chain under its lock).
// 16-bit files are widened to the receiver's 24-bit blocks on the way into the ring.
//
// The pacer owns the file while playing: seeks and loop changes are posted to it and applied
// before its next read, to the part it plays then. The ring has one writer and one reader;
// the pacer never refills a block the consumer has not taken: it waits a tick and counts the
// wait. A split recording ("rec_005.wav", "rec_006.wav", ...) plays on into its next file,
// setting the file-changed flag; without a next file that fits (of the same rate and width,
// holding a whole block), or inside a loop range, playback starts again at the loop start.
// A part that another program cuts while it plays keeps the whole blocks left in it (its
// length follows); one left without a whole block, with no part after it, ends playback.
//
// Open, Close, Start, Stop, Seek and SetLoop come from one controlling thread at a time (they
// serialise on a mutex); the getters and SetPreBuffer may be called from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/receiver/block_consumer.h"
#include "engine/receiver/block_ring.h"
#include "engine/receiver/notifier.h"
#include "engine/receiver/recording_check.h"
#include "engine/receiver/recording_names.h"

class CStatus;

class CWavPlayback {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    // The pacer's time: `now` gives the time, `sleep` waits one tick (the pacer checks its stop
    // flag after each). Tests replace both with a simulated clock.
    struct Clock {
        std::function<TimePoint()> now;
        std::function<void(std::chrono::nanoseconds)> sleep;
    };
    // Called on the consumer thread for each block: 1024 samples, and whether the block's
    // first I carries the converter's overload mark.
    using Sink = std::function<void(const std::complex<double>* samples, int count, bool overload)>;

    static constexpr const char* kCaption = "Open Error";
    static constexpr const char* kEndCaption = "Playback";
    static constexpr int kRingBlocks = 256;
    static constexpr double kAheadSeconds = 0.065536;
    static constexpr std::chrono::milliseconds kTick{4};
    static constexpr double kDefaultPreBufferSeconds = 0.04;

    explicit CWavPlayback(CNotifier& notifier = NullNotifier());
    ~CWavPlayback();  // stops and closes

    void SetClock(Clock clock);  // only while stopped
    void SetSink(Sink sink);     // only while stopped
    // Told on the pacer's thread when playback ends by itself (HasEnded), after the notifier
    // has been told why; the threads stay until Stop. Only while stopped.
    using EndedCallback = std::function<void()>;
    void SetEndedCallback(EndedCallback callback);

    // Opens a recording and copies its receiver state into `settings` (when not null). 1, or
    // 0 when a file is open already or this one cannot be played (told to the notifier, with
    // why: not a regular file, a header that is not ours, no whole block of samples).
    int Open(const std::filesystem::path& path, CStatus* settings);
    int Close();  // stops playing and closes the file; 1
    // Reads the pre-buffer and starts both threads. 1, or 0 without a file, when running, or
    // when the part has lost its last whole block (told to the notifier, as when it ends).
    int Start();
    int Stop();  // both threads have ended when it returns; 1
    bool IsPlaying() const { return playing_.load(std::memory_order_acquire); }
    // True once playback has ended by itself: the part played holds no whole block any more
    // (another program cut it) and no part follows it. Nothing is read until Start, which
    // clears it.
    bool HasEnded() const { return ended_.load(std::memory_order_acquire); }

    // Byte positions of sample data, aligned down to whole blocks of 1024 frames (6144 bytes
    // at 24 bits, 4096 at 16), where the stored blocks and their overload marks begin. Seek
    // continues at `position` (at most the length) and ends a loop; SetLoop plays [start,
    // end) repeatedly, positions equal once aligned ending the loop inside the part's whole
    // blocks. A loop's end is held to the part's whole blocks and its start to one block
    // before its end at the latest: a loop begun in a part's partial last block, or at its
    // end, plays its last whole one, also when both ends lie there. While playing, both
    // apply to the part played when the pacer takes them, with that part's length. 0 without
    // a file.
    int Seek(std::int64_t position);
    int SetLoop(std::int64_t start, std::int64_t end);
    std::int64_t GetLength() const { return length_.load(std::memory_order_acquire); }
    std::int64_t GetPosition() const { return position_.load(std::memory_order_acquire); }
    std::filesystem::path GetFileName() const;
    int GetFileChanged() const { return fileChanged_.load(std::memory_order_acquire); }
    void SetFileChanged(int changed) { fileChanged_.store(changed != 0, std::memory_order_release); }
    // Stores the sound output's latency, which it tells while a recording plays. Start sets
    // the pre-buffer back to kDefaultPreBufferSeconds before reading ahead: the blocks read
    // before the threads start are always those of 0.04 s (rounded up to whole blocks).
    // Called on the sound device's thread, which must never wait: it takes no lock, so it
    // returns at once even while Stop joins the threads.
    void SetPreBuffer(double seconds) { preBufferSeconds_.store(seconds, std::memory_order_relaxed); }
    // True from the moment Stop has asked the threads to end until they have ended.
    bool IsStopping() const {
        return stop_.load(std::memory_order_acquire) && playing_.load(std::memory_order_acquire);
    }

    // The part played now and its receiver state (a series may move on while playing).
    RecordingInfo GetInfo() const;
    int GetPartNumber() const;
    // Times the pacer found the ring full and waited a tick.
    std::uint64_t GetRingWaits() const { return ringWaits_.load(std::memory_order_relaxed); }
    // Blocks read into the ring since Start.
    std::uint64_t GetBlocksRead() const { return blocksRead_.load(std::memory_order_acquire); }

private:
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    using File = std::unique_ptr<std::FILE, FileCloser>;
    // A seek or a loop as asked, in aligned positions: the part's length is taken when it
    // is applied.
    struct Request {
        enum class Kind { kNone, kSeek, kLoop } kind = Kind::kNone;
        std::int64_t start = 0;  // the seek's position, or the loop's start
        std::int64_t end = 0;    // the loop's end; equal to start: no loop
    };

    // A regular file only, opened without waiting (a FIFO or a device in a recording's place
    // is refused unread); why names the file when it is refused.
    static File OpenFile(const std::filesystem::path& path, std::uint64_t& bytes, std::string* why = nullptr);
    void MoveTo(std::int64_t loopStart, std::int64_t loopEnd, std::int64_t position);
    void Apply(const Request& r);
    void Post(const Request& r);
    void ApplyRequest();
    bool Looping() const;
    std::int64_t WholeBlocks() const;
    void HoldLoop(std::int64_t& start, std::int64_t& end) const;
    void Rewind();
    std::int64_t DataInFile();
    void FitToFile();
    void End();
    bool TryNextPart();
    bool ReadRaw(std::uint8_t* to);
    bool ReadBlock();
    void PacerMain();
    void DrainRing();
    std::int64_t Align(std::int64_t bytes) const;

    CNotifier& notifier_;
    Clock clock_;
    Sink sink_;
    EndedCallback endedCallback_;
    std::mutex control_;  // serialises the controlling calls
    bool open_ = false;   // the controlling thread's: a file is open

    // Owned by the controlling thread while stopped and by the pacer while playing.
    File file_;
    RecordingSeries series_;
    std::int64_t loopStart_ = 0, loopEnd_ = 0;
    std::unique_ptr<std::uint8_t[]> narrow_;  // one 16-bit block before widening
    double queuedSeconds_ = 0.0;
    // Fixed at Start for the consumer (read by it only while playing): the first file's
    // converter sign and overload test.
    bool negateQ_ = false;
    bool alternativeOverloadTest_ = false;

    mutable std::mutex infoLock_;  // the path and header of the part played
    std::filesystem::path path_;
    RecordingInfo info_;  // the pacer reads it without the lock: only the pacer changes it
    int part_ = 0;

    std::mutex requestLock_;
    Request request_;

    std::atomic<std::int64_t> length_{0};
    std::atomic<std::int64_t> position_{0};
    std::atomic<bool> fileChanged_{false};
    std::atomic<bool> playing_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> ended_{false};
    std::atomic<std::uint64_t> ringWaits_{0};
    std::atomic<std::uint64_t> blocksRead_{0};
    std::atomic<double> preBufferSeconds_{kDefaultPreBufferSeconds};

    CBlockRing ring_;
    std::unique_ptr<std::complex<double>[]> samples_;  // the consumer's converted block
    CBlockConsumer consumer_;
    std::thread pacer_;
};
