// The sound output's linear resampler against libsamplerate's linear converter on the same
// 512-frame blocks of 16-bit stereo, in frames per second. Ours includes queueing each
// output buffer and the device taking it from the queue; the peer converts to float and
// back, as it must to take and give 16-bit frames.
#include <benchmark/benchmark.h>
#include <samplerate.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/receiver/wave_out.h"
#include "platform/audio/null_audio_sink.h"

namespace {

constexpr int kFrames = 512;
constexpr double kBlockSeconds = 0.016384;

// Four blocks of a 1 kHz tone at half scale, left and right in quadrature.
std::vector<int16_t> ToneBlocks() {
    std::vector<int16_t> v(4 * 2 * kFrames);
    for (int i = 0; i < 4 * kFrames; ++i) {
        const double ph = 2.0 * 3.14159265358979323846 * 1000.0 * i / 31250.0;
        v[2 * i] = static_cast<int16_t>(16383.0 * std::cos(ph));
        v[2 * i + 1] = static_cast<int16_t>(16383.0 * std::sin(ph));
    }
    return v;
}

void BM_WriteResampled(benchmark::State& state) {
    platform::NullAudioSink::Options device;
    device.simulatedClock = true;
    device.periodFrames = kFrames;
    auto owned = std::make_unique<platform::NullAudioSink>(device);
    platform::NullAudioSink* sink = owned.get();
    CWaveOut out(NullNotifier(), std::move(owned));
    if (out.Open() != 1 || out.Start() != 1) {
        state.SkipWithError("the null output did not start");
        return;
    }
    const std::vector<int16_t> blocks = ToneBlocks();
    int b = 0;
    for (auto _ : state) {
        out.WriteResampled(blocks.data() + 2 * kFrames * b);
        sink->AdvanceClock(kBlockSeconds);  // the device takes one block's frames
        b = (b + 1) & 3;
    }
    if (out.GetDropped() != 0) state.SkipWithError("blocks were dropped");
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_SrcLinear(benchmark::State& state) {
    int error = 0;
    SRC_STATE* src = src_new(SRC_LINEAR, 2, &error);
    if (src == nullptr) {
        state.SkipWithError(src_strerror(error));
        return;
    }
    const std::vector<int16_t> blocks = ToneBlocks();
    std::vector<float> in(2 * kFrames), out(2 * (kFrames + 64));
    std::vector<int16_t> out16(out.size());
    int b = 0;
    for (auto _ : state) {
        src_short_to_float_array(blocks.data() + 2 * kFrames * b, in.data(), 2 * kFrames);
        SRC_DATA data{};
        data.data_in = in.data();
        data.data_out = out.data();
        data.input_frames = kFrames;
        data.output_frames = kFrames + 64;
        data.src_ratio = 1.0;
        src_process(src, &data);
        src_float_to_short_array(out.data(), out16.data(), 2 * static_cast<int>(data.output_frames_gen));
        benchmark::DoNotOptimize(out16.data());
        b = (b + 1) & 3;
    }
    src_delete(src);
    state.SetItemsProcessed(state.iterations() * kFrames);
}

BENCHMARK(BM_WriteResampled);
BENCHMARK(BM_SrcLinear);

}  // namespace
