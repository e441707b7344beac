// The AVX bodies of the half-band decimator, the passband filter and the adaptive FIR against
// the SSE2 bodies they replace: the same blocks fed the same samples under every processor
// variant this machine runs must give the same outputs to the bit. The rigs run the blocks in
// pieces of odd and even lengths, so the grouped loops and their remainders all take part.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "engine/dsp/filters/adaptive_fir.h"
#include "engine/dsp/filters/decimator.h"
#include "engine/dsp/filters/halfband_tables.h"
#include "engine/dsp/filters/kaiser_filter.h"
#include "engine/dsp/framework/tests/block_rig.h"
#include "primitives/vsp_types.h"
#include "testsupport/signal_gen.h"
#include "testsupport/variants.h"

namespace {

using filtertest::BlockRig;

// FNV-1a over the bytes of the samples.
uint64_t Hash(const std::vector<Vsp64fc>& y) {
    uint64_t h = 14695981039346656037ull;
    const auto* p = reinterpret_cast<const unsigned char*>(y.data());
    for (size_t i = 0; i < y.size() * sizeof(Vsp64fc); ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// A tone a little off the centre in noise, with a burst of exact zeros and a step up to a
// large level halfway: the paths must agree on signed zeros and on the adaptive filter's
// renormalisation as much as on ordinary samples.
std::vector<Vsp64fc> Input(size_t count) {
    std::vector<Vsp64fc> x = testsupport::complexTone(count, 1.0, 0.0417, 0.3);
    const std::vector<Vsp64fc> n = testsupport::complexNoise(count, 0.05, 7);
    for (size_t i = 0; i < count; ++i) x[i] = {x[i].re + n[i].re, x[i].im + n[i].im};
    for (size_t i = count / 4; i < count / 4 + 300; ++i) x[i] = {0.0, 0.0};
    for (size_t i = count / 2; i < count; ++i) x[i] = {1e3 * x[i].re, 1e3 * x[i].im};
    return x;
}

struct BlockCase {
    const char* name;
    std::function<std::unique_ptr<CDsp>()> make;
    double rateKHz;
};

std::unique_ptr<CDsp> HalfBand(int taps, const double* table) {
    return std::make_unique<CDspHBFDecimCpx>(512, taps, table);
}

std::unique_ptr<CDsp> BandPass(int taps, double low, double high) {
    auto b = std::make_unique<CDspKaiserBPFFir>(taps);
    b->SetPassband(low, high);
    return b;
}

std::unique_ptr<CDsp> Adaptive(int taps, int mode, double step) {
    auto b = std::make_unique<CDspVsaFir>(taps, mode);
    b->SetStep(step);
    b->SetEnabled(1);
    return b;
}

const BlockCase kBlocks[] = {
    {"HalfBand7A", [] { return HalfBand(7, HalfBand7A); }, 2000.0},
    {"HalfBand11", [] { return HalfBand(11, HalfBand11); }, 2000.0},
    {"HalfBand27", [] { return HalfBand(27, HalfBand27); }, 125.0},
    {"HalfBand91", [] { return HalfBand(91, HalfBand91); }, 125.0},
    {"BandPass512", [] { return BandPass(512, 0.005, 0.045); }, 62.5},
    {"BandPass34", [] { return BandPass(34, -0.2, 0.1); }, 62.5},
    {"AutoNotch4", [] { return Adaptive(4, 0, 0.1); }, 62.5},
    {"CwPeak32", [] { return Adaptive(32, 1, 0.01); }, 62.5},
    {"Peak7", [] { return Adaptive(7, 1, 0.05); }, 62.5},
    {"Notch33", [] { return Adaptive(33, 0, 0.2); }, 62.5},
};

// Head and recorder lengths: pieces of 10 outputs (the rig's default), of 7 (odd counts, for
// the kernels' single-output tails) and whole blocks of 512.
struct Pieces {
    int head;
    int record;
};
const Pieces kPieces[] = {{500, 10}, {500, 7}, {512, 512}};

TEST(WideKernels, GiveTheSseOutputsToTheBitInEveryVariant) {
    const std::vector<Vsp64fc> x = Input(6000);
    for (const BlockCase& b : kBlocks) {
        for (const Pieces& p : kPieces) {
            uint64_t reference = 0;
            size_t referenceCount = 0;
            int variantsRun = 0;
            testsupport::forEachRunnableVariant([&](int v) {
                std::unique_ptr<CDsp> block = b.make();
                BlockRig rig(*block, b.rateKHz, p.head, p.record);
                const std::vector<Vsp64fc> y = rig.Run(x);
                if (v == kVspVariantSa) {
                    reference = Hash(y);
                    referenceCount = y.size();
                    ASSERT_GT(referenceCount, 1000u) << b.name;
                } else if (v > kVspVariantSa) {
                    EXPECT_EQ(y.size(), referenceCount) << b.name << " " << testsupport::variantCode(v);
                    EXPECT_EQ(Hash(y), reference) << b.name << " pieces " << p.record << " variant "
                                                  << testsupport::variantCode(v);
                }
                ++variantsRun;
            });
            EXPECT_GE(variantsRun, 2) << b.name;
        }
    }
}

}  // namespace
