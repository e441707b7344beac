// The forward transform of each variant this machine runs beside FFTW 3 (in place, one
// thread, planned with FFTW_MEASURE and with FFTW_PATIENT) on the same 64-byte-aligned buffer. Each iteration first copies
// fresh input into the buffer, outside the timed region: repeated transforms of their own
// output would run into infinities. Times are per transform (manual timing around the call).
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "fft/fft.h"
#include "primitives/aligned_memory.h"
#include "testsupport/random_vectors.h"
#include "testsupport/variants.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Bodies {
    decltype(&pt_vspFftQuerySize_64fc) query;
    decltype(&pt_vspFftSetup_64fc) setup;
    decltype(&pt_vspFftForward_64fc_I) forward;
};
#define TOLVANE_FFT_BODIES_OF(prefix, index) \
    {prefix##_vspFftQuerySize_64fc, prefix##_vspFftSetup_64fc, prefix##_vspFftForward_64fc_I},
const Bodies kBodies[kVspVariantCount] = {VSP_VARIANTS(TOLVANE_FFT_BODIES_OF)};
#undef TOLVANE_FFT_BODIES_OF

// One 64-byte-aligned data buffer shared in shape by both peers, and the input it is
// refreshed from.
class Signal {
public:
    explicit Signal(int32_t order)
        : n_(1 << order), data_(vspAlloc_64fc(n_)), input_(testsupport::randomComplex(n_, 7)) {}
    ~Signal() { vspDealloc(data_); }
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    Vsp64fc* data() { return data_; }
    int32_t size() const { return n_; }
    void refresh() { std::memcpy(data_, input_.data(), sizeof(Vsp64fc) * n_); }

private:
    int32_t n_;
    Vsp64fc* data_;
    std::vector<Vsp64fc> input_;
};

template <typename Transform>
void timeTransforms(benchmark::State& state, Signal& signal, Transform&& transform) {
    for (auto _ : state) {
        signal.refresh();
        const auto start = Clock::now();
        transform();
        const auto stop = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
    state.SetItemsProcessed(state.iterations() * signal.size());
}

void BM_Ours(benchmark::State& state, int variant, int32_t order) {
    const Bodies& b = kBodies[variant];
    int32_t specBytes = 0, initBytes = 0, workBytes = 0;
    b.query(order, kFftNoDivByAny, 0, &specBytes, &initBytes, &workBytes);
    uint8_t* spec = vspAlloc_8u(specBytes);
    uint8_t* init = initBytes > 0 ? vspAlloc_8u(initBytes) : nullptr;
    uint8_t* work = workBytes > 0 ? vspAlloc_8u(workBytes) : nullptr;
    FftSpec_64fc* record = nullptr;
    if (b.setup(&record, order, kFftNoDivByAny, 0, spec, init) != vspStatusOk) {
        state.SkipWithError("set-up failed");
    } else {
        Signal signal(order);
        timeTransforms(state, signal, [&] { b.forward(signal.data(), record, work); });
    }
    vspDealloc(work);
    vspDealloc(init);
    vspDealloc(spec);
}

// The peer: FFTW 3 as Debian builds it (no AVX2 or FMA codelets), in place, one thread,
// planned with `flags` (FFTW_MEASURE or FFTW_PATIENT).
void BM_Fftw(benchmark::State& state, int32_t order, unsigned flags) {
    Signal signal(order);
    auto* data = reinterpret_cast<fftw_complex*>(signal.data());
    // Planning overwrites the buffer; the input is copied in afterwards.
    fftw_plan plan = fftw_plan_dft_1d(signal.size(), data, data, FFTW_FORWARD, flags);
    timeTransforms(state, signal, [&] { fftw_execute(plan); });
    fftw_destroy_plan(plan);
}

// Every order from 6 to 20; at each order the peers and our variants run one after another,
// so that a change in the machine's load or clock touches both sides alike.
const bool kRegistered = [] {
    for (int32_t order = 6; order <= 20; ++order) {
        const std::string suffix = "/" + std::to_string(order);
        benchmark::RegisterBenchmark(("FftwMeasure" + suffix).c_str(), BM_Fftw, order,
                                     unsigned{FFTW_MEASURE})
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("FftwPatient" + suffix).c_str(), BM_Fftw, order,
                                     unsigned{FFTW_PATIENT})
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
        for (int v = 0; v < kVspVariantCount; ++v) {
            if (!testsupport::machineRunsVariant(v)) continue;
            const std::string name =
                std::string("FftForward/") + testsupport::variantCode(v) + suffix;
            benchmark::RegisterBenchmark(name.c_str(), BM_Ours, v, order)
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond);
        }
    }
    return true;
}();

}  // namespace
