// Copy and move of every variant this machine runs against the C library's memcpy and
// memmove, on the same 64-byte-aligned buffers: 16 KiB (cache-resident), 1 MiB (in the
// second- and third-level caches) and 64 MiB (mostly from memory). Moves slide a window down by 1
// KiB, as the FFT queue does with its unconsumed tail.
//
// The SSE2-family kernels stream only on a processor whose CPUID leaf 2 names a cache of
// 512 KiB or more, from half its size on; the "streaming" rows present such a processor
// (512 KiB) so that their 64-MiB copies stream on any machine.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "primitives/aligned_memory.h"
#include "primitives/copy.h"
#include "primitives/cpu_features.h"
#include "primitives/move.h"
#include "testsupport/fake_cpu.h"
#include "testsupport/variants.h"

namespace {

constexpr size_t kSlideBytes = 1024;

// Both buffers are filled once, outside the timed loop, so no page fault is timed.
class Buffers {
public:
    explicit Buffers(size_t bytes)
        : src_(vspAlloc_8u(static_cast<int32_t>(bytes + kSlideBytes))),
          dst_(vspAlloc_8u(static_cast<int32_t>(bytes + kSlideBytes))) {
        std::memset(src_, 0x5A, bytes + kSlideBytes);
        std::memset(dst_, 0, bytes + kSlideBytes);
    }
    ~Buffers() {
        vspDealloc(src_);
        vspDealloc(dst_);
    }
    uint8_t* src() { return src_; }
    uint8_t* dst() { return dst_; }

private:
    uint8_t* src_;
    uint8_t* dst_;
};

void copyOurs(benchmark::State& state, int variant) {
    const auto bytes = static_cast<size_t>(state.range(0));
    testsupport::ScopedVariant scoped(variant);
    Buffers b(bytes);
    for (auto _ : state) {
        vspCopy_8u(b.src(), b.dst(), static_cast<int32_t>(bytes));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void copyLibrary(benchmark::State& state) {
    const auto bytes = static_cast<size_t>(state.range(0));
    Buffers b(bytes);
    for (auto _ : state) {
        std::memcpy(b.dst(), b.src(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void moveOurs(benchmark::State& state, int variant) {
    const auto bytes = static_cast<size_t>(state.range(0));
    testsupport::ScopedVariant scoped(variant);
    Buffers b(bytes);
    const auto* from = reinterpret_cast<const Vsp64fc*>(b.dst() + kSlideBytes);
    auto* to = reinterpret_cast<Vsp64fc*>(b.dst());
    for (auto _ : state) {
        vspMove_64fc(from, to, static_cast<int32_t>(bytes / sizeof(Vsp64fc)));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void moveLibrary(benchmark::State& state) {
    const auto bytes = static_cast<size_t>(state.range(0));
    Buffers b(bytes);
    for (auto _ : state) {
        std::memmove(b.dst(), b.dst() + kSlideBytes, bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void copyStreaming(benchmark::State& state, int variant) {
    testsupport::FakeCpu intel = testsupport::intelWithSmallCache();
    testsupport::ScopedFakeCpu fake(intel);
    copyOurs(state, variant);
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(16 << 10)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMicrosecond);
}

const bool kRegistered = [] {
    benchmark::RegisterBenchmark("Copy/memcpy", copyLibrary)->Apply(sizes);
    for (int v = 0; v < kVspVariantCount; ++v) {
        if (!testsupport::machineRunsVariant(v)) continue;
        const std::string code = testsupport::variantCode(v);
        benchmark::RegisterBenchmark(("Copy/" + code).c_str(), copyOurs, v)->Apply(sizes);
    }
    for (int v : {kVspVariantSa, kVspVariantSb, kVspVariantSc}) {
        if (!testsupport::machineRunsVariant(v)) continue;
        const std::string name = std::string("Copy/") + testsupport::variantCode(v) + "-streaming";
        benchmark::RegisterBenchmark(name.c_str(), copyStreaming, v)
            ->Arg(64 << 20)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("Move/memmove", moveLibrary)->Apply(sizes);
    for (int v = 0; v < kVspVariantCount; ++v) {
        if (!testsupport::machineRunsVariant(v)) continue;
        const std::string code = testsupport::variantCode(v);
        benchmark::RegisterBenchmark(("Move/" + code).c_str(), moveOurs, v)->Apply(sizes);
    }
    return true;
}();

}  // namespace
