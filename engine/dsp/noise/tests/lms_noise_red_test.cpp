// The noise reduction as a listener meets it: white noise is shed, a tone stays.
#include "engine/dsp/noise/lms_noise_red.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/dsp/framework/tests/block_rig.h"
#include "engine/dsp/framework/tests/signal_ops.h"
#include "testsupport/dsp_measure.h"
#include "testsupport/signal_gen.h"

namespace {

using filtertest::BlockRig;
using signalops::Audio;

constexpr double kRateHz = 31250.0;

// Real audio in the real part, as the demodulator leaves it.
std::vector<Vsp64fc> AudioSamples(const std::vector<double>& a) {
    std::vector<Vsp64fc> x(a.size());
    for (size_t n = 0; n < a.size(); ++n) x[n] = {a[n], a[n]};
    return x;
}

std::unique_ptr<CDspLMSNoiseRed> Make(bool subSampled) {
    if (subSampled) return std::make_unique<CDspLMSNoiseRedSubSampled>();
    return std::make_unique<CDspLMSNoiseRed>();
}

TEST(LMSNoiseRed, ShedsWhiteNoiseAndKeepsATone) {
    struct Case {
        bool subSampled;
        double level;  // step 10^-level
        double minNoiseCutDb, maxToneLossDb;
    };
    // The slower step sheds more noise and, by the leak of the weights, loses more tone.
    const Case cases[] = {
        {false, 2.0, 30.0, 2.0},
        {false, 1.0, 13.0, 0.3},
        {true, 2.0, 25.0, 2.0},
        {true, 1.0, 11.0, 0.3},
    };
    const auto noise = testsupport::realNoise(60000, 0.1, 3);
    const auto tone = testsupport::realTone(60000, kRateHz, 700.0, 0.1);
    for (const Case& c : cases) {
        auto nr = Make(c.subSampled);
        nr->SetLevel(c.level);
        BlockRig rig(*nr, kRateHz / 1000.0);
        const auto yn = rig.Run(AudioSamples(noise));
        EXPECT_TRUE(signalops::SameParts(yn));
        const double noiseCutDb =
            20.0 * std::log10(testsupport::rms(noise) / testsupport::rms(Audio(yn, 20000)));
        EXPECT_GT(noiseCutDb, c.minNoiseCutDb) << c.subSampled << " " << c.level;

        const auto yt = rig.Run(AudioSamples(tone));
        const auto out = testsupport::measureTone(Audio(yt, 30000), kRateHz);
        EXPECT_NEAR(out.frequencyHz, 700.0, 0.01);
        EXPECT_LT(-out.levelDb - 20.0, c.maxToneLossDb) << c.subSampled << " " << c.level;
    }
}

// Once silence fills the 128 samples the prediction looks at, the output is exactly zero,
// whatever the weights learnt before.
TEST(LMSNoiseRed, SilenceGivesSilence) {
    for (bool subSampled : {false, true}) {
        auto nr = Make(subSampled);
        BlockRig rig(*nr, kRateHz / 1000.0, 256, 256);
        rig.Run(AudioSamples(testsupport::realTone(20 * 256, kRateHz, 700.0, 0.1)));
        const auto y = rig.Run(std::vector<Vsp64fc>(20 * 256));
        ASSERT_EQ(y.size(), 20u * 256);
        for (const Vsp64fc& v : signalops::Piece(y, CDspLMSNoiseRed::kWeights)) {
            ASSERT_EQ(v.re, 0.0);
            ASSERT_EQ(v.im, 0.0);
        }
    }
}

}  // namespace
