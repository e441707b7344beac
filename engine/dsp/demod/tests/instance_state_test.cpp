// Blocks with loops, filters or random numbers keep that state to themselves: two of them
// running side by side give what each gives alone, and two fresh ones give the same output.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "engine/dsp/demod/am_splatter_rej.h"
#include "engine/dsp/demod/demodulator.h"
#include "engine/dsp/noise/lms_noise_red.h"
#include "engine/dsp/framework/tests/block_rig.h"
#include "engine/dsp/framework/tests/signal_ops.h"
#include "testsupport/signal_gen.h"

namespace {

using filtertest::BlockRig;

constexpr size_t kPiece = 1000;

struct Kind {
    const char* name;
    std::function<std::unique_ptr<CDsp>()> make;
};

std::unique_ptr<CDsp> Demodulator(int32_t mode) {
    auto d = std::make_unique<CDspDemodulator>();
    d->SetMode(mode);
    d->SetAfc(1);
    return d;
}

TEST(BlockState, IsKeptPerInstance) {
    const Kind kinds[] = {
        {"FM", [] { return Demodulator(CDspDemodulator::kFm); }},
        {"SAM", [] { return Demodulator(CDspDemodulator::kSam); }},
        {"AM reject",
         [] {
             auto r = std::make_unique<CDspAMSplatterRej>();
             r->SetParam(0.02);
             return r;
         }},
        {"LMS sub-sampled",
         [] {
             auto n = std::make_unique<CDspLMSNoiseRedSubSampled>();
             n->Reset();  // random starting weights
             return n;
         }},
    };
    const auto a =
        signalops::Add(testsupport::fmSignal(6 * kPiece, 15625.0, 300.0, 700.0, 2000.0, 0.4),
                       testsupport::complexNoise(6 * kPiece, 0.05, 1));
    const auto b = testsupport::amSignal(6 * kPiece, 15625.0, -200.0, 400.0, 0.5, 0.3);
    for (const Kind& k : kinds) {
        // Each alone.
        auto soloA = k.make(), soloB = k.make();
        std::vector<Vsp64fc> aloneA, aloneB;
        {
            BlockRig rigA(*soloA, 15.625), rigB(*soloB, 15.625);
            aloneA = rigA.Run(a);
            aloneB = rigB.Run(b);
        }
        // Side by side, a piece of each in turn.
        auto sideA = k.make(), sideB = k.make();
        BlockRig rigA(*sideA, 15.625), rigB(*sideB, 15.625);
        std::vector<Vsp64fc> togetherA, togetherB;
        for (size_t n = 0; n < a.size(); n += kPiece) {
            togetherA = signalops::Then(togetherA, rigA.Run(signalops::Piece(a, n, n + kPiece)));
            togetherB = signalops::Then(togetherB, rigB.Run(signalops::Piece(b, n, n + kPiece)));
        }
        EXPECT_TRUE(dsptest::SameSamples(togetherA, aloneA)) << k.name;
        EXPECT_TRUE(dsptest::SameSamples(togetherB, aloneB)) << k.name;
    }
}

}  // namespace
