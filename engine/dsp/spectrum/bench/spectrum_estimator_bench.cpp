// One spectrum frame of N points, three ways, on the processor variant this machine selects:
//   SpectrumFrame/N  the estimator as the spectrum worker runs it: window, FFT, power with the
//                    halves swapped, noise-floor histogram, shaping, smoothing, dB;
//   SpectrumSteps/N  only the window, FFT, power and dB steps, through the vector library;
//   FftwSteps/N      the same four steps with FFTW 3 (in place, FFTW_MEASURE, one thread) and
//                    plain loops, 10 log10 from the C library. Its window carries the 1/N that
//                    the library's transform applies.
// Every variant reads the same input and writes its own buffers, so no input is refreshed.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <bit>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "engine/dsp/spectrum/spectrum_estimator.h"
#include "fft/fft.h"
#include "primitives/vsp.h"
#include "testsupport/random_vectors.h"

namespace {

// Hann window scaled to sum 1 (FFTW peer) or N (library steps, whose transform divides by N).
std::vector<double> Hann(int n, double sum) {
    std::vector<double> w(n);
    double total = 0.0;
    for (int i = 1; i <= n; ++i) {
        w[i - 1] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / (n + 1));
        total += w[i - 1];
    }
    for (double& x : w) x *= sum / total;
    return w;
}

class Aligned {
public:
    explicit Aligned(int n) : data_(vspAlloc_64fc(n)) {}
    ~Aligned() { vspDealloc(data_); }
    Aligned(const Aligned&) = delete;
    Aligned& operator=(const Aligned&) = delete;
    Vsp64fc* get() const { return data_; }

private:
    Vsp64fc* data_;
};

void BM_SpectrumFrame(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto input = testsupport::randomComplex(n, 11);
    CFFT fft;
    if (fft.Init(n, input.data(), 1) != 1) {
        state.SkipWithError("Init failed");
        return;
    }
    fft.SetSmoothing(0.5);
    for (auto _ : state) {
        fft.Transform();
        benchmark::DoNotOptimize(fft.GetPowerDb());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_SpectrumSteps(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int order = std::countr_zero(static_cast<unsigned>(n));
    const auto input = testsupport::randomComplex(n, 11);
    Aligned window(n), transform(n), power(n), db(n);
    const auto w = Hann(n, n);
    for (int i = 0; i < n; ++i) window.get()[i] = {w[i], 0.0};

    int32_t specBytes = 0, initBytes = 0, workBytes = 0;
    vspFftQuerySize_64fc(order, kFftDivFwdByN, 0, &specBytes, &initBytes, &workBytes);
    uint8_t* spec = vspAlloc_8u(specBytes);
    uint8_t* init = initBytes > 0 ? vspAlloc_8u(initBytes) : nullptr;
    uint8_t* work = workBytes > 0 ? vspAlloc_8u(workBytes) : nullptr;
    FftSpec_64fc* record = nullptr;
    if (vspFftSetup_64fc(&record, order, kFftDivFwdByN, 0, spec, init) != vspStatusOk) {
        state.SkipWithError("set-up failed");
    } else {
        auto* p = reinterpret_cast<double*>(power.get());
        auto* d = reinterpret_cast<double*>(db.get());
        for (auto _ : state) {
            vspMul_64fc(input.data(), window.get(), transform.get(), n);
            vspFftForward_64fc_I(transform.get(), record, work);
            vspMagSquared_64fc(transform.get() + n / 2, p, n / 2);
            vspMagSquared_64fc(transform.get(), p + n / 2, n / 2);
            vspLog10_64f_A26(p, d, n);
            vspScale_64f_I(10.0, d, n);
            benchmark::DoNotOptimize(d);
        }
        state.SetItemsProcessed(state.iterations() * n);
    }
    vspDealloc(work);
    vspDealloc(init);
    vspDealloc(spec);
}

void BM_FftwSteps(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto input = testsupport::randomComplex(n, 11);
    const auto w = Hann(n, 1.0);
    Aligned transform(n);
    std::vector<double> power(n), db(n);
    auto* data = reinterpret_cast<fftw_complex*>(transform.get());
    fftw_plan plan = fftw_plan_dft_1d(n, data, data, FFTW_FORWARD, FFTW_MEASURE);
    for (auto _ : state) {
        Vsp64fc* t = transform.get();
        for (int i = 0; i < n; ++i) t[i] = {input[i].re * w[i], input[i].im * w[i]};
        fftw_execute(plan);
        for (int i = 0; i < n; ++i) {
            const Vsp64fc x = t[(i + n / 2) & (n - 1)];
            power[i] = x.re * x.re + x.im * x.im;
        }
        for (int i = 0; i < n; ++i) db[i] = 10.0 * std::log10(power[i]);
        benchmark::DoNotOptimize(db.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
    fftw_destroy_plan(plan);
}

// The variant the programs run: selected once, before any benchmark.
const bool kSelected = [] {
    vspSelectCpuVariant();
    return true;
}();

BENCHMARK(BM_SpectrumFrame)->Name("SpectrumFrame")->Arg(1024)->Arg(4096)->Arg(16384);
BENCHMARK(BM_SpectrumSteps)->Name("SpectrumSteps")->Arg(1024)->Arg(4096)->Arg(16384);
BENCHMARK(BM_FftwSteps)->Name("FftwSteps")->Arg(1024)->Arg(4096)->Arg(16384);

}  // namespace
