// What the framework costs per block: 1024-sample blocks pushed through a chain of
// pass-through blocks or into a fan-out, against a plain loop making the same copies of
// the same sizes with the same library copy. Items are samples pushed at the head. Each case
// first selects the processor variant, as the programs do at start-up.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/dsp/framework/dsp_dummy.h"
#include "engine/dsp/framework/tests/dsp_test_blocks.h"
#include "primitives/aligned_memory.h"
#include "primitives/copy.h"
#include "primitives/cpu_features.h"

namespace {

constexpr int kBlock = 1024;

// The end of a chain: takes each block and drops it.
class Sink : public CDspConsumer {
public:
    Sink() : CDspConsumer(kDspType64fc, 0, kBlock) {}
    void OnSampleRateChanged() override {}
    const char* GetName() const override { return "Sink"; }
};

// Push write, head -> first block, ..., last block -> sink: stages + 2 copies per block.
void BM_PassThroughChain(benchmark::State& state) {
    vspSelectCpuVariant();
    const int stages = static_cast<int>(state.range(0));
    dsptest::Head head(kBlock);
    std::vector<std::unique_ptr<CDspDummy>> chain;
    Sink sink;
    CDspProducer* last = &head;
    for (int i = 0; i < stages; ++i) {
        chain.push_back(std::make_unique<CDspDummy>(kBlock));
        last->Connect(chain.back().get());
        last = chain.back().get();
    }
    last->Connect(&sink);
    head.SetSampleRate(2000.0);
    const auto input = dsptest::Ramp(kBlock);
    for (auto _ : state) head.Push(input.data(), kBlock);
    state.SetItemsProcessed(state.iterations() * kBlock);
}

// Push write, head -> copy, copy -> each consumer: consumers + 2 copies per block.
void BM_FanOut(benchmark::State& state) {
    vspSelectCpuVariant();
    const int consumers = static_cast<int>(state.range(0));
    dsptest::Head head(kBlock);
    std::vector<std::unique_ptr<Sink>> sinks;
    for (int i = 0; i < consumers; ++i) {
        sinks.push_back(std::make_unique<Sink>());
        head.Connect(sinks.back().get());
    }
    head.SetSampleRate(2000.0);
    const auto input = dsptest::Ramp(kBlock);
    for (auto _ : state) head.Push(input.data(), kBlock);
    state.SetItemsProcessed(state.iterations() * kBlock);
}

// The same number of 1024-sample copies between aligned buffers, nothing else.
void BM_PlainCopies(benchmark::State& state) {
    vspSelectCpuVariant();
    const int copies = static_cast<int>(state.range(0)) + 2;
    std::vector<Vsp64fc*> buffers(copies + 1);
    for (auto& b : buffers) b = vspAlloc_64fc(kBlock);
    const auto input = dsptest::Ramp(kBlock);
    vspCopy_64fc(input.data(), buffers[0], kBlock);
    for (auto _ : state) {
        for (int i = 0; i < copies; ++i) vspCopy_64fc(buffers[i], buffers[i + 1], kBlock);
        benchmark::DoNotOptimize(buffers[copies]);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    for (auto* b : buffers) vspDealloc(b);
}

BENCHMARK(BM_PassThroughChain)->Arg(1)->Arg(4)->Arg(16);
BENCHMARK(BM_FanOut)->Arg(2)->Arg(4)->Arg(8);
BENCHMARK(BM_PlainCopies)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16);

}  // namespace
