/*
 * Connect wires consumers below a producer, adding a fan-out copy when a second one joins, and
 * SetLock carries the chain's lock down every branch. When its input buffer is full, a block's
 * Consume runs Process, which walks the block in pieces sized to the room left in the downstream
 * buffer. Each time that buffer fills, the downstream consumer runs at once, so the whole chain
 * runs on the pushing thread.
 */
#include "engine/dsp/framework/dsp_block.h"

#include "engine/dsp/framework/dsp_copy.h"

CDspConsumer::CDspConsumer(int type, int historyLength, int blockLength)
    : inputBuffer_(type, blockLength, historyLength) {}

void CDspConsumer::SetSampleRate(double rateKHz) {
    sampleRateKHz_ = rateKHz;
    OnSampleRateChanged();
}

CDspDataBuffer* CDspConsumer::GetInputBuffer() { return &inputBuffer_; }

int CDspConsumer::GetInputType() const { return inputBuffer_.GetType(); }

void CDspConsumer::Consume() { inputBuffer_.Compact(); }

bool CDspConsumer::IsFanOut() const { return false; }

void CDspConsumer::SetLock(CCriticalSection* lock) { lock_.store(lock, std::memory_order_release); }

CDspProducer::CDspProducer() = default;
CDspProducer::~CDspProducer() = default;

void CDspProducer::Connect(CDspConsumer* consumer) {
    CCriticalSection* lock = GetLock();
    // The first consumer is fed directly and takes the lock this producer holds at this moment.
    if (downstream_ == nullptr) {
        consumer->SetLock(lock);
        downstream_ = consumer;
    } else if (downstream_->IsFanOut()) {
        static_cast<CDspCopy*>(downstream_)->Connect(consumer);
    } else {
        // The copy takes this producer's output type and block length. The old consumer joins it
        // first, so the new one, added at the list head, is served first.
        auto copy = std::make_unique<CDspCopy>(GetOutputType(), GetOutputBlockLength());
        copy->SetLock(lock);
        copy->Connect(downstream_);
        copy->Connect(consumer);
        downstream_ = copy.get();
        fanOut_ = std::move(copy);
    }
}

void CDspProducer::Disconnect() {
    if (downstream_ == nullptr) return;
    downstream_->SetLock(nullptr);
    downstream_ = nullptr;
}

CDsp::CDsp(int type, int historyLength, int blockLength)
    : CDspConsumer(type, historyLength, blockLength) {}

void CDsp::OnSampleRateChanged() {
    InputBuffer().Reset();
    if (downstream_ != nullptr) downstream_->SetSampleRate(GetOutputSampleRate());
}

void CDsp::Consume() {
    // Reset zeroes the history, so a block whose consumer is later re-enabled starts from silence
    // rather than from stale input.
    if (downstream_ != nullptr && downstream_->GetEnabled() == 1) {
        Process();
        InputBuffer().Compact();
    } else {
        InputBuffer().Reset();
    }
}

void CDsp::SetLock(CCriticalSection* lock) {
    CDspConsumer::SetLock(lock);
    if (downstream_ != nullptr) downstream_->SetLock(lock);
}

void CDsp::Process() {
    CDspDataBuffer& in = InputBuffer();
    // Example: input block 512, downstream block 10, downstream empty. This gives 51 pieces of 10,
    // each filling and running the downstream block. The last 2 samples stay in the downstream
    // buffer, and the next block's first piece is 8.
    int n = in.Rewind();
    CDspDataBuffer* out = downstream_ != nullptr ? downstream_->GetInputBuffer() : nullptr;
    while (n > 0) {
        const int k = out != nullptr ? out->GetFreeCount(n) : 0;
        if (k <= 0) {
            // No consumer, a consumer without a buffer (a switch at an empty position), or
            // one with no room (no storage yet, or a full block its consumer did not take):
            // the rest of the block is dropped rather than written past the buffer's end.
            in.AdvanceRead(n);
            return;
        }
        void* i = in.AdvanceRead(k);
        void* o = out->AdvanceWrite(k);
        ProcessBlock(o, i, k);
        // The downstream Consume empties its buffer, so the next GetFreeCount sees a whole block
        // of room.
        if (out->IsFull()) downstream_->Consume();
        n -= k;
    }
}

int CDsp::SetBlockLength(int n) {
    const int result = InputBuffer().SetBlockLength(n);
    // Only an inserted fan-out copy follows the new length; a directly fed consumer keeps its own
    // block length.
    if (result == 0 && downstream_ != nullptr && downstream_->IsFanOut()) {
        static_cast<CDspCopy*>(downstream_)->SetBlockLength(n);
    }
    return result;
}
