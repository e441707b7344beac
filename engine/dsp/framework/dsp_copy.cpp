/*
 * The fan-out copy keeps a newest-first list of consumers. On each full block it points
 * downstream_ at each enabled consumer in turn and reuses the inherited Process to copy the block
 * into that consumer's buffer. Sample rates and locks are passed on to every listed consumer.
 */
#include "engine/dsp/framework/dsp_copy.h"

CDspConsumerList::~CDspConsumerList() {
    while (head_ != nullptr) {
        CDspConsumerNode* next = head_->next;
        delete head_;
        head_ = next;
    }
}

void CDspConsumerList::Add(CDspConsumer* consumer) {
    head_ = new CDspConsumerNode{consumer, head_};
}

CDspCopy::CDspCopy(int type, int blockLength) : CDsp(type, 0, blockLength) {}

void CDspCopy::Connect(CDspConsumer* consumer) {
    // A consumer joining later still gets the lock the copy received when the producer inserted
    // it.
    consumer->SetLock(GetConsumerLock());
    consumers_.Add(consumer);
}

void CDspCopy::OnSampleRateChanged() {
    for (const CDspConsumerNode* n = consumers_.GetFirst(); n != nullptr; n = n->next) {
        n->consumer->SetSampleRate(GetOutputSampleRate());
    }
}

void CDspCopy::Consume() {
    // Process rewinds the input each time, so every consumer receives the same block.
    for (const CDspConsumerNode* n = consumers_.GetFirst(); n != nullptr; n = n->next) {
        downstream_ = n->consumer;
        // Disabled consumers are skipped but stay in the list.
        if (n->consumer->GetEnabled() == 1) Process();
    }
    // The copy has no history, so this only moves the positions back to the start.
    InputBuffer().Compact();
}

void CDspCopy::ProcessBlock(void* output, void* input, int count) {
    DspCopyElements(input, output, count, InputBuffer().GetElementSize());
}

void CDspCopy::SetLock(CCriticalSection* lock) {
    CDspConsumer::SetLock(lock);
    for (const CDspConsumerNode* n = consumers_.GetFirst(); n != nullptr; n = n->next) {
        n->consumer->SetLock(lock);
    }
}
