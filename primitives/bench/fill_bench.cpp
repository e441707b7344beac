// Fills and clears on every variant this machine runs, against a plain loop at -O3 and
// memset, at 16 KiB, 1 MiB and 64 MiB of destination. Bytes per second of destination.
#include <benchmark/benchmark.h>

#include <cstring>

#include "primitives/bench/peer_loops.h"
#include "primitives/bench/variant_bench.h"
#include "primitives/fill.h"
#include "primitives/tests/clear_bodies.h"

namespace {

using variantbench::Block;

// Runs fill(dst, bytes) over one destination of state.range(0) bytes.
template <typename Fill>
void measureFill(benchmark::State& state, Fill fill) {
    const int64_t bytes = state.range(0);
    Block dst(bytes);
    for (auto _ : state) {
        fill(dst.as<uint8_t>(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

// Each entry with its plain-loop peer and memset, which stores the same number of bytes.
template <typename Body, typename Loop>
void registerFill(const char* op, Body body, Loop loop) {
    variantbench::registerVariants(op, [body](benchmark::State& s, int v) {
        measureFill(s, [&](uint8_t* d, int64_t n) { body(v, d, n); });
    });
    variantbench::registerPeer(op, "loop", [loop](benchmark::State& s) { measureFill(s, loop); });
    variantbench::registerPeer(op, "memset", [](benchmark::State& s) {
        measureFill(s, [](uint8_t* d, int64_t n) { std::memset(d, 0x3F, n); });
    });
}

const bool registered = [] {
    const Vsp64fc complexValue = {0.5, -0.25};
    registerFill(
        "vspSet_64f",
        [](int v, uint8_t* d, int64_t n) {
            own_vsp_Dispatch_vspSet_64f.body[v](0.5, reinterpret_cast<double*>(d), n / 8);
        },
        [](uint8_t* d, int64_t n) { peer::set64f(0.5, reinterpret_cast<double*>(d), n / 8); });
    registerFill(
        "vspSet_64fc",
        [complexValue](int v, uint8_t* d, int64_t n) {
            own_vsp_Dispatch_vspSet_64fc.body[v](complexValue, reinterpret_cast<Vsp64fc*>(d),
                                                 n / 16);
        },
        [complexValue](uint8_t* d, int64_t n) {
            peer::set64fc(complexValue, reinterpret_cast<Vsp64fc*>(d), n / 16);
        });
    registerFill(
        "vspClear_8u", [](int v, uint8_t* d, int64_t n) { kClearBytes[v](d, n); },
        [](uint8_t* d, int64_t n) { peer::clear8u(d, n); });
    registerFill(
        "vspClear_64f",
        [](int v, uint8_t* d, int64_t n) { kClearDoubles[v](reinterpret_cast<double*>(d), n / 8); },
        [](uint8_t* d, int64_t n) { peer::clear8u(d, n); });
    return true;
}();

}  // namespace
