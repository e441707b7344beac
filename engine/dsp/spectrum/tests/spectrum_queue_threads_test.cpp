#include "engine/dsp/spectrum/spectrum_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/dsp/spectrum/spectrum_estimator.h"
#include "engine/dsp/framework/tests/dsp_test_blocks.h"
#include "platform/thread_priority.h"
#include "testsupport/random_vectors.h"

namespace {

constexpr int kBlock = 128;       // samples per input block, as the local main spectrum
constexpr int kRingBlocks = 400;  // ring of the local main spectrum
constexpr int kFftSize = 2048;    // 16 input blocks per frame
constexpr int kBlocksPerFrame = kFftSize / kBlock;
constexpr double kQueueRateKHz = 2000.0;

// Collects what the worker delivers and lets the test wait for it.
class QueueDisplay {
public:
    static void Callback(const double* db, int32_t n, double rateKHz, void* user) {
        auto* self = static_cast<QueueDisplay*>(user);
        std::lock_guard<std::mutex> hold(self->mutex_);
        self->spectra_.emplace_back(db, db + n);
        self->rateKHz_ = rateKHz;
        self->workerNice_ = platform::CurrentThreadNice();
        self->arrived_.notify_all();
    }

    // True once `count` spectra have arrived; the time limit only matters when they never do.
    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> hold(mutex_);
        return arrived_.wait_for(hold, std::chrono::seconds(30),
                                 [&] { return spectra_.size() >= count; });
    }

    std::vector<std::vector<double>> Spectra() {
        std::lock_guard<std::mutex> hold(mutex_);
        return spectra_;
    }
    double RateKHz() {
        std::lock_guard<std::mutex> hold(mutex_);
        return rateKHz_;
    }
    int WorkerNice() {
        std::lock_guard<std::mutex> hold(mutex_);
        return workerNice_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::vector<double>> spectra_;
    double rateKHz_ = 0.0;
    int workerNice_ = 0;
};

// Input block i is noise of its own seed, so any frame put together from other blocks
// gives another spectrum.
std::vector<Vsp64fc> Block(int i) { return testsupport::randomComplex(kBlock, 1000 + i); }

// The spectrum of the frame made of blocks first .. first + blocksPerFrame - 1, as a lone
// estimator without smoothing computes it.
std::vector<double> FrameSpectrum(int first, int fftSize = kFftSize) {
    std::vector<Vsp64fc> frame;
    for (int b = first; b < first + fftSize / kBlock; ++b) {
        const auto block = Block(b);
        frame.insert(frame.end(), block.begin(), block.end());
    }
    CFFT fft;
    EXPECT_EQ(fft.Init(fftSize, frame.data(), 1), 1);
    fft.Transform();
    const double* db = fft.GetPowerDb();
    return {db, db + fftSize};
}

// A chain head feeding the queue, as the local main spectrum is fed.
class SpectrumQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        head_.Connect(&queue_);
        ASSERT_TRUE(queue_.Start(kBlock, kRingBlocks));
        queue_.SetCallback(&QueueDisplay::Callback, &display_);
        head_.SetSampleRate(kQueueRateKHz);
        ASSERT_EQ(queue_.SetFFTSize(kFftSize, 1), kBlocksPerFrame);
    }

    void Push(int first, int count) {
        for (int b = first; b < first + count; ++b) head_.Push(Block(b));
    }

    // The display outlives the queue, whose worker may still be calling it until the
    // queue's destructor has stopped it.
    QueueDisplay display_;
    dsptest::Head head_{kBlock};
    CDspFFTQueue queue_;
};

TEST_F(SpectrumQueueTest, AssemblesFramesHopBlocksApart) {
    struct Case {
        int hop;
        bool byInterval;  // set through SetInterval(hop x block duration)
        int pushed;
        std::vector<int> frameStarts;
    };
    const Case kCases[] = {
        // After each frame of 16 blocks the next 24 are skipped.
        {40, false, 96, {0, 40, 80}},
        // Successive frames share 12 blocks.
        {4, false, 28, {0, 4, 8, 12}},
        {4, true, 28, {0, 4, 8, 12}},
        {16, false, 48, {0, 16, 32}},
        {1, false, 18, {0, 1, 2}},
    };
    int base = 0;
    size_t delivered = 0;
    for (const Case& c : kCases) {
        ASSERT_EQ(queue_.SetFFTSize(kFftSize, 1), kBlocksPerFrame);  // a fresh frame
        if (c.byInterval) {
            queue_.SetInterval(c.hop * kBlock / (kQueueRateKHz * 1000.0));
        } else {
            queue_.SetFramesPerOutput(c.hop);
        }
        Push(base, c.pushed);
        // The last block pushed completes the last frame, so every block has been taken
        // when it arrives.
        delivered += c.frameStarts.size();
        ASSERT_TRUE(display_.WaitFor(delivered)) << "hop " << c.hop;
        const auto spectra = display_.Spectra();
        ASSERT_EQ(spectra.size(), delivered) << "hop " << c.hop;
        for (size_t f = 0; f < c.frameStarts.size(); ++f) {
            const size_t index = delivered - c.frameStarts.size() + f;
            EXPECT_EQ(spectra[index], FrameSpectrum(base + c.frameStarts[f]))
                << "hop " << c.hop << " frame " << f;
        }
        base += c.pushed;
    }
    EXPECT_EQ(display_.RateKHz(), kQueueRateKHz);
    EXPECT_EQ(display_.WorkerNice(), platform::kLowThreadNice);
}

// An increment of 1/4 delivers the mean of four frames' dB spectra every fourth frame.
TEST_F(SpectrumQueueTest, DeliversTheMeanOfFramesByTheIncrement) {
    queue_.SetFramesPerOutput(kBlocksPerFrame);
    queue_.SetIncrement(0.25);
    Push(0, 8 * kBlocksPerFrame);
    ASSERT_TRUE(display_.WaitFor(2));
    const auto spectra = display_.Spectra();
    EXPECT_EQ(queue_.GetFramesComputed(), 8);
    ASSERT_EQ(spectra.size(), 2u);
    for (int d = 0; d < 2; ++d) {
        std::vector<double> mean(kFftSize, 0.0);
        for (int f = 4 * d; f < 4 * d + 4; ++f) {
            const auto s = FrameSpectrum(f * kBlocksPerFrame);
            for (int k = 0; k < kFftSize; ++k) mean[k] += s[k] / 4.0;
        }
        for (int k = 0; k < kFftSize; ++k) ASSERT_NEAR(spectra[d][k], mean[k], 1e-9) << d;
    }

    queue_.SetIncrement(0.0);
    EXPECT_EQ(queue_.GetIncrement(), 0.001);

    // An increment that is no number must not stop the deliveries for good.
    queue_.SetIncrement(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(queue_.GetIncrement(), 0.001);
    queue_.SetIncrement(std::numeric_limits<double>::infinity());
    EXPECT_EQ(queue_.GetIncrement(), 1.0);
    Push(8 * kBlocksPerFrame, 2 * kBlocksPerFrame);
    ASSERT_TRUE(display_.WaitFor(4));
    EXPECT_EQ(display_.Spectra()[3], FrameSpectrum(9 * kBlocksPerFrame));
}

// The hop is the whole number of blocks nearest to the interval, at least one; the block
// duration is the block length over the input rate in hertz.
TEST_F(SpectrumQueueTest, SetIntervalCountsBlocksAtEveryInputRate) {
    struct Case {
        double rateKHz;
        double seconds;
        double interval;  // seconds between frames, hop x 128 / rate
    };
    const Case kCases[] = {
        // Main spectrum at the receiver's five rates.
        {2000.0, 0.1, 1563 * 64e-6},
        {1000.0, 0.1, 781 * 128e-6},
        {500.0, 0.1, 391 * 256e-6},
        {250.0, 0.1, 195 * 512e-6},
        {125.0, 0.1, 98 * 1.024e-3},
        // Passband spectrum at 62.5 / 2^t kHz; the lowest lies below 1 kHz.
        {62.5, 0.1, 49 * 2.048e-3},
        {31.25, 0.1, 24 * 4.096e-3},
        {15.625, 0.1, 12 * 8.192e-3},
        {7.8125, 0.1, 6 * 16.384e-3},
        {3.90625, 0.1, 3 * 32.768e-3},
        {1.953125, 0.1, 2 * 65.536e-3},
        {0.9765625, 0.1, 1 * 131.072e-3},
        {0.9765625, 1.0, 8 * 131.072e-3},
        // Shorter than half a block still waits one block.
        {2000.0, 0.0, 64e-6},
        {0.002, 100.0, 2 * 64.0},
    };
    for (const Case& c : kCases) {
        head_.SetSampleRate(c.rateKHz);
        queue_.SetInterval(c.seconds);
        EXPECT_NEAR(queue_.GetInterval(), c.interval, 1e-12 * c.interval)
            << c.rateKHz << " kHz, " << c.seconds << " s";
    }

    // At 1 Hz or below (0 before the first announcement) nothing counts the seconds yet: they
    // are kept, and read back, as asked.
    for (double rateKHz : {0.0, 0.001}) {
        head_.SetSampleRate(rateKHz);
        EXPECT_TRUE(queue_.SetInterval(0.5));
        EXPECT_EQ(queue_.GetInterval(), 0.5) << rateKHz;
    }

    // Seconds that are no duration are refused and change nothing.
    head_.SetSampleRate(2000.0);
    ASSERT_TRUE(queue_.SetInterval(0.1));
    for (double seconds : {-1e-3, std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(queue_.SetInterval(seconds)) << seconds;
        EXPECT_EQ(queue_.GetInterval(), 1563 * 64e-6) << seconds;
    }
}

// The chain announces its rate when the stream starts, after the settings (the interval
// among them) have been applied: the seconds asked for before are counted in blocks then.
// With the hop left at its default of 40, frames would start 40 blocks apart.
TEST(SpectrumQueue, AnIntervalAskedBeforeTheRateIsCountedWhenTheRateComes) {
    QueueDisplay display;
    dsptest::Head head(kBlock);
    CDspFFTQueue queue;
    head.Connect(&queue);
    ASSERT_TRUE(queue.Start(kBlock, kRingBlocks));
    queue.SetCallback(&QueueDisplay::Callback, &display);
    ASSERT_EQ(queue.SetFFTSize(kFftSize, 1), kBlocksPerFrame);
    const double seconds = 4 * kBlock / (kQueueRateKHz * 1000.0);  // 4 blocks at the rate below
    EXPECT_TRUE(queue.SetInterval(seconds));
    EXPECT_EQ(queue.GetInterval(), seconds);

    head.SetSampleRate(kQueueRateKHz);
    for (int b = 0; b < 28; ++b) head.Push(Block(b));
    ASSERT_TRUE(display.WaitFor(4));
    const auto spectra = display.Spectra();
    ASSERT_EQ(spectra.size(), 4u);
    for (int f = 0; f < 4; ++f) EXPECT_EQ(spectra[f], FrameSpectrum(4 * f)) << "frame " << f;
    EXPECT_EQ(queue.GetInterval(), 4 * kBlock / (kQueueRateKHz * 1000.0));
    queue.Stop();  // the display is used until then
}

// A zoom change announces a new rate: an interval set before it is counted in blocks again,
// as SetInterval at the new rate counts it, while a hop given in blocks stays as it was.
TEST_F(SpectrumQueueTest, ARateAnnouncementCountsTheIntervalAgain) {
    struct Case {
        double fromKHz;
        double toKHz;
        double seconds;
        bool byBlocks;  // SetFramesPerOutput(1) after the interval
        int hop;        // blocks between the frames pushed at the new rate
    };
    const Case kCases[] = {
        // Zoom 8, 8.2 ms (1 block of 16.4 ms), then zoom 0: 128 blocks of 64 us, not 1.
        {7.8125, 2000.0, 8.2e-3, false, 128},
        // Down: 16 blocks at 2000 kS/s become 4 overlapping ones at 500 kS/s.
        {2000.0, 500.0, 1e-3, false, 4},
        // 3.5 blocks of 256 us round up to 4; the 64 us blocks before gave 14.
        {2000.0, 500.0, 3.5 * 256e-6, false, 4},
        // A hop given in blocks is no interval.
        {7.8125, 2000.0, 8.2e-3, true, 1},
        // At 1 Hz or below the hop counted at the old rate stays.
        {2000.0, 0.001, 1e-3, false, 16},
    };
    int base = 0;
    size_t delivered = 0;
    for (const Case& c : kCases) {
        const std::string name = std::to_string(c.fromKHz) + " to " + std::to_string(c.toKHz);
        head_.SetSampleRate(c.fromKHz);
        ASSERT_EQ(queue_.SetFFTSize(kFftSize, 1), kBlocksPerFrame);  // a fresh frame
        queue_.SetInterval(c.seconds);
        if (c.byBlocks) queue_.SetFramesPerOutput(1);
        head_.SetSampleRate(c.toKHz);
        const int frames = 3;
        Push(base, (frames - 1) * c.hop + kBlocksPerFrame);
        delivered += frames;
        ASSERT_TRUE(display_.WaitFor(delivered)) << name;
        const auto spectra = display_.Spectra();
        ASSERT_EQ(spectra.size(), delivered) << name;
        for (int f = 0; f < frames; ++f) {
            EXPECT_EQ(spectra[delivered - frames + f], FrameSpectrum(base + f * c.hop))
                << name << " frame " << f;
        }
        if (!c.byBlocks && c.toKHz > 0.001) {
            // The interval now applied is the one SetInterval gives at the new rate.
            const double applied = queue_.GetInterval();
            queue_.SetInterval(c.seconds);
            EXPECT_EQ(applied, queue_.GetInterval()) << name;
            EXPECT_EQ(applied, c.hop * kBlock / (c.toKHz * 1000.0)) << name;
        }
        base += 1000;
    }
    EXPECT_EQ(queue_.GetDroppedBlocks(), 0u);
}

// Blocks of `amplitude` at zero frequency.
std::vector<Vsp64fc> Constant(double amplitude) {
    return std::vector<Vsp64fc>(kBlock, Vsp64fc{amplitude, 0.0});
}

// A zoom step, a source switch or a new sample rate announces a rate: no block from before
// the announcement may reach a frame after it, wherever it waits, and the first frame starts
// with the first block after it. The blocks before are a strong carrier at zero frequency
// (amplitude 1), the ones after a weak one (1e-6): a frame of these alone has the weak one's
// power, 20 log10(1e-6) dB, less the 0.8464 that noise shaping leaves of a bin far above the
// floor (the other bins hold only the window's leakage), in the zero-frequency bin. One
// block of the strong carrier among 16 would put it near -7 dB.
TEST_F(SpectrumQueueTest, NoBlockFromBeforeARateChangeReachesAFrameAfterIt) {
    struct Case {
        const char* waiting;
        int hop;
        int pushedBefore;
        bool workerHeld;  // the queue's lock held while pushing, so the blocks stay in the ring
        double newRateKHz;
    };
    const Case kCases[] = {
        {"in the ring", 40, 5, true, 500.0},
        // A frame was delivered; its last 12 blocks open the next one.
        {"kept by the overlap", 4, kBlocksPerFrame, false, 500.0},
        // A frame was delivered; 5 blocks are in the ring or already in the next frame.
        {"after a frame", kBlocksPerFrame, kBlocksPerFrame + 5, false, 2000.0},
        // A frame was delivered and 4 of the 24 blocks to skip after it were skipped: the new
        // rate's first frame does not wait for the other 20.
        {"while skipping", 40, kBlocksPerFrame + 4, false, 500.0},
    };
    const double expectedDb = 20.0 * std::log10(1e-6) + 20.0 * std::log10(0.92);
    size_t delivered = 0;
    for (const Case& c : kCases) {
        head_.SetSampleRate(kQueueRateKHz);
        ASSERT_EQ(queue_.SetFFTSize(kFftSize, 1), kBlocksPerFrame);
        queue_.SetFramesPerOutput(c.hop);
        if (c.workerHeld) queue_.Lock();
        for (int b = 0; b < c.pushedBefore; ++b) head_.Push(Constant(1.0));
        delivered += c.pushedBefore / kBlocksPerFrame;
        ASSERT_TRUE(display_.WaitFor(delivered)) << c.waiting;
        head_.SetSampleRate(c.newRateKHz);
        for (int b = 0; b < kBlocksPerFrame; ++b) head_.Push(Constant(1e-6));
        if (c.workerHeld) queue_.Unlock();

        ASSERT_TRUE(display_.WaitFor(delivered + 1)) << c.waiting;
        const auto spectra = display_.Spectra();
        EXPECT_NEAR(spectra[delivered][kFftSize / 2], expectedDb, 1e-3) << c.waiting;
        EXPECT_EQ(display_.RateKHz(), c.newRateKHz) << c.waiting;
        delivered = spectra.size();
    }
    EXPECT_EQ(queue_.GetDroppedBlocks(), 0u);
}

// At the strongest smoothing (averaging 800), after frames of a strong carrier: the first
// frame at a new rate is the frame of its own blocks, unsmoothed, as after a new size. The
// smoothed spectrum of the band before would otherwise stand over the new band, its carrier
// tens of dB above the floor and fading by a few dB a frame.
TEST_F(SpectrumQueueTest, SmoothingStartsAgainAtEveryRateAnnouncement) {
    queue_.SetAveraging(1.0 - std::exp2(-8.0));
    queue_.SetFramesPerOutput(kBlocksPerFrame);
    size_t delivered = 0;
    int base = 100;
    // A zoom step to 4 times the resolution, and the same rate announced again (a switch
    // between two sources of one rate).
    for (double newRateKHz : {kQueueRateKHz / 4, kQueueRateKHz}) {
        head_.SetSampleRate(kQueueRateKHz);
        for (int b = 0; b < 4 * kBlocksPerFrame; ++b) head_.Push(Constant(1.0));
        delivered += 4;
        ASSERT_TRUE(display_.WaitFor(delivered)) << newRateKHz;
        head_.SetSampleRate(newRateKHz);
        Push(base, kBlocksPerFrame);
        ASSERT_TRUE(display_.WaitFor(delivered + 1)) << newRateKHz;
        EXPECT_EQ(display_.Spectra()[delivered], FrameSpectrum(base)) << newRateKHz;
        ++delivered;
        base += 1000;
    }
}

TEST_F(SpectrumQueueTest, AFullRingDropsTheNewestBlocksAndKeepsRunning) {
    queue_.SetFramesPerOutput(kBlocksPerFrame);
    // Holding the lock keeps the worker from emptying the ring.
    queue_.Lock();
    Push(0, kRingBlocks + 5);
    EXPECT_EQ(queue_.GetDroppedBlocks(), 5u);
    queue_.Unlock();

    const size_t frames = kRingBlocks / kBlocksPerFrame;
    ASSERT_TRUE(display_.WaitFor(frames));
    Push(kRingBlocks + 5, kBlocksPerFrame);
    ASSERT_TRUE(display_.WaitFor(frames + 1));
    const auto spectra = display_.Spectra();
    EXPECT_EQ(spectra[frames - 1], FrameSpectrum(kRingBlocks - kBlocksPerFrame));
    EXPECT_EQ(spectra[frames], FrameSpectrum(kRingBlocks + 5));
    EXPECT_EQ(queue_.GetDroppedBlocks(), 5u);
}

// The worker held while the ring overflows: blocks 0 .. 399 wait in the ring, the 7 pushed
// after them are dropped, and the stream goes on at 407. A frame is made only of blocks that
// followed each other: the one gathered across the gap is given up and gathering starts again
// at 407, unless blocks were still to be skipped before the next frame (they stay skipped).
// So frames start every hop blocks from 0 while they end by block 399, then as the hop goes
// from the first block the gap leaves them.
TEST_F(SpectrumQueueTest, AFrameGatheredAcrossDroppedBlocksIsGivenUp) {
    constexpr int kHeld = kRingBlocks + 7;
    struct Case {
        int hop;
        std::vector<int> afterGap;  // frame starts from block 407 on
    };
    const Case kCases[] = {
        // Overlapping frames: the frame begun at 388 (and those at 392, 396) would straddle.
        {4, {kHeld, kHeld + 4, kHeld + 8}},
        // The frame begun at 390 has 10 blocks when the gap comes.
        {30, {kHeld, kHeld + 30}},
        // 20 blocks are still to be skipped after the frame at 360 when the gap comes.
        {60, {kHeld + 20, kHeld + 80}},
    };
    int base = 0;
    size_t delivered = 0;
    for (const Case& c : kCases) {
        const std::string name = "hop " + std::to_string(c.hop);
        ASSERT_EQ(queue_.SetFFTSize(kFftSize, 1), kBlocksPerFrame);  // a fresh frame
        queue_.SetFramesPerOutput(c.hop);
        const uint64_t droppedBefore = queue_.GetDroppedBlocks();
        queue_.Lock();
        Push(base, kHeld);
        EXPECT_EQ(queue_.GetDroppedBlocks() - droppedBefore, uint64_t{kHeld - kRingBlocks}) << name;
        queue_.Unlock();
        std::vector<int> starts;
        for (int s = 0; s + kBlocksPerFrame <= kRingBlocks; s += c.hop) starts.push_back(s);
        // The worker has taken all but the last frame's tail when the last frame before the
        // gap arrives: the ring has room for everything pushed after it.
        ASSERT_TRUE(display_.WaitFor(delivered + starts.size())) << name;
        Push(base + kHeld, c.afterGap.back() - kHeld + kBlocksPerFrame);
        starts.insert(starts.end(), c.afterGap.begin(), c.afterGap.end());
        ASSERT_TRUE(display_.WaitFor(delivered + starts.size())) << name;
        const auto spectra = display_.Spectra();
        ASSERT_EQ(spectra.size(), delivered + starts.size()) << name;
        for (size_t f = 0; f < starts.size(); ++f) {
            ASSERT_EQ(spectra[delivered + f], FrameSpectrum(base + starts[f]))
                << name << " frame " << f;
        }
        EXPECT_EQ(queue_.GetDroppedBlocks() - droppedBefore, uint64_t{kHeld - kRingBlocks}) << name;
        delivered = spectra.size();
        base += 10000;
    }
}

// The server flushes its main queue when the client switches the spectrum's source: no
// block from before the switch may reach a later frame, wherever it waits.
TEST_F(SpectrumQueueTest, AfterFlushTheNextFrameHoldsOnlyBlocksPushedAfterIt) {
    struct Case {
        const char* waiting;
        int hop;
        int pushedBefore;
        bool workerHeld;  // the queue's lock held while pushing, so the blocks stay in the ring
    };
    const Case kCases[] = {
        {"in the ring", 40, 5, true},
        // A frame was delivered; its last 12 blocks open the next one.
        {"kept by the overlap", 4, kBlocksPerFrame, false},
        // A frame was delivered; 5 blocks are in the ring or already in the next frame.
        {"after a frame", kBlocksPerFrame, kBlocksPerFrame + 5, false},
    };
    int base = 0;
    size_t delivered = 0;
    for (const Case& c : kCases) {
        ASSERT_EQ(queue_.SetFFTSize(kFftSize, 1), kBlocksPerFrame);
        queue_.SetFramesPerOutput(c.hop);
        if (c.workerHeld) queue_.Lock();
        Push(base, c.pushedBefore);
        delivered += c.pushedBefore / kBlocksPerFrame;
        ASSERT_TRUE(display_.WaitFor(delivered)) << c.waiting;
        queue_.Flush();  // waits for the worker's run through the ring to end
        if (c.workerHeld) queue_.Unlock();

        const int after = base + 1000;
        Push(after, kBlocksPerFrame);
        ASSERT_TRUE(display_.WaitFor(delivered + 1)) << c.waiting;
        const auto spectra = display_.Spectra();
        ASSERT_EQ(spectra.size(), delivered + 1) << c.waiting;
        EXPECT_EQ(spectra.back(), FrameSpectrum(after)) << c.waiting;
        ++delivered;
        base += 2000;
    }
    EXPECT_EQ(queue_.GetDroppedBlocks(), 0u);
}

// A stream the worker cannot keep up with: every callback returns only after the producer
// has pushed more than a frame's blocks, so the ring is never empty when the worker looks.
// A thread that asks for the queue's lock, as the display does around reading a spectrum,
// still gets it within two frames (the frame under way and, at worst, one begun just
// before it asked). The producer's bounded block count is only the failure bound.
TEST_F(SpectrumQueueTest, LockWaitsAtMostTwoFramesWhileBlocksKeepComing) {
    constexpr int kMaxFrames = 60;
    struct Stream {
        std::mutex mutex;
        std::condition_variable changed;
        int pushed = 0;
        int frames = 0;  // callbacks entered
        bool done = false;
    } stream;
    auto callback = [](const double*, int32_t, double, void* user) {
        auto* s = static_cast<Stream*>(user);
        std::unique_lock<std::mutex> hold(s->mutex);
        const int frame = ++s->frames;
        s->changed.notify_all();
        s->changed.wait(hold, [&] { return s->done || s->pushed > (frame + 1) * kBlocksPerFrame; });
    };
    queue_.SetFramesPerOutput(kBlocksPerFrame);
    queue_.SetCallback(callback, &stream);

    // Stays two frames ahead of the worker, well inside the ring: no block is dropped.
    std::thread producer([&] {
        for (int b = 0; b < kMaxFrames * kBlocksPerFrame; ++b) {
            {
                std::unique_lock<std::mutex> hold(stream.mutex);
                stream.changed.wait(hold, [&] {
                    return stream.done || stream.pushed < (stream.frames + 3) * kBlocksPerFrame;
                });
                if (stream.done) return;
            }
            head_.Push(Block(b));
            std::lock_guard<std::mutex> hold(stream.mutex);
            ++stream.pushed;
            stream.changed.notify_all();
        }
        std::lock_guard<std::mutex> hold(stream.mutex);
        stream.done = true;
        stream.changed.notify_all();
    });

    int askedAt = 0;
    {
        std::unique_lock<std::mutex> hold(stream.mutex);
        EXPECT_TRUE(stream.changed.wait_for(hold, std::chrono::seconds(30),
                                            [&] { return stream.frames >= 2; }));
        askedAt = stream.frames;
    }
    queue_.Lock();
    int gotAt = 0;
    {
        std::lock_guard<std::mutex> hold(stream.mutex);
        gotAt = stream.frames;
        stream.done = true;
        stream.changed.notify_all();
    }
    queue_.Unlock();
    producer.join();
    queue_.Stop();  // the callback uses the stream until then
    EXPECT_LE(gotAt - askedAt, 2) << "asked after frame " << askedAt;
    EXPECT_EQ(queue_.GetDroppedBlocks(), 0u);
}

// The server starts its queues with the ring size only: blocks of 128 samples.
TEST(SpectrumQueue, ServerStartTakesBlocksOf128Samples) {
    dsptest::Head head(CDspFFTQueue::kServerBlockLength);
    CDspFFTQueue queue;
    head.Connect(&queue);
    ASSERT_FALSE(queue.Start(0));
    ASSERT_TRUE(queue.Start(kRingBlocks));
    EXPECT_EQ(queue.GetInputBuffer()->GetBlockLength(), 128);
    head.SetSampleRate(kQueueRateKHz);
    queue.Lock();
    for (int b = 0; b < kRingBlocks + 3; ++b) head.Push(Block(b));
    queue.Unlock();
    EXPECT_EQ(queue.GetDroppedBlocks(), 3u);
}

// Sizes arrive from remote clients: anything but 2^1 .. 2^20 points of 1, 2 or 4 blocks is
// refused and leaves the queue as it was. A frame shorter than one block computes nothing.
TEST_F(SpectrumQueueTest, RefusesSizesOutsideTheDisplaysAndDropsWhatIsQueuedOnAResize) {
    queue_.SetFramesPerOutput(kBlocksPerFrame);
    const int kRefused[][2] = {{1000, 1},    {1, 1},       {0, 1},          {-2048, 1},
                               {1 << 21, 1}, {2048, 0},    {2048, 3},       {2048, 8},
                               {2048, -4},   {1 << 30, 4}, {65536, 1 << 16}};
    for (const auto& r : kRefused)
        EXPECT_EQ(queue_.SetFFTSize(r[0], r[1]), 0) << r[0] << "x" << r[1];
    Push(0, kBlocksPerFrame);
    ASSERT_TRUE(display_.WaitFor(1));
    EXPECT_EQ(display_.Spectra()[0], FrameSpectrum(0));

    EXPECT_EQ(queue_.SetFFTSize(64, 1), 0);  // half a block
    Push(100, 20);                           // taken out of the ring and dropped

    queue_.Lock();
    Push(200, 10);
    EXPECT_EQ(queue_.SetFFTSize(4096, 1), 2 * kBlocksPerFrame);  // drops blocks 200 .. 209
    queue_.Unlock();
    Push(300, 2 * kBlocksPerFrame);
    ASSERT_TRUE(display_.WaitFor(2));
    const auto spectra = display_.Spectra();
    ASSERT_EQ(spectra.size(), 2u);
    EXPECT_EQ(spectra[1], FrameSpectrum(300, 4096));
}

// A stop asked for during a frame ends the worker after that frame, however many frames
// wait in the ring: a worker that a busy machine held back keeps the one stopping it waiting
// for one frame, not for the ring's twenty.
TEST_F(SpectrumQueueTest, AStopEndsTheWorkerAfterTheFrameInProgress) {
    struct Stopping {
        CDspFFTQueue* queue;
        QueueDisplay* display;
    } stopping{&queue_, &display_};
    queue_.SetCallback(
        [](const double* db, int32_t n, double rateKHz, void* user) {
            auto* s = static_cast<Stopping*>(user);
            s->queue->RequestStop();
            QueueDisplay::Callback(db, n, rateKHz, s->display);
        },
        &stopping);
    queue_.SetFramesPerOutput(kBlocksPerFrame);
    // Held while the blocks arrive, so that the worker's first pass finds all of them.
    queue_.Lock();
    Push(0, 20 * kBlocksPerFrame);
    queue_.Unlock();
    ASSERT_TRUE(display_.WaitFor(1));
    queue_.Stop();
    EXPECT_EQ(queue_.GetFramesComputed(), 1);
    EXPECT_EQ(display_.Spectra().size(), 1u);
}

// Stop waits for the worker even while it is inside the callback, so the queue can be
// destroyed right after it.
TEST(SpectrumQueue, StopJoinsTheWorker) {
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;
        bool released = false;
        bool left = false;
    } gate;
    auto callback = [](const double*, int32_t, double, void* user) {
        auto* g = static_cast<Gate*>(user);
        std::unique_lock<std::mutex> hold(g->mutex);
        g->entered = true;
        g->changed.notify_all();
        g->changed.wait(hold, [&] { return g->released; });
        g->left = true;
    };

    dsptest::Head head(kBlock);
    auto queue = std::make_unique<CDspFFTQueue>();
    head.Connect(queue.get());
    ASSERT_TRUE(queue->Start(kBlock, 64));
    ASSERT_FALSE(queue->Start(kBlock, 64));  // one worker per queue
    queue->SetCallback(callback, &gate);
    head.SetSampleRate(kQueueRateKHz);
    ASSERT_EQ(queue->SetFFTSize(kFftSize, 1), kBlocksPerFrame);
    for (int b = 0; b < kBlocksPerFrame; ++b) head.Push(Block(b));
    {
        std::unique_lock<std::mutex> hold(gate.mutex);
        ASSERT_TRUE(
            gate.changed.wait_for(hold, std::chrono::seconds(30), [&] { return gate.entered; }));
    }

    bool leftWhenStopped = false;
    std::thread stopper([&] {
        queue->Stop();
        std::lock_guard<std::mutex> hold(gate.mutex);
        leftWhenStopped = gate.left;
    });
    {
        std::lock_guard<std::mutex> hold(gate.mutex);
        gate.released = true;
    }
    gate.changed.notify_all();
    stopper.join();
    EXPECT_TRUE(leftWhenStopped);
    queue.reset();
}

}  // namespace
