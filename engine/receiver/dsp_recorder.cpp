#include "engine/receiver/dsp_recorder.h"

#include <cassert>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/control/status.h"
#include "engine/receiver/recording_narrow.h"
#include "platform/thread_name.h"

namespace {

std::int64_t SystemClock() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::string Quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

int BytesPerFrame(int bits) { return bits / 8 * 2; }

}  // namespace

CDspRecorder::CDspRecorder(CStatus* settings, CNotifier& notifier, CRecordingMedium& medium)
    : CDspConsumer(kDspType64fc, 0, kRecordingBlockFrames),
      settings_(settings),
      notifier_(notifier),
      medium_(medium),
      clock_(SystemClock) {
    assert(settings != nullptr);
}

CDspRecorder::~CDspRecorder() { Stop(); }

void CDspRecorder::SetClock(Clock clock) {
    assert(!writer_.joinable());
    clock_ = std::move(clock);
}

void CDspRecorder::SetEndedCallback(EndedCallback callback) {
    assert(!writer_.joinable());
    ended_ = std::move(callback);
}

int CDspRecorder::SetBits(int bits) {
    if (bits != 16 && bits != 24) return 0;
    std::lock_guard<std::mutex> hold(producerLock_);
    if (accepting_.load(std::memory_order_relaxed)) return 0;
    bits_ = bits;
    return 1;
}

int CDspRecorder::GetBits() const {
    std::lock_guard<std::mutex> hold(producerLock_);
    return bits_;
}

void CDspRecorder::SetFileTime(std::int64_t seconds) {
    const std::uint64_t limit = RecordingFileLimit(seconds, BytesPerFrame(GetBits()),
                                                   sampleRateHz_.load(std::memory_order_relaxed),
                                                   GetFileLimit());
    fileLimit_.store(limit, std::memory_order_relaxed);
}

std::filesystem::path CDspRecorder::GetFileName() const {
    std::lock_guard<std::mutex> hold(nameLock_);
    return fileName_;
}

std::filesystem::path CDspRecorder::GetFolder() const {
    std::lock_guard<std::mutex> hold(nameLock_);
    return series_.folder;
}

void CDspRecorder::SetFileName(const std::filesystem::path& name) {
    std::lock_guard<std::mutex> hold(nameLock_);
    fileName_ = name;
}

void CDspRecorder::OnSampleRateChanged() {
    const double rateHz = GetSampleRate() * 1000.0;
    const bool valid = rateHz >= 1.0 && rateHz < 4294967295.0;
    sampleRateHz_.store(valid ? static_cast<std::uint32_t>(std::lround(rateHz)) : 0,
                        std::memory_order_relaxed);
}

int CDspRecorder::Start(const std::filesystem::path& path) {
    if (IsRecording()) return 0;
    {
        std::lock_guard<std::mutex> hold(stopLock_);
        JoinWriter();
    }

    const std::optional<RecordingSeries> series = ParseRecordingPath(path);
    if (!series) {
        notifier_.Notify(kCaption, "Choose a file name for the recording.");
        return 0;
    }
    const std::uint32_t rateHz = sampleRateHz_.load(std::memory_order_relaxed);
    if (rateHz == 0) {
        notifier_.Notify(kCaption, "The sample rate is not known yet: start the receiver first.");
        return 0;
    }
    const int bits = GetBits();
    rateHz_ = rateHz;
    blockBytes_ = BytesPerFrame(bits) * kRecordingBlockFrames;
    const std::uint64_t ringFrames = static_cast<std::uint64_t>(kRingSeconds) * rateHz;
    ringBlocks_ = static_cast<std::int32_t>((ringFrames + kRecordingBlockFrames - 1) / kRecordingBlockFrames);
    if (!ring_.Allocate(ringBlocks_, blockBytes_)) {
        notifier_.Notify(kCaption, "Not enough memory for the recording's buffer.");
        return 0;
    }
    {
        std::lock_guard<std::mutex> hold(nameLock_);
        series_ = *series;
        fileName_.clear();
    }
    startPath_ = path;
    header_ = BuildRecordingHeader(*settings_, bits, rateHz, 0);
    fileNumber_ = series_.firstNumber;
    dropped_.store(0, std::memory_order_relaxed);
    if (!OpenFile()) {
        ring_.Free();
        return 0;
    }
    wakeBlocks_ = ringBlocks_ / 4 > 1 ? ringBlocks_ / 4 : 1;
    sinceWake_ = 0;
    pending_.store(false, std::memory_order_relaxed);
    stopRequested_.store(false, std::memory_order_relaxed);
    writer_ = std::thread(&CDspRecorder::WriterLoop, this);
    centerHz_.store(settings_->CenterFreq, std::memory_order_relaxed);
    std::lock_guard<std::mutex> hold(producerLock_);
    accepting_.store(true, std::memory_order_release);
    return 1;
}

int CDspRecorder::Stop() {
    std::lock_guard<std::mutex> stopping(stopLock_);
    bool wasRecording;
    {
        std::lock_guard<std::mutex> hold(producerLock_);
        wasRecording = accepting_.exchange(false, std::memory_order_acq_rel);
    }
    if (writer_.joinable()) {
        {
            std::lock_guard<std::mutex> hold(wakeLock_);
            stopRequested_.store(true, std::memory_order_release);
        }
        wake_.notify_one();
    }
    JoinWriter();
    return wasRecording ? 1 : 0;
}

void CDspRecorder::JoinWriter() {
    if (writer_.joinable()) writer_.join();
    ring_.Free();
}

void CDspRecorder::PutUsbBlock(const std::uint8_t* block) {
    {
        // The writer looks at the ring every kWriterPeriod by itself; the stream thread wakes
        // it early only when a quarter of the ring has filled since its last call, so a block
        // seldom costs a system call.
        std::lock_guard<std::mutex> hold(producerLock_);
        if (!accepting_.load(std::memory_order_relaxed)) return;
        std::uint8_t* slot = ring_.WriteSlot();
        if (slot == nullptr) {
            dropped_.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        if (bits_ == 24) {
            // The size from the ring, not the constant: a constant makes the compiler inline
            // a string move that takes twice as long as the library's copy.
            std::memcpy(slot, block, static_cast<std::size_t>(ring_.SlotBytes()));
        } else {
            NarrowTo16(block, slot, 2 * kRecordingBlockFrames);
        }
        ring_.Publish();
        if (++sinceWake_ < wakeBlocks_) return;
        sinceWake_ = 0;
    }
    if (!pending_.exchange(true, std::memory_order_acq_rel)) {
        std::lock_guard<std::mutex> hold(wakeLock_);
        wake_.notify_one();
    }
}

void CDspRecorder::WriterLoop() {
    platform::NameCurrentThread("recorder");
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(wakeLock_);
            wake_.wait_for(hold, kWriterPeriod, [this] {
                return pending_.load(std::memory_order_acquire) ||
                       stopRequested_.load(std::memory_order_acquire);
            });
            pending_.store(false, std::memory_order_release);
        }
        // Stop clears accepting_ before it asks, so once the request is seen every block
        // that will ever come is in the ring.
        const bool stopping = stopRequested_.load(std::memory_order_acquire);
        if (!DrainRing() || (!stopping && !FollowSizes())) {
            EndAfterFailure();
            if (ended_) ended_(startPath_);
            return;
        }
        if (stopping) break;
    }
    // Only the first part can be empty here: a later one is opened by the block it takes. Its
    // file goes, and the user learns that the recording holds nothing rather than find no file.
    const bool empty = dataBytes_.load(std::memory_order_relaxed) == 0;
    const std::filesystem::path name = GetFileName();
    if (CloseFile() && empty) {
        notifier_.Notify(kCaption, "Nothing was recorded into " + Quoted(name) +
                                       ": no samples came from the receiver before the recording "
                                       "was stopped, and the empty file was removed.");
    }
    ReportDrops();
}

bool CDspRecorder::DrainRing() {
    while (const std::uint8_t* block = ring_.ReadSlot()) {
        if (!WriteBlock(block)) return false;
        ring_.Release();
    }
    return true;
}

bool CDspRecorder::WriteBlock(const std::uint8_t* block) {
    const auto bytes = static_cast<std::uint64_t>(blockBytes_);
    std::uint64_t data = dataBytes_.load(std::memory_order_relaxed);
    // A file holds at least one block, and never more than its header can state.
    if (data > 0 && (data >= GetFileLimit() || data + bytes > kRecordingMaxDataBytes)) {
        // A part that cannot be closed ends the recording before the next part is begun.
        if (!CloseFile(StoppedText(true))) return false;
        ++fileNumber_;
        if (!OpenFile()) return false;
        data = 0;
    }
    if (!file_->Append(block, bytes)) {
        notifier_.Notify(kCaption, "Writing " + Quoted(GetFileName()) + " failed: " +
                                       file_->LastError() + "." + StoppedText(data > 0));
        // Cut a partly written block off, so the sizes describe what the file holds.
        file_->Truncate(kRecordingHeaderBytes + data);
        CloseFile();
        return false;
    }
    dataBytes_.store(data + bytes, std::memory_order_relaxed);
    return true;
}

bool CDspRecorder::OpenFile() {
    const std::filesystem::path name = RecordingPartName(series_, fileNumber_);
    std::string error;
    file_ = medium_.Create(name, error);
    if (!file_) {
        notifier_.Notify(
            kCaption, "Cannot create " + Quoted(name) + ": " + error + "." + StoppedAtPartChange());
        return false;
    }
    SetFileName(name);
    dataBytes_.store(0, std::memory_order_relaxed);
    statedBytes_ = 0;
    sizesSetAt_ = std::chrono::steady_clock::now();
    SetRecordingStartTime(header_, clock_());
    if (!file_->Append(header_.data(), header_.size())) {
        notifier_.Notify(kCaption, "Writing " + Quoted(name) + " failed: " + file_->LastError() +
                                       "." + StoppedAtPartChange());
        file_->Close();
        file_.reset();
        // Created by us a moment ago and holding no samples: leave no half header behind.
        std::error_code ignored;
        std::filesystem::remove(name, ignored);
        return false;
    }
    return true;
}

bool CDspRecorder::WriteSizes(std::uint64_t dataBytes) {
    const auto riff = RecordingRiffSize(dataBytes);
    const auto size = RecordingDataSize(dataBytes);
    return file_->WriteAt(kRecordingSizeOffset, riff.data(), riff.size()) &&
           file_->WriteAt(kRecordingDataSizeOffset, size.data(), size.size());
}

bool CDspRecorder::FollowSizes() {
    const std::uint64_t data = dataBytes_.load(std::memory_order_relaxed);
    const auto now = std::chrono::steady_clock::now();
    if (data == statedBytes_ || now - sizesSetAt_ < kSizesPeriod) return true;
    // The blocks reach the medium before the header states them: after a power cut the
    // header never claims data the file lost.
    if (!file_->SyncData() || !WriteSizes(data)) {
        notifier_.Notify(kCaption, "Writing " + Quoted(GetFileName()) +
                                       " failed: " + file_->LastError() + "." + StoppedText(true));
        CloseFile();
        return false;
    }
    statedBytes_ = data;
    sizesSetAt_ = now;
    return true;
}

bool CDspRecorder::CloseFile(const std::string& ending) {
    if (!file_) return true;
    const std::uint64_t data = dataBytes_.load(std::memory_order_relaxed);
    if (data == 0) {
        // A file holds at least one block: one that got none (its first block's write failed,
        // or the recording stopped before a block came) would be a bare header, which the
        // player refuses and which would end a series' playback there.
        file_->Close();
        file_.reset();
        const std::filesystem::path name = GetFileName();
        std::error_code error;
        if (!std::filesystem::remove(name, error) && error) {
            notifier_.Notify(kCaption, Quoted(name) +
                                           " holds no samples and could not be removed: " +
                                           error.message() + "." + ending);
            return false;
        }
        return true;
    }
    const bool ok = WriteSizes(data) && file_->Close();
    if (!ok) {
        notifier_.Notify(kCaption, "Closing " + Quoted(GetFileName()) + " failed: " +
                                       file_->LastError() + "." + ending);
    }
    file_.reset();
    return ok;
}

std::string CDspRecorder::StoppedText(bool currentKept) const {
    std::string text = " The recording has stopped; ";
    if (currentKept) return text + "what was recorded is kept.";
    if (fileNumber_ == series_.firstNumber) return text + "nothing was recorded.";
    return text + "what was recorded is kept, up to " +
           Quoted(RecordingPartName(series_, fileNumber_ - 1)) + ".";
}

std::string CDspRecorder::StoppedAtPartChange() const {
    // The first part's failure is Start's: no recording has begun to stop.
    return fileNumber_ == series_.firstNumber ? std::string() : StoppedText(false);
}

void CDspRecorder::EndAfterFailure() {
    {
        // After this no block enters the ring and the drop count is final.
        std::lock_guard<std::mutex> hold(producerLock_);
        accepting_.store(false, std::memory_order_release);
    }
    CloseFile();
    ReportDrops();
}

void CDspRecorder::ReportDrops() {
    const std::uint64_t dropped = GetDroppedBlocks();
    if (dropped == 0) return;
    const double seconds = static_cast<double>(dropped) * kRecordingBlockFrames / rateHz_;
    char text[200];
    std::snprintf(text, sizeof text,
                  "%llu blocks of samples (%.3f s) were lost because the disk could not keep up.",
                  static_cast<unsigned long long>(dropped), seconds);
    notifier_.Notify(kCaption, text);
}
