// Running the benchmarks of the vector routines once per processor variant this machine can
// run, beside a peer, at the sizes every vector benchmark uses.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "primitives/aligned_memory.h"
#include "primitives/vsp_types.h"
#include "testsupport/variants.h"

namespace variantbench {

// Bytes of the destination vector: a vector in the first-level cache, one in the last-level
// cache of most processors, and one that fits in none.
constexpr int64_t kSizes[] = {16 << 10, 1 << 20, 64 << 20};

// "<op>/<variant>" for every variant this processor runs; fn(state, variant) measures it.
template <typename Fn>
void registerVariants(const std::string& op, Fn fn) {
    for (int v = 0; v < kVspVariantCount; ++v) {
        if (!testsupport::machineRunsVariant(v)) continue;
        auto* b = benchmark::RegisterBenchmark((op + "/" + testsupport::variantCode(v)).c_str(),
                                               [fn, v](benchmark::State& s) { fn(s, v); });
        for (int64_t bytes : kSizes) b->Arg(bytes);
        b->ArgName("bytes");
    }
}

// "<op>/<peer>", measured by fn(state).
template <typename Fn>
void registerPeer(const std::string& op, const std::string& peer, Fn fn) {
    auto* b = benchmark::RegisterBenchmark((op + "/" + peer).c_str(), fn);
    for (int64_t bytes : kSizes) b->Arg(bytes);
    b->ArgName("bytes");
}

// A 64-byte-aligned block of doubles in [-1, 1), released with the object.
class Block {
public:
    explicit Block(int64_t bytes) : data_(vspAlloc_8u(static_cast<int32_t>(bytes))) {
        auto* d = reinterpret_cast<double*>(data_);
        uint64_t x = 0x9E3779B97F4A7C15u;
        for (int64_t i = 0; i < bytes / 8; ++i) {
            x = x * 6364136223846793005u + 1442695040888963407u;
            d[i] = static_cast<double>(x >> 11) * 0x1p-52 - 1.0;
        }
    }
    ~Block() { vspDealloc(data_); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    template <typename T>
    T* as() const {
        return reinterpret_cast<T*>(data_);
    }

private:
    uint8_t* data_;
};

}  // namespace variantbench
