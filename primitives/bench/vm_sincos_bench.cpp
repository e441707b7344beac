// Vector sine and cosine of 1024 and 16384 doubles: our kernels of every variant and slot against SLEEF
// (1.0-ulp and 3.5-ulp forms, SSE and AVX2), the C library's vector forms (SSE and AVX2) and
// its scalar sin/cos, on the same buffers. Argument ranges: |x| < 4 (twiddle angles), |x| < 60000
// (the table path of the 53-bit class) and |x| < 1e6 (its exact reduction).
#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <cmath>
#include <random>
#include <vector>

#include "primitives/vmath/vm_kernels.h"
#include "testsupport/variants.h"

// The peers, declared here because their own headers declare the AVX2 forms only when the
// whole file is built for AVX2.
extern "C" {
// Names follow the x86 vector function ABI: _ZGVb is the 128-bit form and _ZGVd the 256-bit one,
// N2 and N4 give the lane count, and v marks one vector argument.
__m128d Sleef_sind2_u10(__m128d);
__m128d Sleef_sind2_u35(__m128d);
__m128d Sleef_cosd2_u10(__m128d);
__m128d Sleef_cosd2_u35(__m128d);
__m256d Sleef_sind4_u10avx2(__m256d);
__m256d Sleef_sind4_u35avx2(__m256d);
__m256d Sleef_cosd4_u10avx2(__m256d);
__m256d Sleef_cosd4_u35avx2(__m256d);
__m128d _ZGVbN2v_sin(__m128d);
__m128d _ZGVbN2v_cos(__m128d);
__m256d _ZGVdN4v_sin(__m256d);
__m256d _ZGVdN4v_cos(__m256d);
}

namespace {

// Indexed by range(0); buffersFor draws uniformly from [-r, r) with r taken from here.
const double kRanges[] = {4.0, 60000.0, 1e6};
// Must stay in step with kRanges, one label per index, since both are read at the same range(0).
const char* const kRangeLabels[] = {"|x|<4", "|x|<6e4", "|x|<1e6"};

struct Buffers {
    std::vector<double> x, y;
    // An int, because the kernels and the loops below index with int.
    int length() const { return static_cast<int>(x.size()); }
};

// The seed is fixed at 7, so every benchmark with the same range and length gets the same inputs
// and the kernels are timed on identical data; y starts as zeros.
Buffers buffersFor(benchmark::State& state) {
    const int range = static_cast<int>(state.range(0));
    // range(0) indexes both arrays unchecked, so it must be 0, 1 or 2.
    state.SetLabel(kRangeLabels[range]);
    std::mt19937_64 gen(7);
    std::uniform_real_distribution<double> dist(-kRanges[range], kRanges[range]);
    const auto length = static_cast<size_t>(state.range(1));
    Buffers b{std::vector<double>(length), std::vector<double>(length)};
    for (double& v : b.x) v = dist(gen);
    return b;
}

// Items are iterations times length, so the reported rate is elements per second.
void finish(benchmark::State& state, const Buffers& b) {
    benchmark::DoNotOptimize(b.y.data());
    state.SetItemsProcessed(state.iterations() * b.length());
}

// kVariant: the processor variant whose instructions the kernel uses.
template <VspVmKernel Kernel, int kVariant = kVspVariantSa>
void BM_Ours(benchmark::State& state) {
    // Skipped before any buffer is built; pt and sa kernels use the default kVariant, so they are
    // skipped wherever sa is.
    if (!testsupport::machineRunsVariant(kVariant)) {
        state.SkipWithError("this processor lacks the variant's instructions");
        return;
    }
    Buffers b = buffersFor(state);
    for (auto _ : state) {
        Kernel(b.x.data(), b.y.data(), b.length());
        // Forces each pass's stores to count, so the compiler cannot merge or drop repeated
        // passes.
        benchmark::ClobberMemory();
    }
    finish(state, b);
}

// Two doubles per step and no tail, so the length must be even; 1024 and 16384 are.
template <__m128d (*Fn)(__m128d)>
void BM_Sse(benchmark::State& state) {
    Buffers b = buffersFor(state);
    for (auto _ : state) {
        for (int i = 0; i < b.length(); i += 2) {
            _mm_storeu_pd(&b.y[i], Fn(_mm_loadu_pd(&b.x[i])));
        }
        benchmark::ClobberMemory();
    }
    finish(state, b);
}

// The target attribute lets this loop use AVX2 without building the whole file for it; it runs
// only after BM_Avx2 confirms support, and the length must be a multiple of 4.
template <__m256d (*Fn)(__m256d)>
__attribute__((target("avx2,fma"))) void avx2Loop(const double* x, double* y, int length) {
    for (int i = 0; i < length; i += 4) _mm256_storeu_pd(&y[i], Fn(_mm256_loadu_pd(&x[i])));
}

template <__m256d (*Fn)(__m256d)>
void BM_Avx2(benchmark::State& state) {
    // Both features are checked because avx2Loop is compiled for both.
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) {
        state.SkipWithError("no AVX2 on this processor");
        return;
    }
    Buffers b = buffersFor(state);
    for (auto _ : state) {
        avx2Loop<Fn>(b.x.data(), b.y.data(), b.length());
        benchmark::ClobberMemory();
    }
    finish(state, b);
}

// Takes a plain function pointer, so it needs a single unambiguous address.
template <double (*Fn)(double)>
void BM_Scalar(benchmark::State& state) {
    Buffers b = buffersFor(state);
    for (auto _ : state) {
        for (int i = 0; i < b.length(); ++i) b.y[i] = Fn(b.x[i]);
        benchmark::ClobberMemory();
    }
    finish(state, b);
}

// Wrappers, because std::sin and std::cos are overloaded and their addresses do not make a
// template argument without a cast.
double libSin(double x) { return std::sin(x); }
double libCos(double x) { return std::cos(x); }

// range(0): argument range; range(1): vector length.
#define VM_RANGES ArgsProduct({{0, 1, 2}, {1024, 16384}})

BENCHMARK(BM_Ours<pt_ownVmSin>)->VM_RANGES;
BENCHMARK(BM_Ours<sa_ownVmSin_A53>)->VM_RANGES;
BENCHMARK(BM_Ours<sa_ownVmSin_A26>)->VM_RANGES;
BENCHMARK(BM_Ours<sb_ownVmSin_Slot0, kVspVariantSb>)->VM_RANGES;
BENCHMARK(BM_Ours<sb_ownVmSin_A53, kVspVariantSb>)->VM_RANGES;
BENCHMARK(BM_Ours<sb_ownVmSin_A26, kVspVariantSb>)->VM_RANGES;
BENCHMARK(BM_Ours<va_ownVmSin_Slot0, kVspVariantVa>)->VM_RANGES;
BENCHMARK(BM_Ours<va_ownVmSin_A53, kVspVariantVa>)->VM_RANGES;
BENCHMARK(BM_Ours<va_ownVmSin_A26, kVspVariantVa>)->VM_RANGES;
BENCHMARK(BM_Ours<vb_ownVmSin_Slot0, kVspVariantVb>)->VM_RANGES;
BENCHMARK(BM_Ours<vb_ownVmSin_A53, kVspVariantVb>)->VM_RANGES;
BENCHMARK(BM_Ours<vb_ownVmSin_A26, kVspVariantVb>)->VM_RANGES;
BENCHMARK(BM_Sse<Sleef_sind2_u10>)->VM_RANGES;
BENCHMARK(BM_Sse<Sleef_sind2_u35>)->VM_RANGES;
BENCHMARK(BM_Avx2<Sleef_sind4_u10avx2>)->VM_RANGES;
BENCHMARK(BM_Avx2<Sleef_sind4_u35avx2>)->VM_RANGES;
BENCHMARK(BM_Sse<_ZGVbN2v_sin>)->VM_RANGES;
BENCHMARK(BM_Avx2<_ZGVdN4v_sin>)->VM_RANGES;
BENCHMARK(BM_Scalar<libSin>)->VM_RANGES;

BENCHMARK(BM_Ours<pt_ownVmCos>)->VM_RANGES;
BENCHMARK(BM_Ours<sa_ownVmCos_A53>)->VM_RANGES;
BENCHMARK(BM_Ours<sa_ownVmCos_A26>)->VM_RANGES;
BENCHMARK(BM_Ours<sb_ownVmCos_Slot0, kVspVariantSb>)->VM_RANGES;
BENCHMARK(BM_Ours<sb_ownVmCos_A53, kVspVariantSb>)->VM_RANGES;
BENCHMARK(BM_Ours<sb_ownVmCos_A26, kVspVariantSb>)->VM_RANGES;
// The cosine list also has an sc kernel, which the sine list has not.
BENCHMARK(BM_Ours<sc_ownVmCos_A26, kVspVariantSc>)->VM_RANGES;
BENCHMARK(BM_Ours<va_ownVmCos_Slot0, kVspVariantVa>)->VM_RANGES;
BENCHMARK(BM_Ours<va_ownVmCos_A53, kVspVariantVa>)->VM_RANGES;
BENCHMARK(BM_Ours<va_ownVmCos_A26, kVspVariantVa>)->VM_RANGES;
BENCHMARK(BM_Ours<vb_ownVmCos_Slot0, kVspVariantVb>)->VM_RANGES;
BENCHMARK(BM_Ours<vb_ownVmCos_A53, kVspVariantVb>)->VM_RANGES;
BENCHMARK(BM_Ours<vb_ownVmCos_A26, kVspVariantVb>)->VM_RANGES;
BENCHMARK(BM_Sse<Sleef_cosd2_u10>)->VM_RANGES;
BENCHMARK(BM_Sse<Sleef_cosd2_u35>)->VM_RANGES;
BENCHMARK(BM_Avx2<Sleef_cosd4_u10avx2>)->VM_RANGES;
BENCHMARK(BM_Avx2<Sleef_cosd4_u35avx2>)->VM_RANGES;
BENCHMARK(BM_Sse<_ZGVbN2v_cos>)->VM_RANGES;
BENCHMARK(BM_Avx2<_ZGVdN4v_cos>)->VM_RANGES;
BENCHMARK(BM_Scalar<libCos>)->VM_RANGES;

}  // namespace
