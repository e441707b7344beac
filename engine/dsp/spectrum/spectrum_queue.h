// The spectrum queue: the consumer at the end of a chain branch that feeds a spectrum
// display without holding up the chain.
//
// The pushing thread only copies each block into a ring and signals the worker. The worker,
// at a low priority, assembles the blocks into frames of N x M samples whose starts lie
// `hop` blocks apart (overlapping when hop < blocks per frame, with blocks skipped between
// frames when hop is larger), runs the embedded CFFT on each frame, averages the dB spectra
// by the increment and hands the result to the display's callback. A busy machine therefore
// loses spectrum frames, never audio: when the ring is full the newest blocks are dropped,
// and a frame is only ever made of blocks that followed each other in the stream (one that
// was being gathered across a drop is given up) at one rate: the first block after a rate
// announcement (a zoom step, a source or sample-rate change) starts a new frame, with the
// smoothing and the averaging started afresh, however many blocks before it still wait.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/dsp/framework/critical_section.h"
#include "engine/dsp/framework/dsp_block.h"
#include "engine/dsp/framework/dsp_data_buffer.h"
#include "engine/dsp/spectrum/spectrum_estimator.h"
#include "platform/auto_reset_event.h"
#include "primitives/vsp_types.h"

// Receives one spectrum: n levels in dB, lowest frequency first and zero frequency at index
// n/2, valid only during the call and only until the callback resizes the queue; the queue's input rate in kHz; the user value given with
// the callback. Called on the queue's worker thread with the queue's lock held.
using SpectrumCallback = void (*)(const double* spectrumDb, int32_t n, double rateKHz, void* user);

class CDspFFTQueue : public CDspConsumer {
public:
    CDspFFTQueue();
    // Stops the worker first.
    ~CDspFFTQueue() override;

    // True for the numbers of blocks the estimator sums per transform: 1, 2 or 4.
    static bool IsValidFrameBlocks(int frameBlocks);

    // Input blocks of `blockLength` samples into a ring of `ringBlocks` blocks, and the
    // worker started. False, with nothing started, for a length or count below 1, a ring
    // above 2 GiB, memory that ran out or a worker that already runs. It replaces the input
    // buffer and the ring, which the pushing thread uses without the queue's lock: no block
    // may reach the queue meanwhile (call it before the chain starts, or under its lock).
    bool Start(int blockLength, int ringBlocks);
    // The server's form: its chains feed both of its queues blocks of kServerBlockLength.
    static constexpr int kServerBlockLength = 128;
    bool Start(int ringBlocks) { return Start(kServerBlockLength, ringBlocks); }
    // Asks the worker to end once the frame in progress is done, without waiting for it; the
    // blocks still in the ring are left. From any thread, the callback's included.
    void RequestStop();
    // Ends the worker as RequestStop does and waits for it: for one frame at most, however
    // many blocks the worker has fallen behind by. The caller must not hold the queue's lock.
    void Stop();

    // The queue's lock (recursive): held by the worker while it takes blocks out of the ring
    // and around each frame it computes (and so around the callback); the user interface
    // holds it around resizing. The worker lets go of it after every frame, and a thread that
    // waits in Lock gets it before the worker's next frame, however fast blocks arrive.
    void Lock();
    void Unlock() { lock_.unlock(); }

    // Drops every block that waits for the worker, in the ring and in the frame being
    // gathered (the blocks an overlap keeps as well), so that the next frame is made only of
    // blocks that arrive after the call; the averaging goes on. Takes the queue's lock; the
    // display callback may call it too.
    void Flush();

    // Frames of `frameBlocks` blocks of `fftSize` points. Drops what is queued and restarts
    // the frame, the averaging and the estimator's smoothing (at the same size too); the
    // display callback may call it too (the new size takes over from the next block).
    // Returns the number of input blocks per frame, or 0 when no frame can be computed: a
    // size or block count outside what IsValidSize and IsValidFrameBlocks accept (nothing is
    // changed then), memory that ran out, no Start yet, or a frame shorter than one input
    // block.
    int SetFFTSize(int fftSize, int frameBlocks);
    // Smoothing strength of the estimator, 0 (off) .. below 1.
    void SetAveraging(double s) { fft_.SetSmoothing(s); }
    // Frames start about `seconds` apart: a whole number of input blocks, at least one. The
    // seconds are kept and counted in blocks at the input rate once it exceeds 1 Hz: at once
    // when it does, else from the first block of a rate announcement that brings one (the
    // chain announces its rate when the stream starts, after the settings are applied). A
    // later announcement (a zoom change) or Start counts them again, so the frames stay about
    // `seconds` apart whatever the rate. False, with nothing changed, for seconds that are
    // negative or not a finite number.
    bool SetInterval(double seconds);
    // Frames start `hop` input blocks apart (at least 1), whatever the rate; replaces an
    // interval set before.
    void SetFramesPerOutput(int hop);
    // Each frame adds `increment` (at least 0.001; NaN counts as 0.001, infinity as 1) to a
    // sum; whenever it reaches 1 the mean of the frames since the last delivery is
    // delivered. 1/k delivers every k-th frame.
    void SetIncrement(double increment);
    void SetCallback(SpectrumCallback callback, void* user);

    double GetNoiseFloor() const { return fft_.GetNoiseFloor(); }
    // Seconds between frame starts as counted in blocks by SetInterval (1.0 until then), or
    // the seconds last asked for while no rate above 1 Hz counts them; after a rate
    // announcement, from the worker's first block at the new rate on (or the next
    // SetInterval).
    double GetInterval() const { return interval_.load(std::memory_order_relaxed); }
    double GetIncrement() const { return increment_.load(std::memory_order_relaxed); }
    // The rate last announced (the callback is given the rate of the blocks its frame holds).
    double GetRateKHz() const { return rateKHz_.load(std::memory_order_relaxed); }
    // Input blocks dropped because the ring was full.
    uint64_t GetDroppedBlocks() const { return dropped_.load(std::memory_order_relaxed); }
    // Frames transformed since Start.
    int32_t GetFramesComputed();

    void OnSampleRateChanged() override;
    void Consume() override;
    const char* GetName() const override { return "CDspFFTQueue"; }

private:
    void WorkerLoop();
    void LockAfterWaiters();
    bool ProcessRing(uint64_t end);
    void ComputeFrame();
    void ClearAverage();
    void FreeRing();
    // Both under the queue's lock.
    void ApplyHop(int32_t hop);
    void ApplyInterval(double rateKHz);
    // The worker, at the first block of a new rate announcement.
    void RestartAtNewRate(int64_t slot);

    std::atomic<double> interval_{1.0};
    std::atomic<double> increment_{1.0};
    double incrementSum_ = 0.0;  // in [0, 1) between frames
    int32_t frameBlocks_ = 0;
    int32_t fftSize_ = 0;
    CCriticalSection lock_;
    // Held by a thread from the moment Lock finds lock_ taken until it holds lock_; the worker
    // passes through it before taking lock_ again, so that thread goes first.
    std::mutex turn_;

    // FFT input: blocksPerFrame_ x blockLength_ samples; frameWrite_ counts samples.
    CDspDataBuffer frame_;
    int32_t frameWrite_ = 0;
    // Counts the SetFFTSize calls that got as far as a new frame, and the Flush calls, so
    // that the worker notices one made by the callback in the middle of its run.
    uint64_t resizes_ = 0;

    // The ring holds ringBlocks_ blocks. The positions count blocks since Start and never
    // wrap (2^64 blocks); a block's slot is its position modulo ringBlocks_. Only the pushing
    // thread advances ringWrite_; only the worker, and the resizers under the lock, advance
    // ringRead_. The release store of each position publishes the block copied before it.
    Vsp64fc* ring_ = nullptr;
    // Per slot, written by the pushing thread with the block and read by the worker after the
    // block's position is published: whether blocks were dropped just before it, and the rate
    // announcement it follows (its count since construction and its rate).
    struct SlotTag {
        uint32_t announcement = 0;
        bool gapBefore = false;
        double rateKHz = 0.0;
    };
    std::unique_ptr<SlotTag[]> slotTags_;
    // The pushing thread's (announcements come down the chain under its lock, as blocks do): a
    // block was dropped since the last kept one; the announcements so far and the last rate.
    bool gapPending_ = false;
    uint32_t announcements_ = 0;
    double announcedRateKHz_ = 0.0;
    int32_t ringBlocks_ = 0;
    std::atomic<uint64_t> ringWrite_{0};
    std::atomic<uint64_t> ringRead_{0};
    std::atomic<uint64_t> dropped_{0};
    int32_t blockLength_ = 0;

    platform::AutoResetEvent event_;
    std::atomic<bool> stopRequested_{false};
    std::thread worker_;

    int32_t framesComputed_ = 0;
    // Blocks already in the frame; negative: blocks still to skip before the next one.
    int32_t gathered_ = 0;
    int32_t blocksPerFrame_ = 0;
    int32_t hop_ = 40;
    CFFT fft_;
    SpectrumCallback callback_ = nullptr;
    void* callbackUser_ = nullptr;

    double* accumulator_ = nullptr;  // sum of the dB spectra since the last delivery, N values
    int32_t accumulatorSize_ = 0;
    int32_t accumulated_ = 0;
    std::atomic<double> rateKHz_{0.0};
    // The worker's (under the lock): the announcement and the rate of the blocks it frames.
    uint32_t frameAnnouncement_ = 0;
    double frameRateKHz_ = 0.0;
    // The seconds last given to SetInterval, while no SetFramesPerOutput came after them
    // (under the lock).
    double requestedInterval_ = 0.0;
    bool hopFromInterval_ = false;
};
