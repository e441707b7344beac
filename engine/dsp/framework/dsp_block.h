// The push-model block framework. A block owns a typed input buffer; the block upstream
// writes into it, and as soon as it holds a full block the block transforms it into the
// buffer of the block downstream, which runs in turn when its own buffer is full. A chain
// therefore runs synchronously on the thread that pushes samples in at its head, and no
// block holds more than one block of input plus its history.
//
// A chain is built from the head downwards with Connect; the head owns the chain's lock and
// every block below it shares that lock. The thread that pushes a block holds the lock for
// the whole run through the chain; other threads take it around their changes. Process,
// Consume and the buffer operations take no lock and allocate nothing.
#pragma once

#include <atomic>
#include <memory>

#include "engine/dsp/framework/critical_section.h"
#include "engine/dsp/framework/dsp_data_buffer.h"

class CDspCopy;

class CDspObject {
public:
    CDspObject() = default;
    virtual ~CDspObject() = default;
    CDspObject(const CDspObject&) = delete;
    CDspObject& operator=(const CDspObject&) = delete;
};

// The sink side of a block: input buffer, input sample rate, the chain's lock.
class CDspConsumer : public CDspObject {
public:
    CDspConsumer(int type, int historyLength, int blockLength);

    // Stores the input rate (kHz, that is kS/s), then calls OnSampleRateChanged.
    virtual void SetSampleRate(double rateKHz);
    // The buffer an upstream producer writes into (a switch hands out its selected output's).
    virtual CDspDataBuffer* GetInputBuffer();
    virtual int GetInputType() const;
    virtual void OnSampleRateChanged() = 0;
    // Called when the input buffer holds a full block; by default the block is discarded
    // and the history kept.
    virtual void Consume();
    // True only for the fan-out copy that a producer inserts for its second consumer.
    virtual bool IsFanOut() const;
    virtual const char* GetName() const = 0;

    // Gives this consumer the chain's lock (null: none), and every block fed from it as
    // well, so that a subtree re-attached to another chain changes locks as a whole.
    virtual void SetLock(CCriticalSection* lock);
    CCriticalSection* GetConsumerLock() const { return lock_.load(std::memory_order_acquire); }

    double GetSampleRate() const { return sampleRateKHz_; }

    // A producer pushes into a consumer only while this is exactly 1 (the value it is
    // constructed with).
    int GetEnabled() const { return enabled_; }
    void SetEnabled(int enabled) { enabled_ = enabled; }

protected:
    // The consumer's own buffer (GetInputBuffer may hand out another one).
    CDspDataBuffer& InputBuffer() { return inputBuffer_; }
    const CDspDataBuffer& InputBuffer() const { return inputBuffer_; }

private:
    double sampleRateKHz_ = 0.0;
    CDspDataBuffer inputBuffer_;
    // Written when the chain is connected or re-attached, read by other threads (setters on
    // the user-interface thread, output threads) to take the lock.
    std::atomic<CCriticalSection*> lock_{nullptr};
    int enabled_ = 1;
};

// The source side of a block: one downstream consumer.
class CDspProducer : public CDspObject {
public:
    CDspProducer();
    ~CDspProducer() override;  // deletes the fan-out copy it inserted, never its consumers

    virtual CCriticalSection* GetLock() const = 0;
    // Feeds `consumer` as well. The first consumer is fed directly; the second makes this producer
    // insert a fan-out copy that feeds both, and later ones join that copy. The copy serves
    // its consumers newest first. Each consumer, and everything below it, receives the lock
    // that this producer holds now.
    virtual void Connect(CDspConsumer* consumer);
    // Stops feeding the downstream consumer, which (with everything below it) drops the lock.
    virtual void Disconnect();
    virtual int GetOutputType() const = 0;
    virtual double GetOutputSampleRate() const = 0;
    virtual int GetOutputBlockLength() const = 0;

    CDspConsumer* GetDownstream() const { return downstream_; }

protected:
    CDspConsumer* downstream_ = nullptr;

private:
    std::unique_ptr<CDspCopy> fanOut_;
};

// A processing block: producer and consumer at once. Derived blocks give ProcessBlock;
// blocks that change the rate also replace GetOutputSampleRate, Process and SetBlockLength.
class CDsp : public CDspProducer, public CDspConsumer {
public:
    CDsp(int type, int historyLength, int blockLength);

    CCriticalSection* GetLock() const override { return GetConsumerLock(); }
    double GetOutputSampleRate() const override { return GetSampleRate(); }
    int GetOutputBlockLength() const override { return InputBuffer().GetBlockLength(); }

    // Resets the input buffer (history zeroed) and announces the output rate downstream.
    void OnSampleRateChanged() override;
    // Runs Process and keeps the last history-length inputs as the next history when there
    // is an enabled downstream consumer; otherwise discards the block and zeroes the history.
    void Consume() override;
    void SetLock(CCriticalSection* lock) override;

    // Transforms the full input block into the downstream buffer in pieces that exactly fill
    // it, running the downstream consumer whenever its buffer is full.
    virtual void Process();
    // Produces count output elements from count inputs; `input` points at the oldest of the
    // history + count input elements the transform may read (and may rewrite in place).
    virtual void ProcessBlock(void* output, void* input, int count) = 0;
    // The input block length, and the fan-out copy's with it. 0, or -1 with nothing changed
    // when n is below 1 or above the input buffer's capacity.
    virtual int SetBlockLength(int n);
};
