/*
 * Checks the structure CTolvaneDspLocal::BuildChain gives: for each input rate index and bandwidth
 * class, the block lengths, switch positions and sample rates. It also checks that the input is
 * held while lengths change, the positions a fresh build selects, the order of fan-out copies,
 * which spectrum queue runs without a transform size, that a zoom step restarts main averaging,
 * and that a deleted controller detaches from its input. Most tests build a LocalRig over a fake
 * input and call AnnounceRate before checking rates, since rates are only known once the stream
 * announces them.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <chrono>
#include <mutex>
#include <vector>

#include "engine/control/local/tests/local_chain_rig.h"
#include "engine/dsp/framework/dsp_copy.h"
#include "testsupport/signal_gen.h"

namespace {

using localtest::ChainBlocks;
using localtest::IfRateKHz;
using localtest::InputRateKHz;
using localtest::LocalRig;

// What each bandwidth class sets besides block lengths.
struct ClassCase {
    double narrowBlankerCoeff;
    int preDemod;
    double fmGain;
    int postDemod;
    int s[4];
    double demodRateKHz;
};
// Indexed by class t. The demodulator rate is 62.5 kS/s at class 0 and 31.25 kS/s at classes 1 and
// 2, then halves with each class. From class 3 on, each class sets one more interpolation switch
// to 1.
const ClassCase kClasses[7] = {
    {0.00125, 1, 0.5, 1, {0, 0, 0, 0}, 62.5},   {0.0001, 1, 0.5, 0, {0, 0, 0, 0}, 31.25},
    {0.00125, 0, 1.0, 0, {0, 0, 0, 0}, 31.25},  {0.00125, 0, 1.0, 0, {1, 0, 0, 0}, 15.625},
    {0.0025, 0, 1.0, 0, {1, 1, 0, 0}, 7.8125},  {0.005, 0, 1.0, 0, {1, 1, 1, 0}, 3.90625},
    {0.01, 0, 1.0, 0, {1, 1, 1, 1}, 1.953125},
};

// Every block in the chain must report the input's lock as its consumer lock, so that one lock
// covers the whole chain rather than one per block.
void ExpectEveryBlockHoldsTheInputLock(const LocalRig& rig) {
    for (CDspConsumer* block : ChainBlocks(rig.b())) {
        EXPECT_EQ(block->GetConsumerLock(), rig.input.GetLock()) << block->GetName();
    }
}

TEST(LocalChain, EveryRateAndClassGivesItsLengthsSwitchesAndRates) {
    for (int r = 0; r < 5; ++r) {
        for (int t = 0; t < 7; ++t) {
            SCOPED_TRACE(testing::Message() << "r=" << r << " t=" << t);
            LocalRig rig(r);
            ASSERT_EQ(rig.built, 1);
            ASSERT_EQ(rig.dsp.SetBandwidthIndex(t), 1);
            rig.input.AnnounceRate();
            const CLocalChainBlocks& b = rig.b();
            // The channel switch picks how many decimator stages run. For example, r=2 and t=3
            // select position 5.
            const int p = 10 - r - t;
            EXPECT_EQ(b.channelSwitch->GetSelected(), p);
            // A decimator given n takes 2n input samples.
            EXPECT_EQ(b.channelDecimators[p]->GetOutputBlockLength(), 2 * (512 << r));
            // With r=2 and t=3, decimator 5 gives 2·(512<<2) = 4096 and the last decimator, index
            // 10, gives 2·(512>>3) = 128.
            EXPECT_EQ(b.channelDecimators[10]->GetOutputBlockLength(), 2 * (512 >> t));
            // The loop ends with L = 256 / 2^t: the IF blocks take 2L, the audio blocks 4L.
            const int l = 256 >> t;
            const std::vector<CDsp*> ifBlocks = {
                b.narrowBlanker.get(), b.amReject.get(),  b.notch.get(),     b.ifTap.get(),
                b.bandPass.get(),      b.autoNotch.get(), b.cwPeak.get(),    b.predictiveBlanker.get(),
                b.mainAgc.get(),       b.preDemodInterpolator.get()};
            for (CDsp* block : ifBlocks) {
                EXPECT_EQ(block->GetOutputBlockLength(), 2 * l) << block->GetName();
            }
            const std::vector<CDsp*> audioBlocks = {b.demodulator.get(), b.amHighPass.get(),
                                                    b.amLowPass.get(), b.postAgc.get(),
                                                    b.audioTap.get()};
            for (CDsp* block : audioBlocks) {
                EXPECT_EQ(block->GetOutputBlockLength(), 4 * l) << block->GetName();
            }
            // The post-demodulation decimator takes 2n inputs for n outputs, so here it takes
            // twice the audio length: 256 at t=3.
            EXPECT_EQ(b.postDemodDecimator->GetOutputBlockLength(), 2 * 4 * l);
            // The delay line holds at most 512 samples a run: class 0's 1024 leaves it at 512.
            EXPECT_EQ(b.delay->GetOutputBlockLength(), t == 0 ? 512 : 4 * l);

            const ClassCase& c = kClasses[t];
            // Exact comparisons hold because the coefficients and gains are stored as the table
            // gives them, not computed.
            EXPECT_EQ(b.narrowBlanker->GetAverageCoeff(), c.narrowBlankerCoeff);
            EXPECT_EQ(b.preDemodSwitch->GetSelected(), c.preDemod);
            EXPECT_EQ(b.demodulator->GetFmGain(), c.fmGain);
            EXPECT_EQ(b.postDemodSwitch->GetSelected(), c.postDemod);
            for (int k = 0; k < 4; ++k) EXPECT_EQ(b.interpolationSwitches[k]->GetSelected(), c.s[k]);

            EXPECT_DOUBLE_EQ(b.bandPass->GetSampleRate(), IfRateKHz(t));
            EXPECT_DOUBLE_EQ(b.demodulator->GetSampleRate(), c.demodRateKHz);
            EXPECT_DOUBLE_EQ(b.outputShifter->GetSampleRate(), 31.25);
            // The secondary spectrum always runs at the IF rate of the class.
            EXPECT_DOUBLE_EQ(rig.dsp.GetSecSpectrumRate(), IfRateKHz(t));
            ExpectEveryBlockHoldsTheInputLock(rig);
        }
    }
}

// Clearing the log after the rig is built leaves only this call's traffic. Changing the class must
// lock the input exactly once and unlock it once, so lengths never change while a transfer runs.
TEST(LocalChain, HoldsTheInputAroundBlockLengthChanges) {
    LocalRig rig(2);
    rig.input.log.Clear();
    rig.dsp.SetBandwidthIndex(3);
    EXPECT_EQ(rig.input.log.Calls(), (std::vector<std::string>{"Lock()", "Unlock()"}));
}

// The AMPostAGC setting goes straight to the post-AGC switch. The zoom switch at 8 is zoom 0,
// since the zoom switch sits at 8 - z.
TEST(LocalChain, BuildChainSelectsTheInitialPositions) {
    for (int postAgc : {0, 1}) {
        CStatus settings;
        settings.AMPostAGC = postAgc;
        CSinCosTable table;
        CFakeDspInput input;
        CTolvaneDspLocal dsp(&settings);
        ASSERT_EQ(dsp.BuildChain(&input, &table), 1);
        const CLocalChainBlocks& b = *dsp.GetBlocks();
        EXPECT_EQ(b.zoomSwitch->GetSelected(), 8);
        EXPECT_EQ(b.channelSwitch->GetSelected(), 0);
        EXPECT_EQ(b.notchSwitch->GetSelected(), 0);
        EXPECT_EQ(b.amRejectSwitch->GetSelected(), 0);
        EXPECT_EQ(b.spectrumIfSwitch->GetSelected(), 0);
        EXPECT_EQ(b.widebandSpectrumSwitch->GetSelected(), -1);
        EXPECT_EQ(b.preDemodSwitch->GetSelected(), 0);
        EXPECT_EQ(b.postDemodSwitch->GetSelected(), 1);
        EXPECT_EQ(b.amAudioSwitch->GetSelected(), 1);
        EXPECT_EQ(b.postAgcSwitch->GetSelected(), postAgc);
        for (const auto& s : b.interpolationSwitches) EXPECT_EQ(s->GetSelected(), 1);
        EXPECT_EQ(b.outputShifter->GetRealOutput(), 1);
        EXPECT_EQ(b.tuningShifter->GetRealOutput(), 0);
        EXPECT_EQ(dsp.GetOutput(), b.outputShifter.get());
        EXPECT_EQ(dsp.GetInput(), &input);
        EXPECT_EQ(input.recorder, b.recorder.get());
        EXPECT_EQ(input.GetDownstream(), b.inputShifter.get());
        // A second build changes nothing.
        EXPECT_EQ(dsp.BuildChain(&input, &table), 0);
        EXPECT_EQ(dsp.GetBlocks(), &b);
    }
}

// The fan-out copies serve their consumers in list order.
std::vector<CDspConsumer*> FanOut(const CDsp& producer) {
    // Returns an empty list when the producer has no downstream or its downstream is not a fan-out
    // copy. Otherwise it walks the copy's consumer list from the first node through next.
    std::vector<CDspConsumer*> order;
    CDspConsumer* d = producer.GetDownstream();
    if (d == nullptr || !d->IsFanOut()) return order;
    for (auto* n = static_cast<CDspCopy*>(d)->GetConsumers().GetFirst(); n; n = n->next) {
        order.push_back(n->consumer);
    }
    return order;
}

TEST(LocalChain, FansOutInItsOrder) {
    LocalRig rig;
    const CLocalChainBlocks& b = rig.b();
    // The wide blanker feeds the tuning shifter first and the wideband spectrum switch second.
    EXPECT_EQ(FanOut(*b.wideBlanker),
              (std::vector<CDspConsumer*>{b.tuningShifter.get(), b.widebandSpectrumSwitch.get()}));
    EXPECT_EQ(FanOut(*b.ifTap),
              (std::vector<CDspConsumer*>{b.passbandTap.get(), b.bandPass.get()}));
    EXPECT_EQ(FanOut(*b.passbandTap),
              (std::vector<CDspConsumer*>{b.spectrumIfSwitch.get(), b.passbandQueue.get()}));
}

// Counts the frames a spectrum queue delivers and lets a test wait for the first.
struct FrameCounter {
    std::mutex m;
    std::condition_variable cv;
    int frames = 0;
    // The user pointer is the counter itself. The count changes under the mutex because the queue
    // may call back from the stream's thread, and waiters are woken after each frame.
    static void Callback(const double*, int32_t, double, void* user) {
        auto* self = static_cast<FrameCounter*>(user);
        std::lock_guard<std::mutex> hold(self->m);
        ++self->frames;
        self->cv.notify_all();
    }
    bool WaitForOne() {
        std::unique_lock<std::mutex> hold(m);
        return cv.wait_for(hold, std::chrono::seconds(20), [this] { return frames > 0; });
    }
};

// With no bandwidth class or zoom set, only the passband (secondary) queue gets samples. The main
// queue computes nothing and its rate stays 0 even though both transform sizes are set.
TEST(LocalChain, BuildChainAloneFeedsThePassbandQueueOnly) {
    LocalRig rig(0);
    FrameCounter mainFrames, secFrames;
    rig.dsp.SetMainSpectrumCallback(&FrameCounter::Callback, &mainFrames);
    rig.dsp.SetSecSpectrumCallback(&FrameCounter::Callback, &secFrames);
    ASSERT_GT(rig.dsp.SetMainFFTSize(128, 1, 128), 0);
    ASSERT_GT(rig.dsp.SetSecFFTSize(128, 1), 0);
    rig.input.AnnounceRate();
    // Channel switch at 0: all eleven stages, 125 kS/s / 2^11 at the IF, whose tap passes
    // 512-sample blocks: three of them.
    rig.Push(testsupport::complexTone(3 * 512 * 2048, 125000.0, 10.0, 0.1));
    // 125 kS/s through eleven halving stages: 125 / 2048 ≈ 0.061 kS/s. The 3·512·2048 input
    // samples become three 512-sample IF blocks.
    EXPECT_DOUBLE_EQ(rig.dsp.GetSecSpectrumRate(), 125.0 / 2048);
    ASSERT_TRUE(secFrames.WaitForOne());
    EXPECT_EQ(rig.dsp.GetMainSpectrumRate(), 0.0);
    EXPECT_EQ(rig.b().mainQueue->GetFramesComputed(), 0);
    // The counter is read under its mutex because the callback may still run on another thread.
    std::lock_guard<std::mutex> hold(mainFrames.m);
    EXPECT_EQ(mainFrames.frames, 0);
}

// Tries both sources and every zoom 0 to 8 at rate index 1 and class 2. The main rate is the
// source rate over 2^z: for source 1 and z=3 that is IfRateKHz(2)/8. Source 0 routes the wideband
// switch to 1 and the IF spectrum switch to 0, and the source is written to FilteredIfSpectrum.
// Each setup refreshes the main display once.
TEST(LocalChain, MainSpectrumFollowsSourceAndZoom) {
    const int r = 1;
    const int t = 2;
    for (int source : {0, 1}) {
        for (int z = 0; z <= 8; ++z) {
            SCOPED_TRACE(testing::Message() << "source=" << source << " z=" << z);
            LocalRig rig(r, true);
            rig.dsp.SetBandwidthIndex(t);
            ASSERT_EQ(rig.dsp.SetSpectrumSource(source), 1);
            ASSERT_EQ(rig.dsp.SetMainSpectrumZoom(z), 1);
            rig.input.AnnounceRate();
            const double sourceRate = source == 0 ? InputRateKHz(r) : IfRateKHz(t);
            EXPECT_DOUBLE_EQ(rig.dsp.GetMainSpectrumRate(), sourceRate / (1 << z));
            EXPECT_EQ(rig.dsp.GetZoomFactor(), 1 << z);
            EXPECT_EQ(rig.b().zoomSwitch->GetSelected(), 8 - z);
            EXPECT_EQ(rig.b().widebandSpectrumSwitch->GetSelected(), 1 - source);
            EXPECT_EQ(rig.b().spectrumIfSwitch->GetSelected(), source);
            EXPECT_EQ(rig.settings.FilteredIfSpectrum, source);
            EXPECT_EQ(rig.window.mainDisplay.log.Count("Refresh"), 1);
            ExpectEveryBlockHoldsTheInputLock(rig);
        }
    }
}

// Keeps the main spectra a queue delivers and lets a test wait for them.
struct SpectrumKeeper {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::vector<double>> spectra;
    static void Callback(const double* db, int32_t n, double, void* user) {
        auto* self = static_cast<SpectrumKeeper*>(user);
        std::lock_guard<std::mutex> hold(self->m);
        self->spectra.emplace_back(db, db + n);
        self->cv.notify_all();
    }
    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> hold(m);
        return cv.wait_for(hold, std::chrono::seconds(20),
                           [&] { return spectra.size() >= count; });
    }
};

// A zoom step alone, as the main display's zoom and tuning paths take it (no new transform
// size): at the strongest averaging, the first main frame at zoom 2 is the frame of the new
// view's own samples, which the same chain gives with averaging off. A carrier 700 kHz off
// the centre, far above the noise at zoom 0, lies outside zoom 2's +-250 kHz; smoothed on,
// it would stand over the new view for frames.
TEST(LocalChain, AZoomStepStartsTheMainSpectrumAfresh) {
    constexpr double kRateHz = 2000e3;
    // At 2 MS/s a 1024-point frame spans 0.512 ms. Setting that as the interval gives one frame
    // per 1024 samples, which is eight 128-sample blocks, hence the 8 that SetMainFFTSize returns.
    constexpr int kPoints = 1024;  // eight 128-sample queue blocks, one frame every eight
    std::vector<Vsp64fc> signal = testsupport::complexTone(32 * kPoints, kRateHz, 700e3, 0.1);
    // The noise has a fixed seed, 7, so both runs see identical samples. It keeps the spectrum off
    // exact zeros.
    const std::vector<Vsp64fc> noise = testsupport::complexNoise(signal.size(), 1e-4, 7);
    for (size_t i = 0; i < signal.size(); ++i) {
        signal[i].re += noise[i].re;
        signal[i].im += noise[i].im;
    }
    std::vector<std::vector<double>> firstZoomed;
    // The first run uses the strongest averaging used here, and the second runs with averaging
    // off. Each run keeps its first frame after the zoom (index 16) for comparison.
    for (int averaging : {800, 0}) {
        SCOPED_TRACE(averaging);
        LocalRig rig(4);
        SpectrumKeeper keeper;
        rig.dsp.SetMainSpectrumCallback(&SpectrumKeeper::Callback, &keeper);
        ASSERT_EQ(rig.dsp.SetSpectrumSource(0), 1);
        ASSERT_EQ(rig.dsp.SetMainSpectrumZoom(0), 1);
        rig.input.AnnounceRate();
        ASSERT_EQ(rig.dsp.SetMainFFTSize(kPoints, 1, kPoints), 8);
        ASSERT_EQ(rig.dsp.SetMainSpectrumInterval(kPoints / kRateHz), 1);
        ASSERT_EQ(rig.dsp.SetMainAveraging(averaging), 1);
        // 16 frames of the wide view, all taken (the queue's ring holds 400 blocks).
        rig.input.Push(signal.data(), 16 * kPoints);
        ASSERT_TRUE(keeper.WaitFor(16));
        // Zoom 2 shows a quarter of 2 MHz, ±250 kHz, so the 700 kHz carrier leaves the view. No
        // new transform size is set.
        ASSERT_EQ(rig.dsp.SetMainSpectrumZoom(2), 1);
        rig.input.Push(signal.data() + 16 * kPoints, 16 * kPoints);
        ASSERT_TRUE(keeper.WaitFor(17));
        // The queue stops before the keeper's spectra are read and before the keeper leaves scope,
        // since its callback writes into the keeper.
        rig.b().mainQueue->Stop();  // the keeper is used until then
        firstZoomed.push_back(keeper.spectra[16]);
    }
    // Bit-for-bit equality: the strongly averaged run's first zoomed frame carries nothing from
    // the 16 wide frames before it.
    EXPECT_EQ(firstZoomed[0], firstZoomed[1]);
}

// Once the controller is destroyed, the input's downstream and recorder are both null. The later
// Push must therefore reach no freed block.
TEST(LocalChain, LetsGoOfTheInputWhenDeleted) {
    CStatus settings;
    CSinCosTable table;
    CFakeDspInput input;
    {
        CTolvaneDspLocal dsp(&settings);
        dsp.BuildChain(&input, &table);
        input.AnnounceRate();
    }
    EXPECT_EQ(input.GetDownstream(), nullptr);
    EXPECT_EQ(input.recorder, nullptr);
    // The input may go on delivering into nothing.
    const auto x = testsupport::complexTone(4096, 125000.0, 1000.0);
    input.Push(x.data(), x.size());
}

}  // namespace
