#include "platform/usb/sim_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace platform {
namespace {

// The receiver's tuning word for 14 MHz with its 80 MHz clock lands 0.0037 Hz above: a
// tuning off every loop's grid.
constexpr double kTuned14MHz = 751619277.0 * 80e6 / 4294967296.0;

struct SceneStep {
    int chunks;  // of kSimSceneChunkSamples
    double loHz;
    double gain;
    std::size_t loopSamples;  // the loop expected, 0: computed directly
    int skippedChunks = 0;    // skipped after the step
};

struct LoopCase {
    const char* name;
    SimScene scene;
    double rateHz;
    std::vector<SceneStep> steps;
};

SimScene TwoSidebandFm() {
    SimScene scene;
    SimCarrier fm{7012345.6, -20, SimModulation::kFm};
    SimCarrier lsb{7012345.6, -30, SimModulation::kLsbTone};
    scene.carriers = {fm, lsb};
    return scene;
}

SimScene LongCw() {
    SimScene scene;
    SimCarrier cw{3500000, -30, SimModulation::kCw};
    cw.cwPeriodS = 1000;
    scene.carriers = {cw};
    return scene;
}

SimScene WithoutNoise(SimScene scene) {
    scene.noiseDbfsPerHz = -std::numeric_limits<double>::infinity();
    return scene;
}

TEST(SimSceneGenerator, LoopGivesWhatComputingEverySampleGives) {
    // Loop lengths: the default scene repeats with its 0.12 s CW period; lines at whole
    // kHz with a 1 kHz tone repeat after 1 ms (125 samples at 125 kS/s); a line at 12 345.6 Hz
    // from a multiple of the rate turns 3858 times in 78 125 samples, and its 1 kHz tone
    // makes that 156 250 at 250 kS/s; a CW period of 1000 s is beyond any loop.
    const LoopCase kCases[] = {
        {"default scene at 2000 kS/s, retuned and skipped",
         WithoutNoise(DefaultSimScene()),
         2000000,
         {{704, kTuned14MHz, 1.0, 240000, 7}, {40, 14000500.3, 0.5, 240000}}},
        {"default scene at 125 kS/s, CW leaving the band",
         WithoutNoise(DefaultSimScene()),
         125000,
         {{40, kTuned14MHz, 1.0, 15000, 3}, {30, 13950000.01, 2.0, 125}, {20, kTuned14MHz, 1.0, 15000}}},
        {"FM and LSB off the grid", TwoSidebandFm(), 250000, {{320, 7000000, 1.0, 156250}}},
        {"CW keyed every 1000 s", LongCw(), 125000, {{8, 3510000, 1.0, 0}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SimSceneGenerator looped(c.scene);
        SimSceneGenerator direct(c.scene, SimSceneRendering::kDirect);
        std::vector<std::complex<double>> a(kSimSceneChunkSamples), b(kSimSceneChunkSamples);
        for (const auto& step : c.steps) {
            double worst = 0;
            for (int k = 0; k < step.chunks; ++k) {
                looped.Generate(a, c.rateHz, step.loHz, step.gain);
                direct.Generate(b, c.rateHz, step.loHz, step.gain);
                for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
            }
            EXPECT_EQ(looped.LoopSamples(), step.loopSamples) << step.loHz;
            EXPECT_EQ(direct.LoopSamples(), 0u);
            // Below a tenth of the 24-bit step (1.2e-7): the stream carries the same values.
            EXPECT_LT(worst, 1.2e-8) << step.loHz;
            looped.Skip(step.skippedChunks * kSimSceneChunkSamples, c.rateHz, step.loHz);
            direct.Skip(step.skippedChunks * kSimSceneChunkSamples, c.rateHz, step.loHz);
        }
    }
}

TEST(SimSceneGenerator, NoiseDoesNotRepeatWithTheLoop) {
    // The default scene at 125 kS/s loops every 15 000 samples. Tuned to a multiple of the
    // loop's 8.33 Hz grid, the lines cancel one loop apart; noise drawn afresh leaves twice its
    // power, noise that repeated would cancel too.
    constexpr double kRate = 125000;
    constexpr std::size_t kLoop = 15000;
    const SimScene scene = DefaultSimScene();
    SimSceneGenerator generator(scene);
    std::vector<std::complex<double>> x(3 * kLoop);
    generator.Generate(x, kRate, 14000000, 1.0);
    ASSERT_EQ(generator.LoopSamples(), kLoop);
    double power = 0;
    for (std::size_t n = 0; n < 2 * kLoop; ++n) power += std::norm(x[n + kLoop] - x[n]);
    power /= 2 * kLoop;
    const double noisePower = std::pow(10.0, 0.1 * scene.noiseDbfsPerHz) * kRate;
    EXPECT_NEAR(10 * std::log10(power / (2 * noisePower)), 0.0, 0.2);
}

}  // namespace
}  // namespace platform
