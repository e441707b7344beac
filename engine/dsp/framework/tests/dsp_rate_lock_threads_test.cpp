// Rate announcement from the head, and the one chain lock: who holds it after building and
// after re-attachment, re-entry on one thread, and a pushing thread beside a thread that
// changes the chain under the lock.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/dsp/framework/dsp_copy.h"
#include "engine/dsp/framework/dsp_dummy.h"
#include "engine/dsp/framework/dsp_switch.h"
#include "engine/dsp/framework/tests/dsp_test_blocks.h"

namespace {

using namespace dsptest;

TEST(DspRate, AnnouncementGivesEveryBlockItsOwnInputRate) {
    // head -> decimator -> fan-out { interpolator -> a ; switch { 0: b, 1: decimator -> c } }
    Head head(1024);
    Decimator dec(256);
    Interpolator interp(192);
    Recorder a(256), b(96), c(32);
    CDspSwitch sw(2);
    Decimator dec2(32);
    head.Connect(&dec);
    dec.Connect(&interp);
    interp.Connect(&a);
    dec.Connect(&sw);
    sw.SetOutput(0, &b);
    sw.SetOutput(1, &dec2);
    dec2.Connect(&c);
    sw.Select(0);

    // Leftovers in the head and the interpolator, which the announcement must clear.
    head.Push(Ramp(1024 + 300));
    const std::vector<CDspConsumer*> leftovers = {&head, &interp};
    for (CDspConsumer* blk : leftovers)
        EXPECT_GT(blk->GetInputBuffer()->GetFilled(), 0) << blk->GetName();

    head.SetSampleRate(2000.0);
    CDspConsumer* copy = dec.GetDownstream();
    struct Expect {
        const CDspConsumer* block;
        double rateKHz;
    };
    const Expect expected[] = {{&head, 2000.0},   {&dec, 2000.0}, {copy, 1000.0},
                               {&interp, 1000.0}, {&a, 2000.0},   {&sw, 1000.0},
                               {&b, 1000.0},      {&dec2, 0.0},   {&c, 0.0}};
    for (const Expect& e : expected)
        EXPECT_EQ(e.block->GetSampleRate(), e.rateKHz) << e.block->GetName();
    for (CDspConsumer* blk : leftovers)
        EXPECT_EQ(blk->GetInputBuffer()->GetFilled(), 0) << blk->GetName();

    sw.Select(1);  // the newly selected branch hears the rate now
    EXPECT_EQ(dec2.GetSampleRate(), 1000.0);
    EXPECT_EQ(c.GetSampleRate(), 500.0);

    // The rate-changing blocks carry data too: every second sample, then each one twice.
    a.blocks.clear();
    head.Push(Ramp(1024));
    const auto out = a.Stream();
    ASSERT_EQ(out.size(), 768u);
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i].re, double(2 * (i / 2))) << i;
    ASSERT_EQ(c.blocks.size(), 8u);
    EXPECT_EQ(c.blocks[7][31].re, 1020.0);
}

// Every consumer reached from `from`, fan-out copies and all switch positions included.
void Collect(CDspConsumer* from, std::vector<CDspConsumer*>& all) {
    if (from == nullptr) return;
    all.push_back(from);
    if (auto* copy = dynamic_cast<CDspCopy*>(from)) {
        for (auto* n = copy->GetConsumers().GetFirst(); n != nullptr; n = n->next)
            Collect(n->consumer, all);
    } else if (auto* sw = dynamic_cast<CDspSwitch*>(from)) {
        for (int i = 0; i < sw->GetOutputCount(); ++i) Collect(sw->GetOutput(i), all);
    } else if (auto* dsp = dynamic_cast<CDsp*>(from)) {
        Collect(dsp->GetDownstream(), all);
    }
}

void ExpectAllHold(CDspConsumer* root, CCriticalSection* lock, size_t blocks, const char* when) {
    std::vector<CDspConsumer*> all;
    Collect(root, all);
    EXPECT_EQ(all.size(), blocks) << when;
    for (const CDspConsumer* c : all)
        EXPECT_EQ(c->GetConsumerLock(), lock) << c->GetName() << " " << when;
}

// An output stage built on its own, bottom up, before any chain feeds it:
// entry -> fan-out { switch { 0: join, 1: nr -> join } ; join2 -> sink }, join -> sink2.
struct Stage {
    Stage() {
        entry.Connect(&sw);
        entry.Connect(&join2);
        sw.SetOutput(0, &join);
        sw.SetOutput(1, &nr);
        nr.Connect(&join);
        join.Connect(&sink2);
        join2.Connect(&sink);
        sw.Select(1);
    }
    static constexpr size_t kBlocks = 10;  // with the copy; join and sink2 reached twice
    CDspDummy entry{512};
    CDspSwitch sw{2};
    CDspDummy nr{256}, join{256}, join2{512};
    Recorder sink{512}, sink2{256};
};

TEST(DspLock, EveryBlockHoldsTheHeadsLockAfterBuildingAndAfterReattachment) {
    Stage stage;
    ExpectAllHold(&stage.entry, nullptr, Stage::kBlocks, "built alone");

    Head local(1024), remote(1024);
    CDspDummy localOut(512), remoteOut(512);
    local.Connect(&localOut);
    remote.Connect(&remoteOut);
    EXPECT_EQ(localOut.GetLock(), local.GetLock());

    localOut.Connect(&stage.entry);
    ExpectAllHold(&stage.entry, local.GetLock(), Stage::kBlocks, "attached to local");

    localOut.Disconnect();
    EXPECT_EQ(localOut.GetDownstream(), nullptr);
    ExpectAllHold(&stage.entry, nullptr, Stage::kBlocks, "detached");

    remoteOut.Connect(&stage.entry);
    ExpectAllHold(&stage.entry, remote.GetLock(), Stage::kBlocks, "re-attached to remote");
    remote.SetSampleRate(125.0);
    remote.Push(Ramp(2048));
    EXPECT_EQ(stage.sink.Stream().size(), 2048u);
    EXPECT_EQ(stage.sink2.Stream().size(), 2048u);

    // Joining through a fan-out or a switch position hands the lock down the same way.
    Stage viaCopy, viaSwitch;
    remoteOut.Connect(&viaCopy.entry);
    ExpectAllHold(&viaCopy.entry, remote.GetLock(), Stage::kBlocks, "through a copy");
    ExpectAllHold(remoteOut.GetDownstream(), remote.GetLock(), 1 + 2 * Stage::kBlocks, "copy");
    stage.sw.SetOutput(0, &viaSwitch.entry);
    ExpectAllHold(&viaSwitch.entry, remote.GetLock(), Stage::kBlocks, "through a switch");
}

TEST(DspLock, ThreadHoldingTheLockMayTakeItAgain) {
    Head head(256);
    CDspSwitch sw(2);
    Recorder a(256), b(256);
    head.Connect(&sw);
    sw.SetOutput(0, &a);
    sw.SetOutput(1, &b);
    {
        // A display refresh holds the chain lock and selects a spectrum switch.
        CDspLockGuard refresh(head.GetLock());
        EXPECT_EQ(sw.Select(1), 0);
        head.Push(Ramp(256));  // and the pushing path takes it once more inside
    }
    EXPECT_EQ(b.blocks.size(), 1u);
    bool released = false;
    std::thread([&] {
        released = head.GetLock()->try_lock();
        if (released) head.GetLock()->unlock();
    }).join();
    EXPECT_TRUE(released);
}

// A gain stage whose gain another thread changes under the block's lock.
class Gain : public CDspDummy {
public:
    Gain() : CDspDummy(128) {}
    void ProcessBlock(void* output, void* input, int count) override {
        for (int i = 0; i < count; ++i) {
            Complex(output)[i] = {Complex(input)[i].re * gain, Complex(input)[i].im * gain};
        }
    }
    double gain = 1.0;
};

TEST(DspLock, PushingThreadAndChangesUnderTheLockDoNotRace) {
    Head head(512);
    Gain gain;
    CDspSwitch sw(2);
    Recorder a(128), b(128);
    head.Connect(&gain);
    gain.Connect(&sw);
    sw.SetOutput(0, &a);
    sw.SetOutput(1, &b);
    sw.Select(0);
    head.SetSampleRate(500.0);

    constexpr int kBlocks = 300;
    std::atomic<bool> pushing{true};
    std::thread acquisition([&] {
        const auto ramp = Ramp(512);
        for (int i = 0; i < kBlocks; ++i) head.Push(ramp);
        pushing = false;
    });
    int changes = 0;
    while (pushing) {
        sw.Select(changes % 2);
        {
            CDspLockGuard guard(gain.GetLock());
            gain.gain = (changes % 2) ? 2.0 : 1.0;
        }
        ++changes;
    }
    acquisition.join();

    // Whole blocks only: each output block is a piece of the ramp at one gain.
    EXPECT_EQ((a.blocks.size() + b.blocks.size()) * 128, size_t{kBlocks} * 512);
    for (const Recorder* r : {&a, &b}) {
        for (const auto& block : r->blocks) {
            const double g = block[1].re - block[0].re;
            ASSERT_TRUE(g == 1.0 || g == 2.0);
            for (size_t i = 1; i < block.size(); ++i) ASSERT_EQ(block[i].re - block[i - 1].re, g);
        }
    }
}

}  // namespace
