#include "engine/dsp/spectrum/spectrum_queue.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <new>

#include "platform/fp_mode.h"
#include "platform/thread_name.h"
#include "platform/thread_priority.h"
#include "primitives/vsp.h"

namespace {

constexpr int32_t kDefaultHop = 40;
constexpr double kMinIncrement = 0.001;
// The allocator counts bytes in 32 bits.
constexpr int64_t kMaxRingSamples = std::numeric_limits<int32_t>::max() / sizeof(Vsp64fc);

// Holds the queue's lock for a scope, taken the way the user interface takes it.
class QueueHold {
public:
    explicit QueueHold(CDspFFTQueue& queue) : queue_(queue) { queue_.Lock(); }
    ~QueueHold() { queue_.Unlock(); }
    QueueHold(const QueueHold&) = delete;
    QueueHold& operator=(const QueueHold&) = delete;

private:
    CDspFFTQueue& queue_;
};

}  // namespace

CDspFFTQueue::CDspFFTQueue() : CDspConsumer(kDspType64fc, 0, 0), frame_(kDspType64fc, 0, 0) {}

CDspFFTQueue::~CDspFFTQueue() {
    Stop();
    FreeRing();
    vspDealloc(accumulator_);
}

bool CDspFFTQueue::IsValidFrameBlocks(int frameBlocks) {
    return frameBlocks == 1 || frameBlocks == 2 || frameBlocks == 4;
}

bool CDspFFTQueue::Start(int blockLength, int ringBlocks) {
    if (worker_.joinable() || blockLength < 1 || ringBlocks < 1 ||
        static_cast<int64_t>(blockLength) * ringBlocks > kMaxRingSamples) {
        return false;
    }
    FreeRing();
    if (InputBuffer().Allocate(blockLength, 0) != 0) return false;
    ring_ = vspAlloc_64fc(blockLength * ringBlocks);
    if (ring_ == nullptr) return false;
    slotTags_.reset(new (std::nothrow) SlotTag[static_cast<size_t>(ringBlocks)]());
    if (!slotTags_) {
        FreeRing();
        return false;
    }
    gapPending_ = false;
    {
        QueueHold hold(*this);
        blockLength_ = blockLength;
        ringBlocks_ = ringBlocks;
        ringWrite_.store(0, std::memory_order_relaxed);
        ringRead_.store(0, std::memory_order_relaxed);
        gathered_ = 0;
        blocksPerFrame_ = 0;
        hop_ = kDefaultHop;
        // No block waits: the next ones follow the last announcement.
        frameAnnouncement_ = announcements_;
        frameRateKHz_ = announcedRateKHz_;
        ApplyInterval(frameRateKHz_);  // a new block length: a kept interval counts again
    }
    stopRequested_.store(false, std::memory_order_relaxed);
    worker_ = std::thread(&CDspFFTQueue::WorkerLoop, this);
    return true;
}

void CDspFFTQueue::RequestStop() {
    stopRequested_.store(true, std::memory_order_release);
    event_.Set();
}

void CDspFFTQueue::Stop() {
    if (!worker_.joinable()) return;
    RequestStop();
    worker_.join();
}

void CDspFFTQueue::Lock() {
    // Free, or already held by this thread (the callback resizing on the worker): no waiting,
    // and above all no waiting for turn_ while holding lock_, which a thread in the branch
    // below may hold while it waits for lock_.
    if (lock_.try_lock()) return;
    std::lock_guard<std::mutex> turn(turn_);
    lock_.lock();
}

void CDspFFTQueue::LockAfterWaiters() {
    { std::lock_guard<std::mutex> turn(turn_); }
    lock_.lock();
}

void CDspFFTQueue::FreeRing() {
    vspDealloc(ring_);
    ring_ = nullptr;
    slotTags_.reset();
    ringBlocks_ = 0;
}

int CDspFFTQueue::SetFFTSize(int fftSize, int frameBlocks) {
    // The size and block count may come from a remote client: both are checked before
    // anything is allocated, which also keeps their product within 4 x 2^20.
    if (!CFFT::IsValidSize(fftSize) || !IsValidFrameBlocks(frameBlocks)) return 0;

    QueueHold hold(*this);
    ++resizes_;
    fftSize_ = fftSize;
    frameBlocks_ = frameBlocks;
    blocksPerFrame_ = 0;
    gathered_ = 0;
    frameWrite_ = 0;
    ringRead_.store(ringWrite_.load(std::memory_order_acquire), std::memory_order_release);

    if (frame_.Allocate(fftSize * frameBlocks, 0) != 0) return 0;
    // Whole input blocks rarely fill the frame exactly (1000-sample blocks leave 24 of 1024
    // points): the rest is never written by the worker and is transformed as zeros.
    vspSet_64fc({0.0, 0.0}, static_cast<Vsp64fc*>(frame_.GetStorage()), fftSize * frameBlocks);
    if (accumulatorSize_ != fftSize) {
        vspDealloc(accumulator_);
        accumulator_ = vspAlloc_64f(fftSize);
        accumulatorSize_ = accumulator_ != nullptr ? fftSize : 0;
        if (accumulator_ == nullptr) return 0;
    }
    ClearAverage();
    if (fft_.Init(fftSize, static_cast<const Vsp64fc*>(frame_.GetStorage()), frameBlocks) == 0) {
        return 0;
    }
    // A display sets the size whenever its view changes (source, span, rate, width): at the
    // same size too, the smoothed spectrum of the last view would otherwise fade out over
    // the new one, its carriers measured where the new band has none.
    fft_.RestartSmoothing();
    if (blockLength_ > 0) blocksPerFrame_ = fftSize * frameBlocks / blockLength_;
    return blocksPerFrame_;
}

void CDspFFTQueue::Flush() {
    QueueHold hold(*this);
    ++resizes_;
    ringRead_.store(ringWrite_.load(std::memory_order_acquire), std::memory_order_release);
    gathered_ = 0;
    frameWrite_ = 0;
}

bool CDspFFTQueue::SetInterval(double seconds) {
    if (!(seconds >= 0.0) || !std::isfinite(seconds)) return false;
    // Start writes the block length under the lock.
    QueueHold hold(*this);
    requestedInterval_ = seconds;
    hopFromInterval_ = true;
    const double rateKHz = rateKHz_.load(std::memory_order_relaxed);
    if (rateKHz * 1000.0 > 1.0 && blockLength_ > 0) {
        ApplyInterval(rateKHz);
    } else {
        // Counted when a rate comes (the stream's start announces it); until then the
        // seconds asked are what the frames will be apart.
        interval_.store(seconds, std::memory_order_relaxed);
    }
    return true;
}

// Counts the kept interval in blocks at `rateKHz` and the block length; the same rounding for
// SetInterval, a rate announcement and Start, so the hop depends only on the three. Nothing
// at 1 Hz or below: the hop counted before stays.
void CDspFFTQueue::ApplyInterval(double rateKHz) {
    const double rateHz = rateKHz * 1000.0;
    if (!hopFromInterval_ || rateHz <= 1.0 || blockLength_ == 0) return;
    const double blockSeconds = blockLength_ / rateHz;
    const double blocks = std::trunc(requestedInterval_ / blockSeconds + 0.5);
    // At least one block; the upper limit only keeps the conversion defined.
    int32_t hop = 1;
    if (blocks > std::numeric_limits<int32_t>::max()) {
        hop = std::numeric_limits<int32_t>::max();
    } else if (blocks > 1.0) {
        hop = static_cast<int32_t>(blocks);
    }
    ApplyHop(hop);
    interval_.store(hop * blockSeconds, std::memory_order_relaxed);
}

void CDspFFTQueue::SetFramesPerOutput(int hop) {
    if (hop < 1) hop = 1;
    QueueHold hold(*this);
    hopFromInterval_ = false;
    ApplyHop(hop);
}

void CDspFFTQueue::ApplyHop(int32_t hop) {
    // Blocks still to skip follow the new spacing from the end of the last frame.
    if (gathered_ < 0) {
        gathered_ += hop_ - hop;
        if (gathered_ > 0) gathered_ = 0;
    }
    hop_ = hop;
}

void CDspFFTQueue::SetIncrement(double increment) {
    // Neither may reach the running sum, which would stay NaN and deliver nothing again: NaN
    // counts as the smallest increment, infinity as 1 (every frame, as any increment >= 1).
    if (!(increment >= kMinIncrement)) {
        increment = kMinIncrement;
    } else if (std::isinf(increment)) {
        increment = 1.0;
    }
    increment_.store(increment, std::memory_order_relaxed);
}

void CDspFFTQueue::SetCallback(SpectrumCallback callback, void* user) {
    QueueHold hold(*this);
    callback_ = callback;
    callbackUser_ = user;
}

int32_t CDspFFTQueue::GetFramesComputed() {
    QueueHold hold(*this);
    return framesComputed_;
}

void CDspFFTQueue::OnSampleRateChanged() {
    InputBuffer().Reset();
    // The pushing thread does not wait for the worker's frame: the blocks pushed from now on
    // carry the announcement, and the worker restarts where the first of them comes, however
    // many blocks from before it still wait in the ring or a resize skipped.
    ++announcements_;
    announcedRateKHz_ = GetSampleRate();
    rateKHz_.store(announcedRateKHz_, std::memory_order_relaxed);
}

void CDspFFTQueue::Consume() {
    CDspDataBuffer& input = InputBuffer();
    if (ring_ != nullptr) {
        const uint64_t write = ringWrite_.load(std::memory_order_relaxed);
        const uint64_t read = ringRead_.load(std::memory_order_acquire);
        if (write - read >= static_cast<uint64_t>(ringBlocks_)) {
            // Full: the worker has fallen behind. The newest block goes, so the blocks it is
            // reading stay intact and the frames keep their order.
            dropped_.fetch_add(1, std::memory_order_relaxed);
            gapPending_ = true;
        } else {
            const int64_t index = static_cast<int64_t>(write % ringBlocks_);
            vspCopy_64fc(static_cast<const Vsp64fc*>(input.GetData()), ring_ + index * blockLength_,
                         blockLength_);
            // The first block after a drop tells the worker that it does not follow on from
            // the one before; every block, which announcement it follows (published with the
            // block by the store below).
            slotTags_[index] = {announcements_, gapPending_, announcedRateKHz_};
            gapPending_ = false;
            ringWrite_.store(write + 1, std::memory_order_release);
        }
    }
    input.Compact();
    event_.Set();
}

void CDspFFTQueue::WorkerLoop() {
    platform::NameCurrentThread("spectrum");
    // Spectrum work yields to the chain and the sound output, yet keeps its turn on a busy
    // machine (platform/thread_priority.h): the user interface waits for its frames.
    platform::LowerCurrentThreadPriority();
    // Frames of silence or of subnormal samples cost as much as any other.
    platform::SetRealTimeFloatingPointMode();
    for (;;) {
        event_.Wait();
        if (stopRequested_.load(std::memory_order_acquire)) {
            stopRequested_.store(false, std::memory_order_relaxed);
            return;
        }
        // A pass takes only the blocks present as it starts: every later push sets the event
        // again, so a stream the worker cannot keep up with is met by pass after pass, never
        // by one endless pass. Between frames the lock is let go so that a waiting Lock
        // (the user interface's) gets in, and a stop is looked for: a worker that a busy
        // machine held back may have a whole ring of frames before it, which its owner, on
        // the way out, must not wait for.
        LockAfterWaiters();
        const uint64_t end = ringWrite_.load(std::memory_order_acquire);
        while (ProcessRing(end) && !stopRequested_.load(std::memory_order_acquire)) {
            lock_.unlock();
            LockAfterWaiters();
        }
        lock_.unlock();
    }
}

// The display callback runs inside ComputeFrame under the (recursive) queue lock and may
// resize the queue there: that frees the frame and restarts the framing and the ring's read
// position. The frame is therefore looked up afresh for every block, and after a frame whose
// callback resized nothing of the old frame's bookkeeping is applied.
// Takes the blocks before position `end` up to the next frame; true when that frame was
// computed and blocks before `end` remain. The caller holds the lock and may let it go
// between calls: all the framing state lives in the queue.
bool CDspFFTQueue::ProcessRing(uint64_t end) {
    const int32_t length = blockLength_;
    for (;;) {
        const uint64_t read = ringRead_.load(std::memory_order_relaxed);
        // A resize or flush (in the callback, or between frames) may have moved the read
        // position past `end`; the positions never wrap.
        if (read >= end) return false;
        auto* frame = static_cast<Vsp64fc*>(frame_.GetStorage());
        // Until a size is set there is no frame to fill: the blocks are only taken out.
        const bool framing = blocksPerFrame_ > 0;
        const int64_t index = static_cast<int64_t>(read % ringBlocks_);
        if (slotTags_[index].announcement != frameAnnouncement_) RestartAtNewRate(index);
        if (framing && slotTags_[index].gapBefore && gathered_ >= 0) {
            // Blocks were dropped just before this one: a frame across the gap would splice two
            // stretches of signal (its noise floor tens of dB too high). The frame being
            // gathered, with the blocks an overlap kept, is given up and a new one starts
            // here. Blocks still to be skipped before the next frame stay to be skipped.
            gathered_ = 0;
            frameWrite_ = 0;
        }
        if (framing && gathered_ >= 0) {
            const Vsp64fc* block = ring_ + index * length;
            vspCopy_64fc(block, frame + frameWrite_, length);
            frameWrite_ += length;
        }
        ringRead_.store(read + 1, std::memory_order_release);
        if (!framing) continue;

        ++gathered_;
        if (gathered_ != blocksPerFrame_) continue;
        const uint64_t resizes = resizes_;
        ComputeFrame();
        if (resizes_ == resizes) {
            if (hop_ >= blocksPerFrame_) {
                frameWrite_ = 0;
            } else {
                // The frames overlap: the newest blocksPerFrame_ - hop_ blocks open the next.
                const int32_t kept = (blocksPerFrame_ - hop_) * length;
                vspMove_64fc(frame + hop_ * length, frame, kept);
                frameWrite_ = kept;
            }
            gathered_ -= hop_;
        }
        return ringRead_.load(std::memory_order_relaxed) < end;
    }
}

// The first block at a new rate (a new zoom, source or sample rate): a frame of blocks from
// both sides of the change would show neither band, and the smoothed spectrum and the
// average of the old band would stand over the new one, their carriers where it has none
// (a strong one fading for a dozen frames at the strongest smoothing). The frame, the
// smoothing and the average start again with this block, whatever was still to be skipped,
// and the interval is counted at the new rate.
void CDspFFTQueue::RestartAtNewRate(int64_t slot) {
    frameAnnouncement_ = slotTags_[slot].announcement;
    frameRateKHz_ = slotTags_[slot].rateKHz;
    gathered_ = 0;
    frameWrite_ = 0;
    fft_.RestartSmoothing();
    ClearAverage();
    ApplyInterval(frameRateKHz_);
}

void CDspFFTQueue::ClearAverage() {
    if (accumulator_ != nullptr) vspSet_64f(0.0, accumulator_, accumulatorSize_);
    accumulated_ = 0;
}

void CDspFFTQueue::ComputeFrame() {
    ++framesComputed_;
    fft_.Transform();
    const double* spectrum = fft_.GetPowerDb();

    const int32_t n = fftSize_;
    for (int32_t k = 0; k < n; ++k) accumulator_[k] += spectrum[k];
    ++accumulated_;

    incrementSum_ += increment_.load(std::memory_order_relaxed);
    if (incrementSum_ >= 1.0) {
        if (accumulated_ >= 2) {
            for (int32_t k = 0; k < n; ++k) accumulator_[k] /= accumulated_;
        }
        if (callback_ != nullptr) {
            callback_(accumulator_, n, frameRateKHz_, callbackUser_);
        }
        ClearAverage();
    }
    // The fraction left over, in [0, 1): an increment of 1/k delivers every k-th frame.
    incrementSum_ = std::fmod(incrementSum_, 1.0);
}
