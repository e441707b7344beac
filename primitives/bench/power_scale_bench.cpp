// Power spectrum and scaling on every variant this machine runs, against a plain loop at
// -O3, at 16 KiB, 1 MiB and 64 MiB of destination. Elements per second.
#include <benchmark/benchmark.h>

#include "primitives/bench/peer_loops.h"
#include "primitives/bench/variant_bench.h"
#include "primitives/power_scale.h"

namespace {

using variantbench::Block;

// The factor is so close to 1 that repeated scaling neither overflows nor reaches the
// subnormal range during a run.
constexpr double kFactor = 1.0000001;

// The power spectrum reads twice as many bytes as it writes.
template <typename Run>
void measurePower(benchmark::State& state, Run run) {
    const int64_t bytes = state.range(0);
    const int64_t len = bytes / static_cast<int64_t>(sizeof(double));
    Block src(2 * bytes), dst(bytes);
    for (auto _ : state) {
        run(src.as<Vsp64fc>(), dst.as<double>(), len);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * len);
}

template <typename Run>
void measureScale(benchmark::State& state, Run run) {
    const int64_t bytes = state.range(0);
    const int64_t len = bytes / static_cast<int64_t>(sizeof(double));
    Block v(bytes);
    for (auto _ : state) {
        run(v.as<double>(), len);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * len);
}

const bool registered = [] {
    variantbench::registerVariants("vspMagSquared_64fc", [](benchmark::State& s, int v) {
        measurePower(s, [v](const Vsp64fc* src, double* dst, int64_t n) {
            own_vsp_Dispatch_vspMagSquared_64fc.body[v](src, dst, n);
        });
    });
    variantbench::registerPeer("vspMagSquared_64fc", "loop", [](benchmark::State& s) {
        measurePower(s, [](const Vsp64fc* src, double* dst, int64_t n) {
            peer::magSquared64fc(src, dst, n);
        });
    });
    variantbench::registerVariants("vspScale_64f_I", [](benchmark::State& s, int v) {
        measureScale(s, [v](double* x, int64_t n) {
            own_vsp_Dispatch_vspScale_64f_I.body[v](kFactor, x, n);
        });
    });
    variantbench::registerPeer("vspScale_64f_I", "loop", [](benchmark::State& s) {
        measureScale(s, [](double* x, int64_t n) { peer::scale64f(kFactor, x, n); });
    });
    return true;
}();

}  // namespace
