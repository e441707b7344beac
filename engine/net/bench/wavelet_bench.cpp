// The forward wavelet transform per point against GSL's gsl_wavelet_transform_forward with
// its B-spline wavelet 309 on 1024 points; record encode and decode per line at the two
// line lengths the server sends (822 main, 206 passband).
#include <benchmark/benchmark.h>
#include <gsl/gsl_wavelet.h>

#include <algorithm>
#include <vector>

#include "engine/net/wave_filter.h"
#include "engine/net/wavelet_codec.h"
#include "engine/net/wavelet_transform.h"
#include "testsupport/random_vectors.h"

namespace {

// Items are points.
void BM_WaveletForward(benchmark::State& state) {
    const int points = static_cast<int>(state.range(0));
    const std::vector<double> line = testsupport::randomDoubles(points, 1, -130.0, -40.0);
    CQmWaveBior filter;
    CQmWaveletTransform transform(&filter, CQmWaveletCodec::kLevels, points);
    for (auto _ : state) {
        transform.Forward(line.data());
        benchmark::DoNotOptimize(transform.GetDetailBand(0));
    }
    state.SetItemsProcessed(state.iterations() * points);
}
BENCHMARK(BM_WaveletForward)->Arg(1024);

// In place, so each run starts from a fresh copy of the line, as our transform copies it
// into its signal area.
void BM_PeerGslWaveletForward(benchmark::State& state) {
    const int points = static_cast<int>(state.range(0));
    const std::vector<double> line = testsupport::randomDoubles(points, 1, -130.0, -40.0);
    std::vector<double> data(points);
    gsl_wavelet* wavelet = gsl_wavelet_alloc(gsl_wavelet_bspline, 309);
    gsl_wavelet_workspace* work = gsl_wavelet_workspace_alloc(points);
    for (auto _ : state) {
        std::copy(line.begin(), line.end(), data.begin());
        gsl_wavelet_transform_forward(wavelet, data.data(), 1, points, work);
        benchmark::DoNotOptimize(data.data());
    }
    gsl_wavelet_workspace_free(work);
    gsl_wavelet_free(wavelet);
    state.SetItemsProcessed(state.iterations() * points);
}
BENCHMARK(BM_PeerGslWaveletForward)->Arg(1024);

// A spectrum line: a floor with its scatter and a few carriers. Items are lines.
std::vector<double> Line(int points) {
    std::vector<double> line = testsupport::randomDoubles(points, 2, -124.0, -116.0);
    for (int c = 1; c <= 4; ++c) {
        const int at = c * points / 5;
        line[at] = -60.0;
        line[at - 1] = line[at + 1] = -80.0;
    }
    return line;
}

void BM_WaveletEncode(benchmark::State& state) {
    const int points = static_cast<int>(state.range(0));
    const std::vector<double> line = Line(points);
    CQmWaveletCodec codec(points);
    codec.ResetGain(CQmWaveletCodec::kServerGain);
    int length = 0;
    for (auto _ : state) benchmark::DoNotOptimize(codec.Encode(line.data(), length));
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes"] = length;
}
BENCHMARK(BM_WaveletEncode)->Arg(822)->Arg(206);

void BM_WaveletDecode(benchmark::State& state) {
    const int points = static_cast<int>(state.range(0));
    const std::vector<double> line = Line(points);
    CQmWaveletCodec encoder(points);
    encoder.ResetGain(CQmWaveletCodec::kServerGain);
    int length = 0;
    const uint8_t* r = encoder.Encode(line.data(), length);
    const std::vector<uint8_t> record(r, r + length);
    CQmWaveletCodec decoder(points);
    for (auto _ : state) benchmark::DoNotOptimize(decoder.Decode(record.data(), length));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WaveletDecode)->Arg(822)->Arg(206);

}  // namespace
