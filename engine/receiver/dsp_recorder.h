// The I/Q recorder: writes the receiver's raw sample stream to a series of numbered WAV
// files (see recording_format.h), a new file whenever one reaches the size limit.
//
// PutUsbBlock runs on the USB stream thread, which must never wait for a disk: it only
// copies each block (narrowed to 16 bits when asked) into a ring of at least 2 s and wakes
// the writer thread. The writer appends the blocks, starts the next file at the limit and
// closes files. A block that finds the ring full is dropped and counted. Start, Stop and
// the setters run on the user-interface thread; Stop may also run on the thread of the
// program's last resort at its exit while the user-interface thread is still in a Stop of its
// own (a slow disk's flush): the later one waits for the first to end.
//
// While a file is written its header's sizes follow the whole blocks on the medium, at most
// once every kSizesPeriod: the writer first waits until the blocks are on the medium, then
// states them. A recording cut off before its close (a kill, a power cut) thus reads in any
// WAV reader up to about kSizesPeriod before the cut.
//
// The files are never replaced: an existing first file makes Start fail, an existing later
// one ends the recording. A failed write ends the recording as well; the file is cut back
// to its last whole block and its sizes are set, so it stays readable. Every file kept holds
// at least one block: one left without (the first block of a new part failed, or the
// recording stopped before any block came) is removed, and a recording that got no block at
// all says so. Every failure the user must know of goes to the notifier.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/dsp/framework/dsp_block.h"
#include "engine/receiver/block_ring.h"
#include "engine/receiver/notifier.h"
#include "engine/receiver/recording_file.h"
#include "engine/receiver/recording_format.h"
#include "engine/receiver/recording_names.h"

class CStatus;

class CDspRecorder : public CDspConsumer {
public:
    // Seconds since 1970-01-01 UTC; called when each file is opened, on the writer thread
    // for every file after the first.
    using Clock = std::function<std::int64_t()>;

    static constexpr std::uint64_t kDefaultFileLimit = 1800000000;
    // The ring holds at least this long at the rate of the recording.
    static constexpr int kRingSeconds = 2;
    // The header's sizes are brought up to the data written at most this often.
    static constexpr std::chrono::milliseconds kSizesPeriod{1000};
    static constexpr const char* kCaption = "Recording";

    // 24 bits, limit kDefaultFileLimit, the system clock. Start reads the receiver state of
    // the recording's headers from `settings`, which must outlive the recorder, as must the
    // notifier and the medium.
    explicit CDspRecorder(CStatus* settings, CNotifier& notifier = NullNotifier(),
                          CRecordingMedium& medium = DiskMedium());
    ~CDspRecorder() override;  // stops a recording

    // Replaces the clock; only while idle.
    void SetClock(Clock clock);
    // Told on the writer thread when a recording ends by itself (a write or the next part's
    // file failed, the file-size limit or a full disk), once its file is closed and the
    // failure told, with the path its Start was given; whoever started it can then end it as
    // Stop would. Only while idle; empty: nobody is told.
    using EndedCallback = std::function<void(const std::filesystem::path& path)>;
    void SetEndedCallback(EndedCallback callback);

    // 16 or 24 bits per value. 1, or 0 with nothing changed while recording or for any other
    // width.
    int SetBits(int bits);
    int GetBits() const;
    // Files of about `seconds` at the current rate and width: a whole number of blocks, the
    // time halved until the size fits the header. Nothing changes without a rate yet or
    // for `seconds` below 1. Follow each change of rate or width with it.
    void SetFileTime(std::int64_t seconds);
    // Bytes of sample data after which the next file is started (a file holds whole blocks:
    // the limit rounded up to a block, and never more than the header can state).
    std::uint64_t GetFileLimit() const { return fileLimit_.load(std::memory_order_relaxed); }

    // The file written now (or last), and the recording's folder (for its free space).
    std::filesystem::path GetFileName() const;
    std::filesystem::path GetFolder() const;
    // Bytes of sample data in the current file.
    std::uint64_t GetDataBytes() const { return dataBytes_.load(std::memory_order_relaxed); }
    // Blocks dropped since Start because the ring was full.
    std::uint64_t GetDroppedBlocks() const { return dropped_.load(std::memory_order_relaxed); }
    // Blocks the ring of the current (or last) recording holds.
    std::int32_t GetRingBlocks() const { return ringBlocks_; }
    // True from a successful Start until Stop or a failure that ended the recording.
    bool IsRecording() const { return accepting_.load(std::memory_order_acquire); }
    // The centre frequency (Hz) of the recording, as the settings held it when Start
    // succeeded: where the receiver stays while it records; 0 before the first recording.
    int GetCenterFrequency() const { return centerHz_.load(std::memory_order_relaxed); }

    // Starts recording to the series that `path` names (see recording_names.h). 1 when
    // recording; 0 with a message when the path names no file, there is no rate yet, the
    // ring cannot be had or the first file cannot be created (it exists, the folder is
    // missing or not writable, the name is too long); 0 without one when already recording.
    int Start(const std::filesystem::path& path);
    // Ends the recording: the blocks in the ring are written, the file's sizes set and the
    // file closed (removed, and the notifier told, when it got no block) before it returns.
    // 1 when a recording was running, else 0.
    int Stop();

    // One block from the receiver: 1024 frames of 24-bit I and Q, kUsbBlockBytes bytes.
    // Ignored while not recording. Never waits for the writer.
    void PutUsbBlock(const std::uint8_t* block);

    void OnSampleRateChanged() override;
    const char* GetName() const override { return "CDspRecorder"; }

private:
    // Writer thread.
    void WriterLoop();
    bool DrainRing();
    bool WriteBlock(const std::uint8_t* block);
    // Opens file fileNumber_ with the header; on failure reports and returns false.
    bool OpenFile();
    // Sets the sizes and closes; reports a failure, its message ending with `ending` (a
    // close that ends the recording says so). A file that holds no block is removed.
    bool CloseFile(const std::string& ending = std::string());
    // Writes the header's two sizes for dataBytes of samples into the open file.
    bool WriteSizes(std::uint64_t dataBytes);
    // Once kSizesPeriod has passed since the file was opened or its sizes last set, puts the
    // data on the medium and sets the sizes to them. On failure reports, closes the file and
    // returns false.
    bool FollowSizes();
    // The end of the message of a failure that ends the recording: that it has stopped, and
    // what stays of it. Every part before the current one holds a block; the current one is
    // kept only when it holds one too (currentKept), else CloseFile removes it.
    std::string StoppedText(bool currentKept) const;
    // StoppedText for a part that could not be opened: empty for the first part, whose failure
    // fails Start instead.
    std::string StoppedAtPartChange() const;
    // Ends a recording that failed: no more blocks are taken.
    void EndAfterFailure();
    void ReportDrops();
    void SetFileName(const std::filesystem::path& name);

    // Joins a writer that ended by itself and frees the ring.
    void JoinWriter();

    CStatus* const settings_;
    CNotifier& notifier_;
    CRecordingMedium& medium_;
    Clock clock_;
    EndedCallback ended_;

    // Width and rate: read by the stream thread under producerLock_; changed under it.
    int bits_ = 24;
    std::atomic<std::uint32_t> sampleRateHz_{0};
    std::atomic<std::uint64_t> fileLimit_{kDefaultFileLimit};

    // Held by the stream thread around each block, and by the others only to switch
    // accepting_ (never around file work), so the stream thread never waits long.
    mutable std::mutex producerLock_;
    std::atomic<bool> accepting_{false};
    CBlockRing ring_;
    std::int32_t ringBlocks_ = 0;
    std::atomic<std::uint64_t> dropped_{0};

    // The writer empties the ring every kWriterPeriod, or earlier when the stream thread sets
    // pending_ after each wakeBlocks_ blocks (a quarter of the ring).
    static constexpr std::chrono::milliseconds kWriterPeriod{50};
    std::int32_t wakeBlocks_ = 1;
    std::int32_t sinceWake_ = 0;  // the stream thread's, under producerLock_
    std::mutex wakeLock_;
    std::condition_variable wake_;
    std::atomic<bool> pending_{false};
    std::atomic<bool> stopRequested_{false};
    std::thread writer_;
    // Held through Stop, and by Start while it joins a writer that ended by itself: the writer
    // is joined by one thread only.
    std::mutex stopLock_;

    // Set by Start before the writer starts; the writer's own until it is joined.
    RecordingSeries series_;
    std::filesystem::path startPath_;
    RecordingHeader header_{};
    std::int32_t blockBytes_ = 0;
    std::uint32_t rateHz_ = 0;
    int fileNumber_ = 0;
    std::unique_ptr<CRecordingFile> file_;
    std::atomic<std::uint64_t> dataBytes_{0};
    std::chrono::steady_clock::time_point sizesSetAt_;
    std::uint64_t statedBytes_ = 0;  // what the current file's header states
    std::atomic<int> centerHz_{0};

    mutable std::mutex nameLock_;
    std::filesystem::path fileName_;
};
