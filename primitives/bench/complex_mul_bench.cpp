// Complex multiply, multiply-accumulate and conjugate on every variant this machine runs,
// against a plain loop at -O3, at 16 KiB, 1 MiB and 64 MiB of destination (each source as
// large). Elements per second.
#include <benchmark/benchmark.h>

#include "primitives/bench/peer_loops.h"
#include "primitives/bench/variant_bench.h"
#include "primitives/complex_mul.h"

namespace {

using variantbench::Block;

// run(src1, src2, dst, len) over vectors of state.range(0) bytes each.
template <typename Run>
void measureComplex(benchmark::State& state, Run run) {
    const int64_t bytes = state.range(0);
    const int64_t len = bytes / static_cast<int64_t>(sizeof(Vsp64fc));
    Block a(bytes), b(bytes), d(bytes);
    for (auto _ : state) {
        run(a.as<Vsp64fc>(), b.as<Vsp64fc>(), d.as<Vsp64fc>(), len);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * len);
}

template <typename Body, typename Loop>
void registerComplex(const char* op, Body body, Loop loop) {
    variantbench::registerVariants(op, [body](benchmark::State& s, int v) {
        measureComplex(s, [&](const Vsp64fc* a, const Vsp64fc* b, Vsp64fc* d, int64_t n) {
            body(v, a, b, d, n);
        });
    });
    variantbench::registerPeer(op, "loop",
                               [loop](benchmark::State& s) { measureComplex(s, loop); });
}

const bool registered = [] {
    registerComplex(
        "vspMul_64fc",
        [](int v, const Vsp64fc* a, const Vsp64fc* b, Vsp64fc* d, int64_t n) {
            own_vsp_Dispatch_vspMul_64fc.body[v](a, b, d, n);
        },
        [](const Vsp64fc* a, const Vsp64fc* b, Vsp64fc* d, int64_t n) {
            peer::mul64fc(a, b, d, n);
        });
    registerComplex(
        "vspMulAccumulate_64fc",
        [](int v, const Vsp64fc* a, const Vsp64fc* b, Vsp64fc* d, int64_t n) {
            own_vsp_Dispatch_vspMulAccumulate_64fc.body[v](a, b, d, n);
        },
        [](const Vsp64fc* a, const Vsp64fc* b, Vsp64fc* d, int64_t n) {
            peer::mulAccumulate64fc(a, b, d, n);
        });
    registerComplex(
        "vspConj_64fc_I",
        [](int v, const Vsp64fc*, const Vsp64fc*, Vsp64fc* d, int64_t n) {
            own_vsp_Dispatch_vspConj_64fc_I.body[v](d, n);
        },
        [](const Vsp64fc*, const Vsp64fc*, Vsp64fc* d, int64_t n) { peer::conj64fc(d, n); });
    return true;
}();

}  // namespace
