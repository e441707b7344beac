// Vector decimal logarithm of power-spectrum-like data (positive, log-uniform over 2^-60 ..
// 2^40): our kernels and the dispatch entry against SLEEF (1.0-ulp forms: SSE2, AVX, AVX2),
// the C library's vector forms (SSE2, AVX2) and its scalar log10, on the same buffers. Each
// benchmark also reports its largest error over the buffer, in ulp ("ulp") and absolute
// ("abs"), measured against log10l.
#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "primitives/cpu_features.h"
#include "primitives/vmath/log10_kernels.h"
#include "testsupport/ulp.h"
#include "testsupport/variants.h"

// The peers, declared here because their own headers declare the AVX forms only when the
// whole file is built for AVX.
extern "C" {
__m128d Sleef_log10d2_u10sse2(__m128d);
__m256d Sleef_log10d4_u10avx(__m256d);
__m256d Sleef_log10d4_u10avx2(__m256d);
__m128d _ZGVbN2v_log10(__m128d);
__m256d _ZGVdN4v_log10(__m256d);
}

namespace {

struct Buffers {
    std::vector<double> x, y;
};

Buffers buffersFor(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    std::mt19937_64 gen(7);
    std::uniform_real_distribution<double> unit(1.0, 2.0);
    std::uniform_int_distribution<int> exponent(-60, 40);
    Buffers b{std::vector<double>(n), std::vector<double>(n)};
    for (double& v : b.x) v = std::ldexp(unit(gen), exponent(gen));
    return b;
}

void finish(benchmark::State& state, const Buffers& b) {
    double ulps = 0.0, abs = 0.0;
    for (size_t i = 0; i < b.x.size(); ++i) {
        const long double exact = std::log10(static_cast<long double>(b.x[i]));
        ulps = std::max(ulps, testsupport::ulpError(b.y[i], exact));
        abs = std::max(abs, static_cast<double>(std::fabs(b.y[i] - exact)));
    }
    state.counters["ulp"] = ulps;
    state.counters["abs"] = abs;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// kVariant: the processor variant whose instructions the kernel uses.
template <VspVmKernel Kernel, int kVariant = kVspVariantPt>
void BM_Ours(benchmark::State& state) {
    if (!testsupport::machineRunsVariant(kVariant)) {
        state.SkipWithError("this processor lacks the variant's instructions");
        return;
    }
    Buffers b = buffersFor(state);
    const auto n = static_cast<int32_t>(b.x.size());
    for (auto _ : state) {
        Kernel(b.x.data(), b.y.data(), n);
        benchmark::ClobberMemory();
    }
    finish(state, b);
}

// The entry as the receiver calls it, after the processor selection.
void BM_Entry(benchmark::State& state) {
    vspSelectCpuVariant();
    BM_Ours<vspLog10_64f_A26>(state);
}

template <__m128d (*Fn)(__m128d)>
void BM_Sse(benchmark::State& state) {
    Buffers b = buffersFor(state);
    for (auto _ : state) {
        for (size_t i = 0; i < b.x.size(); i += 2) {
            _mm_storeu_pd(&b.y[i], Fn(_mm_loadu_pd(&b.x[i])));
        }
        benchmark::ClobberMemory();
    }
    finish(state, b);
}

template <__m256d (*Fn)(__m256d)>
__attribute__((target("avx2,fma"))) void avxLoop(const double* x, double* y, size_t n) {
    for (size_t i = 0; i < n; i += 4) _mm256_storeu_pd(&y[i], Fn(_mm256_loadu_pd(&x[i])));
}

template <__m256d (*Fn)(__m256d)>
void BM_Avx(benchmark::State& state) {
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) {
        state.SkipWithError("no AVX2 on this processor");
        return;
    }
    Buffers b = buffersFor(state);
    for (auto _ : state) {
        avxLoop<Fn>(b.x.data(), b.y.data(), b.x.size());
        benchmark::ClobberMemory();
    }
    finish(state, b);
}

void BM_Scalar(benchmark::State& state) {
    Buffers b = buffersFor(state);
    for (auto _ : state) {
        for (size_t i = 0; i < b.x.size(); ++i) b.y[i] = std::log10(b.x[i]);
        benchmark::ClobberMemory();
    }
    finish(state, b);
}

#define VM_SIZES Arg(1024)->Arg(16384)

BENCHMARK(BM_Entry)->VM_SIZES;
BENCHMARK(BM_Ours<vb_ownVmLog10_A26, kVspVariantVb>)->VM_SIZES;
BENCHMARK(BM_Ours<vb_ownVmLog10_Slot0, kVspVariantVb>)->VM_SIZES;
BENCHMARK(BM_Ours<vb_ownVmLog10_A53, kVspVariantVb>)->VM_SIZES;
BENCHMARK(BM_Ours<va_ownVmLog10_Slot0, kVspVariantVa>)->VM_SIZES;
BENCHMARK(BM_Ours<va_ownVmLog10_A53, kVspVariantVa>)->VM_SIZES;
BENCHMARK(BM_Ours<sc_ownVmLog10_Slot0, kVspVariantSc>)->VM_SIZES;
BENCHMARK(BM_Ours<sb_ownVmLog10_Slot0, kVspVariantSb>)->VM_SIZES;
BENCHMARK(BM_Ours<sa_ownVmLog10_A26, kVspVariantSa>)->VM_SIZES;
BENCHMARK(BM_Ours<sa_ownVmLog10_A53, kVspVariantSa>)->VM_SIZES;
BENCHMARK(BM_Ours<pt_ownVmLog10>)->VM_SIZES;
BENCHMARK(BM_Avx<Sleef_log10d4_u10avx2>)->VM_SIZES;
BENCHMARK(BM_Avx<Sleef_log10d4_u10avx>)->VM_SIZES;
BENCHMARK(BM_Sse<Sleef_log10d2_u10sse2>)->VM_SIZES;
BENCHMARK(BM_Avx<_ZGVdN4v_log10>)->VM_SIZES;
BENCHMARK(BM_Sse<_ZGVbN2v_log10>)->VM_SIZES;
BENCHMARK(BM_Scalar)->VM_SIZES;

}  // namespace
