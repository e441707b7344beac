#include "engine/receiver/wav_playback.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <system_error>

#include "engine/control/status.h"
#include "engine/receiver/recording_format.h"
#include "engine/receiver/usb_block.h"
#include "platform/fp_mode.h"
#include "platform/regular_file.h"
#include "platform/thread_name.h"
#include "platform/thread_priority.h"

namespace {

CWavPlayback::Clock SteadyClock() {
    return {[] { return std::chrono::steady_clock::now(); },
            [](std::chrono::nanoseconds d) { std::this_thread::sleep_for(d); }};
}

// A 16-bit frame value x becomes the 24-bit bytes 0, low, high (x x 256).
void Widen16(const std::uint8_t* from, std::uint8_t* to) {
    for (int i = 0; i < 2 * kUsbBlockFrames; ++i) {
        to[3 * i] = 0;
        to[3 * i + 1] = from[2 * i];
        to[3 * i + 2] = from[2 * i + 1];
    }
}

}  // namespace

CWavPlayback::CWavPlayback(CNotifier& notifier)
    : notifier_(notifier), clock_(SteadyClock()), samples_(std::make_unique<std::complex<double>[]>(kUsbBlockFrames)) {}

CWavPlayback::~CWavPlayback() { Close(); }

void CWavPlayback::SetClock(Clock clock) {
    std::lock_guard hold(control_);
    if (!playing_.load()) clock_ = std::move(clock);
}

void CWavPlayback::SetSink(Sink sink) {
    std::lock_guard hold(control_);
    if (!playing_.load()) sink_ = std::move(sink);
}

void CWavPlayback::SetEndedCallback(EndedCallback callback) {
    std::lock_guard hold(control_);
    if (!playing_.load()) endedCallback_ = std::move(callback);
}

CWavPlayback::File CWavPlayback::OpenFile(const std::filesystem::path& path, std::uint64_t& bytes,
                                          std::string* why) {
    const platform::RegularFileOpen opened = platform::OpenRegularFile(path);
    if (opened.file == nullptr) {
        if (why) *why = opened.why;
        return nullptr;
    }
    bytes = opened.bytes;
    File file(opened.file);
    // Every read seeks first: the stream's buffer would only be thrown away.
    if (file) std::setvbuf(file.get(), nullptr, _IONBF, 0);
    return file;
}

int CWavPlayback::Open(const std::filesystem::path& path, CStatus* settings) {
    std::lock_guard hold(control_);
    if (open_) return 0;
    std::uint64_t bytes = 0;
    std::string why;
    File file = OpenFile(path, bytes, &why);
    const std::optional<RecordingSeries> series = ParseRecordingPath(path);
    if (!file || !series) {
        // A file refused for what it is (a folder, a device, a FIFO) is named below the words.
        notifier_.Notify(kCaption, why.empty() ? std::string("Can't open file") : "Can't open file\n\n" + why);
        return 0;
    }
    std::uint8_t header[kRecordingHeaderBytes];
    if (std::fread(header, 1, sizeof header, file.get()) != sizeof header) {
        notifier_.Notify(kCaption, "Can't read wav header");
        return 0;
    }
    const std::optional<RecordingInfo> info = CheckRecordingHeader(header, bytes);
    if (!info) {
        notifier_.Notify(kCaption, "Wav file not in Tolvane format");
        return 0;
    }
    if (!info->HoldsABlock()) {
        // Played, it would stay "playing" with nothing ever delivered.
        std::string why = "Can't open file\n\n";
        why += path.string();
        why += " holds no whole block of samples (";
        why += std::to_string(info->heldBytes);
        why += " bytes of data, a block is ";
        why += std::to_string(info->BlockBytes());
        why += ")";
        notifier_.Notify(kCaption, why);
        return 0;
    }
    if (settings) CopyRecordingSettings(*info, *settings, true);
    file_ = std::move(file);
    open_ = true;
    series_ = *series;
    {
        std::lock_guard infoHold(infoLock_);
        part_ = series->firstNumber;
        path_ = path;
        info_ = *info;
    }
    narrow_ = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(info->BlockBytes()));
    length_.store(info->dataBytes, std::memory_order_release);
    MoveTo(0, info->dataBytes, 0);
    fileChanged_.store(false, std::memory_order_release);
    ended_.store(false, std::memory_order_release);
    return 1;
}

int CWavPlayback::Close() {
    Stop();
    std::lock_guard hold(control_);
    file_.reset();
    open_ = false;
    narrow_.reset();
    length_.store(0, std::memory_order_release);
    position_.store(0, std::memory_order_release);
    std::lock_guard infoHold(infoLock_);
    path_.clear();
    return 1;
}

std::filesystem::path CWavPlayback::GetFileName() const {
    std::lock_guard hold(infoLock_);
    return path_;
}

RecordingInfo CWavPlayback::GetInfo() const {
    std::lock_guard hold(infoLock_);
    return info_;
}

int CWavPlayback::GetPartNumber() const {
    std::lock_guard hold(infoLock_);
    return part_;
}

// Whole blocks, not just whole frames: the converter's overload mark is the lowest bit of a
// block's first I, so a block read from the middle of a stored block would take that bit of
// an ordinary sample for the mark (every other block, on average, after such a seek).
std::int64_t CWavPlayback::Align(std::int64_t bytes) const {
    const int block = GetInfo().BlockBytes();
    return std::max<std::int64_t>(bytes, 0) / block * block;
}

void CWavPlayback::MoveTo(std::int64_t loopStart, std::int64_t loopEnd, std::int64_t position) {
    loopStart_ = loopStart;
    loopEnd_ = loopEnd;
    position_.store(position, std::memory_order_release);
}

int CWavPlayback::Seek(std::int64_t position) {
    std::lock_guard hold(control_);
    if (!open_) return 0;
    Post({Request::Kind::kSeek, Align(position), 0});
    return 1;
}

int CWavPlayback::SetLoop(std::int64_t start, std::int64_t end) {
    std::lock_guard hold(control_);
    if (!open_) return 0;
    Post({Request::Kind::kLoop, Align(start), Align(end)});
    return 1;
}

// Applied at once while stopped. While playing, the pacer takes it before its next read: the
// part may have changed meanwhile, so the length it is measured against is the one of the
// part then played, never the one open when it was asked (a seek taken into a shorter or
// longer part would otherwise leave the old part's length as a loop end there).
void CWavPlayback::Post(const Request& r) {
    if (!playing_.load()) {
        Apply(r);
        return;
    }
    std::lock_guard post(requestLock_);
    request_ = r;
}

void CWavPlayback::ApplyRequest() {
    Request r;
    {
        std::lock_guard take(requestLock_);
        if (request_.kind == Request::Kind::kNone) return;
        r = request_;
        request_.kind = Request::Kind::kNone;
    }
    Apply(r);
}

// By whoever owns the file: the pacer while playing, the controlling thread while stopped.
void CWavPlayback::Apply(const Request& r) {
    const std::int64_t length = length_.load(std::memory_order_relaxed);
    if (r.kind == Request::Kind::kSeek) {
        MoveTo(0, length, std::min(r.start, length));
    } else if (r.kind == Request::Kind::kLoop && r.start == r.end && r.start < WholeBlocks()) {
        // A loop that is cleared continues where playback is. Ends that meet in the partial
        // block after the part's whole blocks (or at its end) are a loop begun there: it is
        // held to the last whole block below.
        MoveTo(0, length, position_.load(std::memory_order_relaxed));
    } else if (r.kind == Request::Kind::kLoop) {
        std::int64_t start = r.start;
        std::int64_t end = r.end;
        HoldLoop(start, end);
        MoveTo(start, end, start);
    }
}

// Bytes of the part's whole blocks: its length without the partial block that may end it.
std::int64_t CWavPlayback::WholeBlocks() const {
    const std::int64_t block = info_.BlockBytes();
    return length_.load(std::memory_order_relaxed) / block * block;
}

// No loop range is the whole part: playback moves on to the next part at its end.
bool CWavPlayback::Looping() const {
    return loopStart_ != 0 || loopEnd_ != length_.load(std::memory_order_relaxed);
}

// A loop holds at least one whole block of the part: its end is held to the part's whole
// blocks (a data size that is not whole blocks ends in a partial block that is never read)
// and its start to one block before its end at the latest, so a loop begun in that partial
// block plays the last whole one. A part without a whole block has no loop.
void CWavPlayback::HoldLoop(std::int64_t& start, std::int64_t& end) const {
    const std::int64_t block = info_.BlockBytes();
    const std::int64_t whole = WholeBlocks();
    if (whole < block) {
        start = 0;
        end = length_.load(std::memory_order_relaxed);
        return;
    }
    end = std::clamp(end, block, whole);
    start = std::min(start, end - block);
}

// To the loop's start; without a loop range the next part is tried first.
void CWavPlayback::Rewind() {
    if (!Looping()) TryNextPart();
    position_.store(loopStart_, std::memory_order_release);
}

// Bytes of sample data the open file holds now; -1 when that cannot be told.
std::int64_t CWavPlayback::DataInFile() {
    if (std::fseek(file_.get(), 0, SEEK_END) != 0) return -1;
    const long bytes = std::ftell(file_.get());
    if (bytes < 0) return -1;
    return std::max<std::int64_t>(bytes - kRecordingHeaderBytes, 0);
}

// Once a tick, and when the data end before a whole block where the length says there is one.
// When the file now holds less than the length, another program has cut it: the length
// shrinks to the whole blocks left (it never grows), and a loop range is held to them.
void CWavPlayback::FitToFile() {
    const std::int64_t data = DataInFile();
    if (data < 0 || data >= length_.load(std::memory_order_relaxed)) return;
    const bool looping = Looping();
    const int block = info_.BlockBytes();
    length_.store(data / block * block, std::memory_order_release);
    std::int64_t start = 0;
    std::int64_t end = length_.load(std::memory_order_relaxed);
    if (looping) {
        start = loopStart_;
        end = loopEnd_;
        HoldLoop(start, end);
    }
    loopStart_ = start;
    loopEnd_ = end;
}

// The part has lost its last whole block and no part follows it: nothing is left to play.
void CWavPlayback::End() {
    ended_.store(true, std::memory_order_release);
    std::string why = "Playback has stopped\n\n";
    why += GetFileName().string();
    why += " holds no whole block of samples any more (";
    why += std::to_string(std::max<std::int64_t>(DataInFile(), 0));
    why += " bytes of data, a block is ";
    why += std::to_string(info_.BlockBytes());
    why += ")";
    notifier_.Notify(kEndCaption, why);
}

// Moves on to the next file of the series: it must exist, pass the header check, hold a
// whole block and have the same rate and width (the chain runs at the rate of the first).
// False changes nothing.
bool CWavPlayback::TryNextPart() {
    const std::filesystem::path next = RecordingPartName(series_, part_ + 1);
    std::uint64_t bytes = 0;
    File file = OpenFile(next, bytes);
    if (!file) return false;
    std::uint8_t header[kRecordingHeaderBytes];
    if (std::fread(header, 1, sizeof header, file.get()) != sizeof header) return false;
    const std::optional<RecordingInfo> info = CheckRecordingHeader(header, bytes);
    const RecordingInfo current = GetInfo();
    if (!info || !info->HoldsABlock() || info->rateIndex != current.rateIndex ||
        info->bits != current.bits)
        return false;
    file_ = std::move(file);
    {
        std::lock_guard infoHold(infoLock_);
        ++part_;
        path_ = next;
        info_ = *info;
    }
    length_.store(info->dataBytes, std::memory_order_release);
    MoveTo(0, info->dataBytes, 0);
    fileChanged_.store(true, std::memory_order_release);
    return true;
}

// One stored block at the position, into `to` (widened to 24 bits). False when the data
// end before a whole block: a short read inside the file counts as its end.
bool CWavPlayback::ReadRaw(std::uint8_t* to) {
    const int blockBytes = info_.BlockBytes();
    const std::int64_t position = position_.load(std::memory_order_relaxed);
    if (position + blockBytes > length_.load(std::memory_order_relaxed)) return false;
    std::uint8_t* target = info_.bits == 16 ? narrow_.get() : to;
    if (std::fseek(file_.get(), static_cast<long>(kRecordingHeaderBytes + position), SEEK_SET) != 0) return false;
    if (std::fread(target, 1, static_cast<std::size_t>(blockBytes), file_.get()) != static_cast<std::size_t>(blockBytes)) {
        return false;
    }
    if (info_.bits == 16) Widen16(narrow_.get(), to);
    position_.store(position + blockBytes, std::memory_order_release);
    return true;
}

// Reads the next block into the ring. False when the ring is full or nothing can be read.
bool CWavPlayback::ReadBlock() {
    std::uint8_t* slot = ring_.WriteSlot();
    if (!slot) return false;
    ApplyRequest();
    if (position_.load(std::memory_order_relaxed) >= loopEnd_) Rewind();
    if (!ReadRaw(slot)) {
        // The data end before a whole block here: the partial block that ends a data size
        // of another writer, or a file cut by another program.
        FitToFile();
        Rewind();
        if (!ReadRaw(slot)) {
            if (length_.load(std::memory_order_relaxed) < info_.BlockBytes()) End();
            return false;
        }
    }
    ring_.Publish();
    blocksRead_.fetch_add(1, std::memory_order_release);
    queuedSeconds_ += kUsbBlockFrames / info_.RateHz();
    consumer_.Signal();
    return true;
}

int CWavPlayback::Start() {
    std::lock_guard hold(control_);
    if (!open_ || playing_.load()) return 0;
    if (!ring_.Allocate(kRingBlocks, kUsbBlockBytes)) return 0;
    ended_.store(false, std::memory_order_release);
    ApplyRequest();
    position_.store(loopStart_, std::memory_order_release);
    queuedSeconds_ = 0.0;
    blocksRead_.store(0);
    ringWaits_.store(0);
    negateQ_ = info_.converterOffsetHz < 0;
    alternativeOverloadTest_ = info_.alternativeOverloadTest;
    // The pre-fill only bridges the threads' start: the sound output's latency, told through
    // SetPreBuffer, is covered by the silence the sound output queues when it starts, so
    // reading that much ahead as well would only delay the sound (and a seek) by as much.
    // The constant, not the stored value: the sound thread may store again meanwhile.
    preBufferSeconds_.store(kDefaultPreBufferSeconds, std::memory_order_relaxed);
    while (queuedSeconds_ < kDefaultPreBufferSeconds && ReadBlock()) {
    }
    if (ended_.load(std::memory_order_acquire)) {
        ring_.Free();
        return 0;
    }
    stop_.store(false);
    playing_.store(true, std::memory_order_release);
    consumer_.Start("playback-dsp", [this] { DrainRing(); });
    pacer_ = std::thread([this] { PacerMain(); });
    return 1;
}

int CWavPlayback::Stop() {
    std::lock_guard hold(control_);
    if (!playing_.load()) return 1;
    stop_.store(true, std::memory_order_release);
    pacer_.join();
    consumer_.Stop();
    playing_.store(false, std::memory_order_release);
    ring_.Free();
    // A seek posted after the pacer's last read still counts.
    ApplyRequest();
    return 1;
}

// Tops the ring up to kAheadSeconds ahead of the clock every tick. The queued time counts
// down with the clock from 0 at the pacer's start: the pre-fill Start read stays ahead of
// it, so the steady lead is the pre-fill plus kAheadSeconds.
void CWavPlayback::PacerMain() {
    platform::NameCurrentThread("playback");
    platform::SetRealTimeFloatingPointMode();
    // As the receiver's stream thread: the pacer stands in for it and must keep time on a
    // busy machine. Without the right it runs at normal priority (one line says so).
    platform::RaiseCurrentThreadToRealTime();
    queuedSeconds_ = 0.0;
    TimePoint last = clock_.now();
    while (!stop_.load(std::memory_order_acquire) && !ended_.load(std::memory_order_acquire)) {
        const TimePoint now = clock_.now();
        queuedSeconds_ -= std::chrono::duration<double>(now - last).count();
        last = now;
        // A cut is shown at once, not only once playback reaches it (one lseek a tick).
        FitToFile();
        while (queuedSeconds_ <= kAheadSeconds && !stop_.load(std::memory_order_relaxed)) {
            if (!ReadBlock()) {
                if (!ring_.WriteSlot()) ringWaits_.fetch_add(1, std::memory_order_relaxed);
                break;
            }
        }
        clock_.sleep(kTick);
    }
    if (ended_.load(std::memory_order_acquire) && endedCallback_) endedCallback_();
}

// On the consumer thread: converts each queued block and hands it to the sink.
void CWavPlayback::DrainRing() {
    while (const std::uint8_t* block = ring_.ReadSlot()) {
        ConvertUsbBlock(block, samples_.get(), negateQ_);
        const bool overload = UsbBlockOverloaded(block, alternativeOverloadTest_);
        ring_.Release();
        if (sink_) sink_(samples_.get(), kUsbBlockFrames, overload);
        if (stop_.load(std::memory_order_acquire)) return;
    }
}
