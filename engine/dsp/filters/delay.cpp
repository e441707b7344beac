#include "engine/dsp/filters/delay.h"

#include <algorithm>
#include <cmath>

#include "primitives/aligned_memory.h"
#include "primitives/copy.h"
#include "primitives/fill.h"

CDspDelay::CDspDelay() : CDsp(kDspType64fc, 0, 512) {}

CDspDelay::~CDspDelay() { vspDealloc(ring_); }

namespace {

// The allocator counts bytes in 32 bits.
constexpr int64_t kMaxRingSamples = INT32_MAX / static_cast<int64_t>(sizeof(Vsp64fc));

}  // namespace

void CDspDelay::SetDelay(int32_t seconds) {
    if (seconds < 0 || seconds > kMaxDelaySeconds) return;
    SetDelayMs(seconds * 1000);
}

void CDspDelay::SetDelayMs(int32_t ms) {
    if (ms < 0 || ms > kMaxDelaySeconds * 1000) return;
    CDspLockGuard guard(GetLock());
    const int32_t previous = delayMs_;
    delayMs_ = ms;
    if (!Reallocate()) delayMs_ = previous;
}

void CDspDelay::OnSampleRateChanged() {
    {
        CDspLockGuard guard(GetLock());
        Reallocate();
    }
    CDsp::OnSampleRateChanged();
}

// The ring holds at least the delay plus one block, in whole blocks. Each piece is read
// before it is written, so the oldest samples the piece needs are still in the ring. The
// block is the input buffer's capacity, the longest piece any block length gives: the
// length can grow again after the ring was sized for a shorter one.
bool CDspDelay::Reallocate() {
    // The rate may come from a file or a remote client. A NaN would reach the conversion
    // below as INT64_MIN and a huge rate as a ring past the allocator's range: such a rate
    // or delay leaves the line as it was. Rate 0 (not yet known) means no delay.
    const double rateHz = GetSampleRate() * 1000.0;
    if (!(rateHz >= 0.0) || !std::isfinite(rateHz)) return false;
    const int64_t block = std::max(InputBuffer().GetCapacity(), 1);
    const double delayExact = std::floor(rateHz * delayMs_ / 1000.0);
    if (delayExact > static_cast<double>(kMaxRingSamples - 2 * block)) return false;
    const int64_t delay = static_cast<int64_t>(delayExact);
    const int64_t length = ((delay + block - 1) / block + 1) * block;
    if (length != ringLength_ || ring_ == nullptr) {
        vspDealloc(ring_);
        // Null when memory ran out: the block then passes its input undelayed.
        ring_ = vspAlloc_64fc(static_cast<int32_t>(length));
        ringLength_ = ring_ != nullptr ? length : 0;
    }
    if (ring_ != nullptr) vspSet_64fc({0.0, 0.0}, ring_, static_cast<int32_t>(ringLength_));
    delaySamples_ = ring_ != nullptr ? delay : 0;
    writePos_ = 0;
    return true;
}

void CDspDelay::ReadRing(int64_t at, Vsp64fc* to, int count) const {
    const int first = static_cast<int>(std::min<int64_t>(count, ringLength_ - at));
    vspCopy_64fc(ring_ + at, to, first);
    if (first < count) vspCopy_64fc(ring_, to + first, count - first);
}

void CDspDelay::WriteRing(int64_t at, const Vsp64fc* from, int count) {
    const int first = static_cast<int>(std::min<int64_t>(count, ringLength_ - at));
    vspCopy_64fc(from, ring_ + at, first);
    if (first < count) vspCopy_64fc(from + first, ring_, count - first);
}

// Output sample k is input sample k - D of the stream. For k < D it was written into the ring
// by an earlier piece; when the piece is longer than the delay, the rest comes straight from
// this piece's input.
void CDspDelay::ProcessBlock(void* output, void* input, int count) {
    const Vsp64fc* x = static_cast<const Vsp64fc*>(input);
    Vsp64fc* y = static_cast<Vsp64fc*>(output);
    if (delaySamples_ == 0) {
        vspCopy_64fc(x, y, count);
        return;
    }
    const int fromRing = static_cast<int>(std::min<int64_t>(count, delaySamples_));
    ReadRing((writePos_ + ringLength_ - delaySamples_) % ringLength_, y, fromRing);
    if (fromRing < count) vspCopy_64fc(x, y + fromRing, count - fromRing);
    WriteRing(writePos_, x, count);
    writePos_ = (writePos_ + count) % ringLength_;
}
