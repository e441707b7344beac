// The impulse blankers and the LMS noise reduction, switched on. The peer library has no
// counterpart of these blocks; the figures stand alone. Items are samples. The wide blanker
// runs with its SSE2 passes (body:0) and with the processor's own (body:1).
#include <benchmark/benchmark.h>

#include "engine/dsp/framework/bench/block_driver.h"
#include "engine/dsp/framework/bench/kernel_body.h"
#include "engine/dsp/noise/lms_noise_red.h"
#include "engine/dsp/noise/noise_blanker.h"
#include "engine/dsp/noise/noise_blanker_vs.h"

namespace {

void BM_NoiseBlanker(benchmark::State& state) {
    CDspNoiseBlanker nb(1024);
    filterbench::BlockDriver driver(nb, 2000.0, 1024);
    nb.SetEnabled(1);
    nb.SetLevel(-100.0);
    const filterbench::KernelBody body(state.range(0));
    for (auto _ : state) state.SetItemsProcessed(state.items_processed() + driver.Step());
}
BENCHMARK(BM_NoiseBlanker)->ArgName("body")->Arg(0)->Arg(1);

void BM_NoiseBlankerVS(benchmark::State& state) {
    CDspNoiseBlankerVS nb;
    filterbench::BlockDriver driver(nb, 62.5, 512);
    nb.SetEnabled(1);
    nb.SetLevel(-100.0);
    for (auto _ : state) state.SetItemsProcessed(state.items_processed() + driver.Step());
}
BENCHMARK(BM_NoiseBlankerVS);

void BM_LMSNoiseRed(benchmark::State& state) {
    CDspLMSNoiseRed nr;
    filterbench::BlockDriver driver(nr, 31.25, 256);
    for (auto _ : state) state.SetItemsProcessed(state.items_processed() + driver.Step());
}
BENCHMARK(BM_LMSNoiseRed);

void BM_LMSNoiseRedSubSampled(benchmark::State& state) {
    CDspLMSNoiseRedSubSampled nr;
    filterbench::BlockDriver driver(nr, 31.25, 256);
    nr.Reset();
    for (auto _ : state) state.SetItemsProcessed(state.items_processed() + driver.Step());
}
BENCHMARK(BM_LMSNoiseRedSubSampled);

}  // namespace
