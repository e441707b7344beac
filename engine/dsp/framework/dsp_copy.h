// Fan-out: the block a producer inserts when it feeds more than one consumer.
#pragma once

#include "engine/dsp/framework/dsp_block.h"

struct CDspConsumerNode {
    CDspConsumer* consumer;
    CDspConsumerNode* next;
};

// Singly linked, newest first. Deletes its nodes, never the consumers.
class CDspConsumerList {
public:
    CDspConsumerList() = default;
    ~CDspConsumerList();
    CDspConsumerList(const CDspConsumerList&) = delete;
    CDspConsumerList& operator=(const CDspConsumerList&) = delete;

    void Add(CDspConsumer* consumer);  // at the head
    const CDspConsumerNode* GetFirst() const { return head_; }

private:
    CDspConsumerNode* head_ = nullptr;
};

// Hands every block it receives to each listed consumer in turn (the most recently connected
// first), each re-blocked to that consumer's own block length. No history.
class CDspCopy : public CDsp {
public:
    CDspCopy(int type, int blockLength);

    void Connect(CDspConsumer* consumer) override;  // joins the list with the copy's lock
    void OnSampleRateChanged() override;            // to every consumer; own buffer kept
    void Consume() override;
    bool IsFanOut() const override { return true; }
    int GetOutputType() const override { return InputBuffer().GetType(); }
    void ProcessBlock(void* output, void* input, int count) override;
    const char* GetName() const override { return "CDspCopy"; }
    void SetLock(CCriticalSection* lock) override;

    const CDspConsumerList& GetConsumers() const { return consumers_; }

private:
    CDspConsumerList consumers_;
};
