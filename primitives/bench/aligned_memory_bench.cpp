// Allocation and release of one aligned block, ours against the C library's aligned_alloc,
// at the sizes the DSP buffers and FFT work areas use.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "primitives/aligned_memory.h"

namespace {

void BM_VspAlloc(benchmark::State& state) {
    const auto bytes = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        uint8_t* p = vspAlloc_8u(bytes);
        benchmark::DoNotOptimize(p);
        vspDealloc(p);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_AlignedAlloc(benchmark::State& state) {
    const auto bytes = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void* p = std::aligned_alloc(64, (bytes + 63) / 64 * 64);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_VspAlloc)->Arg(64)->Arg(16 << 10)->Arg(1 << 20);
BENCHMARK(BM_AlignedAlloc)->Arg(64)->Arg(16 << 10)->Arg(1 << 20);

}  // namespace
