/*
 * Implements the sound output declared in the header. Open picks a device and sizes the ring's
 * buffers to 16.384 ms at the device's rate. The first Write after Open or Stop runs Start, which
 * prefills the ring with silence and hands Pull to the device as its callback. Each later Write
 * gets the rate offset from the loop, then fills ring buffers through WriteWhole, WriteResampled
 * or WriteConverted. The last two share the partly filled buffer (current_, framesInCurrent_)
 * through CurrentBuffer, while Pull drains published buffers on the device's thread.
 */
#include "engine/receiver/wave_out.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Every message to the notifier carries this caption.
constexpr char kCaption[] = "WaveOut";

// The converter's largest ratio, relative to device rate / 31 250: the loop's trim divides
// that by 1 + offset, and the offset never goes below -kMaxRateOffset.
constexpr double kMaxRatioMargin = 1.25;
static_assert(kMaxRatioMargin * (1.0 - CWaveOutLoop::kMaxRateOffset) > 1.0);

}  // namespace

CWaveOut::CWaveOut() : CWaveOut(NullNotifier(), nullptr) {}

CWaveOut::CWaveOut(CNotifier& notifier, std::unique_ptr<platform::AudioSink> sink)
    : CDspConsumer(kDspType32s, 0, kBlockFrames),
      notifier_(notifier),
      sink_(sink ? std::move(sink) : platform::CreateDeviceAudioSink()) {
    // Resets the loop so that its state is defined before the first Prefill, which resets it again
    // to the latency then set.
    loop_.Reset(kDefaultLatency);
}

// The chain and its lock may be gone by now; no other thread may call in any more.
CWaveOut::~CWaveOut() { CloseDevice(); }

void CWaveOut::Notify(platform::AudioStatus status, const std::string& libraryText) {
    using platform::AudioStatus;
    switch (status) {
        case AudioStatus::kBadDevice: notifier_.Notify(kCaption, "Bad SoundCard Device"); break;
        case AudioStatus::kDeviceInUse:
            notifier_.Notify(
                kCaption,
                "Windows reports that your SoundCard is already in use by another program\r"
                "                  Please check if you did set fullduplex ON");
            break;
        case AudioStatus::kNoDriver: notifier_.Notify(kCaption, "No SoundCard driver!"); break;
        case AudioStatus::kNoMemory:
            notifier_.Notify(kCaption, "Not Enough Memory for SoundCard");
            break;
        case AudioStatus::kFormatNotSupported:
            notifier_.Notify(kCaption, "Your SoundCard does not support this Wave Format");
            break;
        case AudioStatus::kStreamSetupFailed:
            notifier_.Notify(kCaption, "Errors during Out_Buffers prepare");
            break;
        default: notifier_.Notify(kCaption, libraryText); break;
    }
}

int CWaveOut::Open(const std::string& deviceName) {
    // Open, Start, Prefill, Stop and Close all hold the consumer lock, so no Write runs while the
    // device or the ring is being replaced.
    CDspLockGuard hold(GetConsumerLock());
    // Reopening first releases any device already open, stopping its thread.
    CloseDevice();
    const platform::AudioResult opened = sink_->Open(deviceName, kRateHz);
    // A name that matches nothing is not an error the user must see: an optional second
    // output (a virtual cable) is looked for this way.
    if (opened.status == platform::AudioStatus::kNoMatchingDevice) return 0;
    if (!opened.Ok()) {
        Notify(opened.status, opened.text);
        return 0;
    }
    const int rate = sink_->GetRateHz();
    // For example, a device at 48 000 frames/s gives 48 000 / 31 250 = 1.536.
    nominalRatio_ = static_cast<double>(rate) / kRateHz;
    // A buffer holds 16.384 ms at the device's rate, so the queue counts time as the loop
    // expects at any rate.
    const int slotFrames =
        rate == kRateHz ? kBlockFrames : static_cast<int>(std::lround(kBlockFrames * nominalRatio_));
    // A device that reports no positive rate is treated like a failed allocation: closed, with the
    // no-memory message.
    bool ready = rate > 0 && ring_.Allocate(slotFrames);
    if (ready && rate != kRateHz) {
        ready = converter_.Init(kBlockFrames, nominalRatio_ * kMaxRatioMargin);
    }
    if (!ready) {
        sink_->Close();
        Notify(platform::AudioStatus::kNoMemory, std::string());
        return 0;
    }
    deviceRateHz_ = rate;
    open_ = true;
    // Left false so that the next Write runs Start.
    started_ = false;
    return 1;
}

int CWaveOut::Start() {
    CDspLockGuard hold(GetConsumerLock());
    if (!open_) return 0;
    if (Prefill() == 1) return 1;
    CloseDevice();
    return 0;
}

int CWaveOut::Prefill() {
    CDspLockGuard hold(GetConsumerLock());
    if (!open_) return 0;
    StopDevice();
    // Clearing the ring drops any half-filled buffer along with queued audio; current_ is reset
    // below to match.
    ring_.Clear();
    dropped_.store(0, std::memory_order_relaxed);
    const int latency = latencyBuffers_.load(std::memory_order_relaxed);
    const size_t slotValues = 2 * static_cast<size_t>(ring_.GetSlotFrames());
    for (int i = 0; i < latency; ++i) {
        int16_t* slot = ring_.FreeSlot();  // never null: latency < CAudioRing::kSlots
        std::memset(slot, 0, slotValues * sizeof(int16_t));
        ring_.Publish();
    }
    current_ = nullptr;
    framesInCurrent_ = 0;
    position_ = 0.0;
    previousLeft_ = previousRight_ = 0;
    converter_.Reset();
    // The loop's smoothed queue starts at the same count as the silence just queued, so at latency
    // 15 its error starts at 15 x 0.016384 - 0.24576 = 0.
    loop_.Reset(latency);
    const platform::AudioResult started =
        sink_->Start([this](int16_t* out, int frames) { Pull(out, frames); });
    if (!started.Ok()) {
        Notify(started.status, started.text);
        return 0;
    }
    return 1;
}

void CWaveOut::StopDevice() {
    // The device is stopped before the partly filled buffer is forgotten, so Pull cannot be
    // reading from the ring meanwhile.
    sink_->Stop();
    current_ = nullptr;
    framesInCurrent_ = 0;
}

void CWaveOut::CloseDevice() {
    StopDevice();
    sink_->Close();
    open_ = false;
    started_ = false;
    // Reported by GetDeviceRateHz as the closed state.
    deviceRateHz_ = 0;
}

void CWaveOut::Close() {
    CDspLockGuard hold(GetConsumerLock());
    CloseDevice();
}

void CWaveOut::Stop() {
    CDspLockGuard hold(GetConsumerLock());
    if (!open_) return;
    StopDevice();
    started_ = false;
}

int CWaveOut::SetLatency(int buffers) {
    // For example, 25 is kept as 20, giving a target of 20 x 0.016384 = 0.32768 s. The buffer
    // count itself only takes effect at the next Prefill.
    const int n = std::clamp(buffers, kMinLatency, kMaxLatency);
    latencyBuffers_.store(n, std::memory_order_relaxed);
    targetSeconds_.store(n * CWaveOutLoop::kBufferSeconds, std::memory_order_relaxed);
    return n;
}

void CWaveOut::Consume() {
    Write(static_cast<const int16_t*>(InputBuffer().GetData()));
    CDspConsumer::Consume();
}

void CWaveOut::Write(const int16_t* block) {
    if (!open_) return;
    if (!started_) {
        Start();
        started_ = true;
        if (!open_) return;  // the start failed and closed the device
    }
    // A positive offset means the smoothed queue is above target. Each output frame then consumes
    // more input, so fewer frames are queued and the queue drains.
    if (adaptive_.load(std::memory_order_relaxed) != 0) {
        const double offset =
            loop_.Update(ring_.Queued(), targetSeconds_.load(std::memory_order_relaxed));
        if (deviceRateHz_ == kRateHz) {
            WriteResampled(block);
        } else {
            // At 48 000 frames/s with offset 0.01 the ratio is 1.536 / 1.01, about 1.521 output
            // frames per input frame.
            WriteConverted(block, nominalRatio_ / (1.0 + offset));
        }
    } else if (deviceRateHz_ == kRateHz) {
        WriteWhole(block);
    } else {
        WriteConverted(block, nominalRatio_);
    }
}

void CWaveOut::WriteWhole(const int16_t* block) {
    // A buffer the resampler left half full is given up: the whole block takes its place.
    current_ = nullptr;
    framesInCurrent_ = 0;
    // This path runs only when the device rate is 31 250, so a slot holds exactly kBlockFrames
    // frames.
    int16_t* slot = ring_.FreeSlot();
    if (slot == nullptr) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    std::memcpy(slot, block, sizeof(int16_t) * 2 * kBlockFrames);
    ring_.Publish();
}

int16_t* CWaveOut::CurrentBuffer() {
    // A new buffer starts empty. A null result, when the ring is full, is retried on the next
    // call.
    if (current_ == nullptr) {
        current_ = ring_.FreeSlot();
        framesInCurrent_ = 0;
    }
    return current_;
}

void CWaveOut::WriteResampled(const int16_t* in) {
    if (!open_) return;
    const int slotFrames = ring_.GetSlotFrames();
    // Input frames advanced per output frame. With offset 0.01 the step is 1.01, so a 512-frame
    // block yields about 507 output frames.
    const double step = 1.0 + loop_.GetRateOffset();
    double p = position_;
    int lp = previousLeft_, rp = previousRight_;
    int index = 0;  // the current input frame
    // The previous block can end with p still at or above 1. Input frame 0 then becomes the
    // previous sample and interpolation starts between frames 0 and 1.
    if (p >= 1.0) {
        lp = in[0];
        rp = in[1];
        index = 1;
        p -= 1.0;
    }
    int lc = in[2 * index], rc = in[2 * index + 1];
    int16_t* out = CurrentBuffer();
    for (;;) {
        if (out == nullptr) {
            dropped_.fetch_add(1, std::memory_order_relaxed);
            break;
        }
        // Truncation toward zero, as the 16-bit store of the product has always done.
        int16_t* o = out + 2 * framesInCurrent_;
        // p weights the current frame and 1 - p the previous one; for example p = 0.25 gives 0.75
        // x previous + 0.25 x current.
        o[0] = static_cast<int16_t>(p * lc + (1.0 - p) * lp);
        o[1] = static_cast<int16_t>((1.0 - p) * rp + p * rc);
        if (++framesInCurrent_ == slotFrames) {
            ring_.Publish();
            current_ = nullptr;
            out = CurrentBuffer();
        }
        p += step;
        bool finished = false;
        while (p >= 1.0) {
            lp = lc;
            rp = rc;
            p -= 1.0;
            // At the block's last frame the leftover p is kept in position_ for the next block
            // rather than reading past the input.
            if (index == kBlockFrames - 1) {
                finished = true;
                break;
            }
            ++index;
            lc = in[2 * index];
            rc = in[2 * index + 1];
        }
        if (finished) break;
    }
    position_ = p;
    previousLeft_ = static_cast<int16_t>(lp);
    previousRight_ = static_cast<int16_t>(rp);
}

void CWaveOut::WriteConverted(const int16_t* block, double ratio) {
    // The converter may produce no frames for a block; nothing is appended then.
    const int produced = converter_.Process(block, kBlockFrames, ratio);
    if (produced > 0) Append(converter_.Output(), produced);
}

void CWaveOut::Append(const int16_t* frames, int count) {
    const int slotFrames = ring_.GetSlotFrames();
    while (count > 0) {
        int16_t* out = CurrentBuffer();
        if (out == nullptr) {
            dropped_.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        // For example, with 786-frame slots, 700 frames already filled and 780 produced, 86
        // complete this buffer and 694 go into the next.
        const int n = std::min(count, slotFrames - framesInCurrent_);
        std::memcpy(out + 2 * framesInCurrent_, frames, sizeof(int16_t) * 2 * n);
        framesInCurrent_ += n;
        frames += 2 * n;
        count -= n;
        if (framesInCurrent_ == slotFrames) {
            ring_.Publish();
            current_ = nullptr;
        }
    }
}

void CWaveOut::Pull(int16_t* out, int frames) {
    const CAudioRing::ReadResult read = ring_.Read(out, frames);
    if (read.frames < frames) {
        // The queue ran dry: silence until the producer catches up.
        std::memset(out + 2 * read.frames, 0, sizeof(int16_t) * 2 * (frames - read.frames));
    }
    // read.slots counts the buffers finished by this read, and the listener is told once for each.
    if (read.slots == 0 || listenerEnabled_.load(std::memory_order_relaxed) == 0) return;
    CWaveOutListener* listener = listener_.load(std::memory_order_acquire);
    if (listener == nullptr) return;
    const double seconds = targetSeconds_.load(std::memory_order_relaxed);
    for (int i = 0; i < read.slots; ++i) listener->SetPlaybackPreBuffer(seconds);
}
