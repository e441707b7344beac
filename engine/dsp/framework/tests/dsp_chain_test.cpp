// Data through chains: re-blocking, filters across block boundaries, blocks without a
// consumer, fan-out.
#include <gtest/gtest.h>

#include <vector>

#include "engine/dsp/framework/dsp_copy.h"
#include "engine/dsp/framework/dsp_dummy.h"
#include "engine/dsp/framework/tests/dsp_test_blocks.h"
#include "testsupport/random_vectors.h"

namespace {

using namespace dsptest;

// Counts Consume calls so a test can check how many times a middle block ran.
class CountingDummy : public CDspDummy {
public:
    using CDspDummy::CDspDummy;
    void Consume() override {
        ++calls;
        CDspDummy::Consume();
    }
    int calls = 0;
};

TEST(DspChain, ReblocksARampUnchangedInTheExpectedNumberOfRuns) {
    struct Case {
        int head, middle, last;  // block lengths; middle 0: head feeds the recorder directly
        size_t pushed;
        int middleRuns, lastRuns;
    };
    // Runs are whole blocks only. {1024, 0, 384, 1024} yields 1024 / 384 = 2 recorder blocks with
    // 256 left over. {512, 1024, 384, 4096} runs the middle 4096 / 1024 = 4 times and the recorder
    // 4096 / 384 = 10 times. A middle length of 1 runs once per sample.
    const Case cases[] = {
        {1024, 0, 512, 1024, 0, 2},    {512, 0, 1024, 512, 0, 0},    {512, 0, 1024, 2048, 0, 2},
        {1024, 0, 384, 3072, 0, 8},    {1024, 0, 384, 1024, 0, 2},   {1024, 512, 384, 3072, 6, 8},
        {512, 1024, 384, 4096, 4, 10}, {384, 1024, 512, 3072, 3, 6}, {1024, 1, 1024, 2048, 2048, 2},
    };
    for (const Case& c : cases) {
        Head head(c.head);
        // Built even when unused, with length 1, so middle.calls stays 0 for the direct cases.
        CountingDummy middle(c.middle > 0 ? c.middle : 1);
        Recorder last(c.last);
        if (c.middle > 0) {
            head.Connect(&middle);
            middle.Connect(&last);
        } else {
            head.Connect(&last);
        }
        const auto ramp = Ramp(c.pushed);
        head.Push(ramp);
        EXPECT_EQ(middle.calls, c.middleRuns) << c.head << "->" << c.middle << "->" << c.last;
        ASSERT_EQ(static_cast<int>(last.blocks.size()), c.lastRuns) << c.head << "->" << c.last;
        for (const auto& b : last.blocks) EXPECT_EQ(static_cast<int>(b.size()), c.last);
        const auto out = last.Stream();
        // Only whole recorder blocks arrive, so the output is compared with the same-length prefix
        // of the ramp.
        EXPECT_TRUE(SameSamples(out, std::vector<Vsp64fc>(ramp.begin(), ramp.begin() + out.size())))
            << c.head << "->" << c.last;
    }
}

// y[i] = sum_k h[k] x[i-k] over the whole stream, x = 0 before its start; the sum runs in
// the filter block's order, so the two agree to the bit.
std::vector<Vsp64fc> Convolve(const std::vector<Vsp64fc>& x, const std::vector<double>& h) {
    const size_t n = h.size();
    std::vector<Vsp64fc> y(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        double re = 0.0, im = 0.0;
        for (size_t j = 0; j < n; ++j) {
            // v is x[i - k] for k = n-1-j, so j runs from the oldest tap to the newest; for i = 0
            // and n = 3 only j = 2 reads a sample, giving h[0] x[0].
            const Vsp64fc v = i + j >= n - 1 ? x[i + j - (n - 1)] : Vsp64fc{0.0, 0.0};
            re += h[n - 1 - j] * v.re;
            im += h[n - 1 - j] * v.im;
        }
        y[i] = {re, im};
    }
    return y;
}

TEST(DspChain, FirAcrossBlockBoundariesEqualsDirectConvolution) {
    struct Case {
        int head, fir, last;
        size_t taps;
    };
    // Histories shorter than, equal to and longer than the filter's block.
    const Case cases[] = {{1024, 300, 256, 5},
                          {1024, 384, 1000, 7},
                          {512, 4, 100, 9},
                          {100, 7, 64, 8},
                          {64, 32, 32, 91}};
    const auto x = testsupport::randomComplex(3072, 11);
    for (const Case& c : cases) {
        std::vector<double> h(c.taps);
        // Uneven taps, so a shifted or reversed filter would show: h[0] = 0.5, h[1] = 1/3 - 0.1,
        // h[2] = 0.25 - 0.2.
        for (size_t k = 0; k < c.taps; ++k) h[k] = 1.0 / double(k + 2) - 0.1 * double(k % 3);
        Head head(c.head);
        Fir fir(c.fir, h);
        Recorder last(c.last);
        head.Connect(&fir);
        fir.Connect(&last);
        // Uneven pushes: the head's blocks do not line up with the pushes either.
        head.Push(x.data(), 100);
        head.Push(x.data() + 100, 2000);
        head.Push(x.data() + 2100, 972);
        const auto out = last.Stream();
        // Enough output to span several filter blocks, for example 3000 samples when the
        // 384-sample filter feeds a 1000-sample recorder.
        ASSERT_GT(out.size(), 2000u) << c.fir;
        const auto expected = Convolve(x, h);
        EXPECT_TRUE(
            SameSamples(out, std::vector<Vsp64fc>(expected.begin(), expected.begin() + out.size())))
            << c.fir << " taps " << c.taps;
    }
}

TEST(DspChain, BlockWithoutConsumerDiscardsItsInputAndHistory) {
    const std::vector<double> h = {0.5, 0.25, 0.125};
    Head head(4);
    Fir fir(4, h);
    head.Connect(&fir);
    head.Push(Ramp(8));  // two blocks through a filter that feeds nothing
    Recorder last(4);
    fir.Connect(&last);
    const std::vector<Vsp64fc> next = {{1, 0}, {2, 0}, {3, 0}, {4, 0}};
    head.Push(next);
    // Starts from zero history, as if the earlier blocks had never come.
    ASSERT_EQ(last.blocks.size(), 1u);
    EXPECT_TRUE(SameSamples(last.blocks[0], Convolve(next, h)));
}

TEST(DspChain, FanOutFeedsEveryConsumerNewestFirstInItsOwnBlockLength) {
    Head head(1024);
    std::vector<int> order;
    Recorder first(512, &order, 1), second(256, &order, 2), third(1024, &order, 3);
    head.Connect(&first);
    EXPECT_EQ(head.GetDownstream(), &first);  // one consumer: written directly
    head.Connect(&second);
    CDspConsumer* copy = head.GetDownstream();
    ASSERT_TRUE(copy->IsFanOut());
    EXPECT_STREQ(copy->GetName(), "CDspCopy");
    EXPECT_EQ(copy->GetInputBuffer()->GetBlockLength(), 1024);
    EXPECT_EQ(copy->GetInputBuffer()->GetHistoryLength(), 0);
    head.Connect(&third);
    EXPECT_EQ(head.GetDownstream(), copy);  // the third joins the same copy

    const auto ramp = Ramp(2048);
    head.Push(ramp);
    // Per head block of 1024, the newest consumer (1024) runs once, then the 256-sample one four
    // times, then the 512-sample one twice; two head blocks repeat the pattern.
    const std::vector<int> perBlock = {3, 2, 2, 2, 2, 1, 1};
    std::vector<int> expected = perBlock;
    expected.insert(expected.end(), perBlock.begin(), perBlock.end());
    EXPECT_EQ(order, expected);
    for (const Recorder* r : {&first, &second, &third}) EXPECT_TRUE(SameSamples(r->Stream(), ramp));

    // A consumer whose enabled flag is not 1 receives nothing; the others carry on.
    second.SetEnabled(0);
    order.clear();
    head.Push(ramp);
    // With the second disabled, only the third and first run, and its stream stays at the first
    // push's 2048 samples while the first reaches 4096.
    EXPECT_EQ(order, (std::vector<int>{3, 1, 1, 3, 1, 1}));
    EXPECT_EQ(second.Stream().size(), 2048u);
    EXPECT_EQ(first.Stream().size(), 4096u);
}

TEST(DspChain, DisabledConsumerMakesItsProducerDiscard) {
    Head head(4);
    Fir fir(4, {1.0, 1.0});
    Recorder last(4);
    head.Connect(&fir);
    fir.Connect(&last);
    last.SetEnabled(0);
    head.Push(Ramp(8));
    EXPECT_TRUE(last.blocks.empty());
    // The producer did not write into the disabled recorder's buffer either.
    EXPECT_EQ(last.GetInputBuffer()->GetFilled(), 0);
    last.SetEnabled(1);
    head.Push(std::vector<Vsp64fc>(4, Vsp64fc{1.0, 0.0}));
    ASSERT_EQ(last.blocks.size(), 1u);
    // With taps {1, 1} the first output is this sample plus the one before, so 1.0 means the
    // ramp's last sample was not kept as history.
    EXPECT_EQ(last.blocks[0][0].re, 1.0);  // the discarded block left no history behind
}

TEST(DspChain, BlockLengthChangeReachesTheFanOutCopyOrNothingChanges) {
    Head head(1024);
    CDspDummy tap(1024);
    Recorder a(256), b(100);
    head.Connect(&tap);
    tap.Connect(&a);
    tap.Connect(&b);
    CDspDataBuffer* copyInput = tap.GetDownstream()->GetInputBuffer();
    // The tap's new length reaches the copy it feeds; 2048 exceeds the 1024 the tap was built with
    // and 0 is no length, so both leave 512 in place.
    EXPECT_EQ(tap.SetBlockLength(512), 0);
    EXPECT_EQ(tap.GetInputBuffer()->GetBlockLength(), 512);
    EXPECT_EQ(copyInput->GetBlockLength(), 512);
    EXPECT_EQ(tap.SetBlockLength(2048), -1);
    EXPECT_EQ(tap.SetBlockLength(0), -1);
    EXPECT_EQ(tap.GetInputBuffer()->GetBlockLength(), 512);
    EXPECT_EQ(copyInput->GetBlockLength(), 512);
    const auto ramp = Ramp(3000);
    // Pushing 3000 samples gives two head blocks, 2048 samples, which the tap passes on in four
    // blocks of 512; a takes all 2048 in blocks of 256, and b takes 20 blocks of 100, 2000
    // samples.
    head.Push(ramp);
    EXPECT_EQ(a.Stream().size(), 2048u);
    EXPECT_TRUE(SameSamples(a.Stream(), std::vector<Vsp64fc>(ramp.begin(), ramp.begin() + 2048)));
    EXPECT_TRUE(SameSamples(b.Stream(), std::vector<Vsp64fc>(ramp.begin(), ramp.begin() + 2000)));
}

TEST(DspChain, ConsumerWithoutStorageIsSkippedNotOverrun) {
    Recorder sink(0);  // a buffer of capacity 0 has no storage
    Head head(64);
    head.Connect(&sink);
    // Four head blocks go out, yet the sink's storage-less buffer neither records nor counts
    // anything.
    head.Push(Ramp(256));
    EXPECT_TRUE(sink.blocks.empty());
    EXPECT_EQ(sink.GetInputBuffer()->GetFilled(), 0);
}

}  // namespace
