// Scene generation of the simulated receiver at 2000 kS/s: the default scene (three
// modulated carriers over noise) made into the stream's 6144-byte blocks, one transfer of 16
// blocks (8.192 ms of signal) per iteration, as the bus makes them at the receiver's own
// tuning of 14 MHz. From the loop (what the simulator does) against every sample computed
// (what a scene that does not repeat costs), and a plain peer that calls the library sine
// for every sample and draws normal noise, on the same block size. "realtime" is seconds of
// signal made per CPU second; one core's share is its inverse.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>

#include "platform/usb/sim_stream.h"

namespace platform {
namespace {

constexpr double kRateHz = 2000000;
constexpr double kLoHz = 14000000;

void Report(benchmark::State& state, int blocksPerIteration = 1) {
    const double samples = static_cast<double>(state.iterations()) * blocksPerIteration * kSimBlockSamples;
    state.SetItemsProcessed(static_cast<std::int64_t>(samples));
    state.counters["realtime"] = benchmark::Counter(samples / kRateHz, benchmark::Counter::kIsRate);
}

// The tuning word the receiver sends for 14 MHz with its 80 MHz clock: 0.0037 Hz above.
constexpr double kTunedLoHz = 751619277.0 * 80e6 / 4294967296.0;
constexpr int kTransferBlocks = 16;

template <SimSceneRendering kRendering>
void BM_SceneTransfer(benchmark::State& state) {
    SimSampleSource source;
    source.UseScene(DefaultSimScene(), kRendering);
    std::array<std::uint8_t, kSimBlockBytes> block;
    const SimFrontEnd frontEnd{kRateHz, kTunedLoHz, 0, false};
    source.WriteBlock(block, frontEnd);  // the loop is made here, once per stream
    for (auto _ : state) {
        for (int b = 0; b < kTransferBlocks; ++b) {
            source.WriteBlock(block, frontEnd);
            benchmark::DoNotOptimize(block.data());
        }
    }
    Report(state, kTransferBlocks);
}

void BM_CounterBlocks(benchmark::State& state) {
    SimSampleSource source;
    std::array<std::uint8_t, kSimBlockBytes> block;
    const SimFrontEnd frontEnd{kRateHz, kLoHz, 0, false};
    for (auto _ : state) {
        source.WriteBlock(block, frontEnd);
        benchmark::DoNotOptimize(block.data());
    }
    Report(state);
}

// The peer: the same three carriers and noise with a sine and cosine per sample and line.
void BM_PlainSineBlocks(benchmark::State& state) {
    const SimScene scene = DefaultSimScene();
    std::mt19937_64 random(1);
    std::normal_distribution<double> normal(0.0, std::pow(10.0, 0.05 * scene.noiseDbfsPerHz) *
                                                     std::sqrt(kRateHz / 2));
    std::array<std::uint8_t, kSimBlockBytes> block;
    std::uint64_t n = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < kSimBlockSamples; ++i, ++n) {
            const double t = static_cast<double>(n) / kRateHz;
            std::complex<double> x(normal(random), normal(random));
            for (const auto& c : scene.carriers) {
                const double a = std::pow(10.0, 0.05 * c.levelDbfs);
                const double f = c.frequencyHz - kLoHz;
                double envelope = 1.0;
                if (c.modulation == SimModulation::kAm)
                    envelope += c.amDepth * std::cos(2 * std::numbers::pi * c.toneHz * t);
                if (c.modulation == SimModulation::kCw && std::fmod(t, c.cwPeriodS) >= 0.5 * c.cwPeriodS)
                    envelope = 0;
                const double shift = c.modulation == SimModulation::kUsbTone ? c.toneHz : 0.0;
                x += std::polar(a * envelope, 2 * std::numbers::pi * (f + shift) * t);
            }
            const auto re = static_cast<std::int32_t>(std::lround(x.real() * 8388607));
            const auto im = static_cast<std::int32_t>(std::lround(x.imag() * 8388607));
            std::uint8_t* p = &block[6 * i];
            p[0] = static_cast<std::uint8_t>(re);
            p[1] = static_cast<std::uint8_t>(re >> 8);
            p[2] = static_cast<std::uint8_t>(re >> 16);
            p[3] = static_cast<std::uint8_t>(im);
            p[4] = static_cast<std::uint8_t>(im >> 8);
            p[5] = static_cast<std::uint8_t>(im >> 16);
        }
        benchmark::DoNotOptimize(block.data());
    }
    Report(state);
}

BENCHMARK_TEMPLATE(BM_SceneTransfer, SimSceneRendering::kLoop);
BENCHMARK_TEMPLATE(BM_SceneTransfer, SimSceneRendering::kDirect);
BENCHMARK(BM_PlainSineBlocks);
BENCHMARK(BM_CounterBlocks);

}  // namespace
}  // namespace platform
