// After a signal, a long run of exact zeros must never drive a block's output into subnormal
// numbers, which cost a hundred times the time of normal ones. The recursive high-pass adds a
// +-1e-10 alternation for this; the notch adds none and flushes its past outputs to zero at
// the end of a block once they fall below 1e-100.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "engine/dsp/filters/adaptive_fir.h"
#include "engine/dsp/filters/decimator.h"
#include "engine/dsp/filters/delay.h"
#include "engine/dsp/filters/freq_shift.h"
#include "engine/dsp/filters/halfband_tables.h"
#include "engine/dsp/filters/iir_filter.h"
#include "engine/dsp/filters/interpolator.h"
#include "engine/dsp/filters/kaiser_filter.h"
#include "engine/dsp/filters/sin_cos_table.h"
#include "engine/dsp/framework/tests/block_rig.h"
#include "testsupport/signal_gen.h"

namespace {

using filtertest::BlockRig;

// Pairs a label for failure messages with a factory, so each case builds a fresh block inside the
// loop and nothing from one case's run carries into the next.
struct SilenceCase {
    const char* name;
    std::function<std::unique_ptr<CDsp>()> make;
};

TEST(Silence, LeavesNoSubnormalOutputs) {
    // Static so that the capture-less lambdas below can use it, and so it stays alive after the
    // table shifter's lambda has returned.
    static const CSinCosTable table;
    const SilenceCase cases[] = {
        {"high-pass", [] { return std::make_unique<CDspHP3ButtCpxReal>(500); }},
        {"high-pass at its lowest cut-off",
         [] {
             auto hp = std::make_unique<CDspHP3ButtCpxReal>(500);
             // A cut-off of 0 is clamped to kMinCutoff, the lowest cut-off the high-pass applies.
             hp->SetCutoff(0.0);
             return hp;
         }},
        {"notch", [] { return std::make_unique<CDspBPFNotch>(); }},
        {"Kaiser low-pass", [] { return std::make_unique<CDspKaiserLPFFir>(); }},
        {"Kaiser band-pass",
         [] {
             auto bpf = std::make_unique<CDspKaiserBPFFir>(128);
             bpf->SetPassband(0.01, 0.05);
             return bpf;
         }},
        {"auto notch",
         [] {
             auto f = std::make_unique<CDspVsaFir>(4, 0);
             f->SetStep(0.1);
             f->SetEnabled(1);
             return f;
         }},
        {"peak filter",
         [] {
             auto f = std::make_unique<CDspVsaFir>(32, 1);
             f->SetStep(0.01);
             f->SetEnabled(1);
             return f;
         }},
        {"table shifter",
         [] {
             auto s = std::make_unique<CDspTabFreqShift>(500, table.GetCount(), table.GetCos(),
                                                         table.GetSin(), 0);
             // A nonzero shift, so the oscillator is really mixed in; with a step of zero the
             // shifter passes its input through unchanged.
             s->SetShift(1234.0);
             return s;
         }},
        {"half-band decimator",
         [] { return std::make_unique<CDspHBFDecimCpx>(250, 91, HalfBand91); }},
        {"half-band interpolator",
         [] { return std::make_unique<CDspHBFInterpCpx>(51, 250, HalfBandInterp51); }},
        {"delay",
         [] {
             auto d = std::make_unique<CDspDelay>();
             d->SetDelay(1);
             return d;
         }},
    };
    std::vector<Vsp64fc> x = testsupport::complexNoise(2000, 1.0, 17);
    // Appends zeros after the 2000 samples of noise, up to 42000 in all: a signal followed by a
    // long run of exact silence.
    x.resize(42000, Vsp64fc{0.0, 0.0});
    for (const SilenceCase& c : cases) {
        std::unique_ptr<CDsp> block = c.make();
        BlockRig rig(*block, 1.0, 500, 500);
        const std::vector<Vsp64fc> y = rig.Run(x);
        // The decimator halves the 42000 samples to 21000 and the interpolator doubles them, so
        // 20000 is a floor every block must reach, keeping most of the silent tail under test.
        ASSERT_GE(y.size(), 20000u) << c.name;
        for (size_t i = 0; i < y.size(); ++i) {
            // Only subnormals fail here: exact zeros are FP_ZERO, so the notch's flush of small
            // past outputs to zero passes.
            ASSERT_NE(std::fpclassify(y[i].re), FP_SUBNORMAL) << c.name << " at " << i;
            ASSERT_NE(std::fpclassify(y[i].im), FP_SUBNORMAL) << c.name << " at " << i;
        }
    }
}

}  // namespace
