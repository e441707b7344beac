// The FIR blocks against a direct convolution of the whole stream: the history carried between
// blocks and the grouping of outputs must not show.
#include "engine/dsp/filters/fir_filter.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/dsp/framework/tests/block_rig.h"
#include "testsupport/signal_gen.h"

namespace {

using filtertest::BlockRig;

// A complex-tap FIR whose taps the test gives, as a derived block does.
class ComplexFir : public CDspFirCpxCpx {
public:
    explicit ComplexFir(const std::vector<Vsp64fc>& taps)
        : CDspFirCpxCpx(static_cast<int32_t>(taps.size())), taps_(taps) {
        coefficients_ = taps_.data();
    }

private:
    std::vector<Vsp64fc> taps_;
};

// y[n] = sum over p of h[p] x[n - p], with x[m] = 0 for m < 0.
std::vector<Vsp64fc> Convolve(const std::vector<Vsp64fc>& x, const std::vector<Vsp64fc>& h) {
    std::vector<Vsp64fc> y(x.size(), Vsp64fc{0.0, 0.0});
    for (size_t n = 0; n < x.size(); ++n) {
        for (size_t p = 0; p < h.size() && p <= n; ++p) {
            const Vsp64fc a = x[n - p], b = h[p];
            y[n].re += a.re * b.re - a.im * b.im;
            y[n].im += a.im * b.re + a.re * b.im;
        }
    }
    return y;
}

TEST(Fir, EqualsTheDirectConvolutionOfTheStream) {
    const std::vector<Vsp64fc> x = testsupport::complexNoise(3000, 1.0, 31);
    for (size_t taps : {1u, 2u, 7u, 64u, 129u}) {
        std::vector<Vsp64fc> complexTaps = testsupport::complexNoise(taps, 1.0, 40 + taps);
        std::vector<double> realTaps(taps);
        std::vector<Vsp64fc> realAsComplex(taps);
        for (size_t p = 0; p < taps; ++p) {
            realTaps[p] = complexTaps[p].re;
            realAsComplex[p] = {complexTaps[p].re, 0.0};
        }
        ComplexFir complexFir(complexTaps);
        CDspFirCpxReal realFir(500, static_cast<int32_t>(taps), realTaps.data());
        ASSERT_EQ(complexFir.SetBlockLength(500), 0);
        const struct {
            CDsp* block;
            std::vector<Vsp64fc> expected;
        } runs[] = {{&complexFir, Convolve(x, complexTaps)},
                    {&realFir, Convolve(x, realAsComplex)}};
        for (const auto& run : runs) {
            const std::vector<Vsp64fc> y = BlockRig(*run.block, 1.0).Run(x);
            ASSERT_EQ(y.size(), x.size());
            for (size_t n = 0; n < y.size(); ++n) {
                ASSERT_NEAR(y[n].re, run.expected[n].re, 1e-12) << taps << " taps, output " << n;
                ASSERT_NEAR(y[n].im, run.expected[n].im, 1e-12) << taps << " taps, output " << n;
            }
        }
    }
}

}  // namespace
