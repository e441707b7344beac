// The subnormal table of the demodulator path's blocks with state: time per block on noise,
// on silence after 2^23 samples of it, and on 1e-310 samples (see subnormal_feeds.h).
#include <xmmintrin.h>

#include <memory>

#include "engine/dsp/demod/agc.h"
#include "engine/dsp/demod/am_splatter_rej.h"
#include "engine/dsp/demod/demodulator.h"
#include "engine/dsp/framework/bench/subnormal_feeds.h"

namespace {

using filterbench::SubnormalCase;

// The MXCSR bit that reads subnormal operands as zero.
constexpr unsigned kDenormalsAreZero = 0x0040;

std::unique_ptr<CDsp> Demodulator(int32_t mode) {
    auto d = std::make_unique<CDspDemodulator>();
    d->SetMode(mode);
    d->SetDeemphasis(50);
    return d;
}

TOLVANE_SUBNORMAL_BENCHMARK(BM_Subnormal_Agc,
                            SubnormalCase{[] { return std::make_unique<CDspAgcCtl>(); }, 15.625,
                                          1024});
TOLVANE_SUBNORMAL_BENCHMARK(BM_Subnormal_AgcMuted,
                            SubnormalCase{[] { return std::make_unique<CDspAgcCtlMuted>(); }, 62.5,
                                          1024});
TOLVANE_SUBNORMAL_BENCHMARK(BM_Subnormal_Sam,
                            SubnormalCase{[] { return Demodulator(CDspDemodulator::kSam); }, 15.625,
                                          1024});
TOLVANE_SUBNORMAL_BENCHMARK(BM_Subnormal_Fm,
                            SubnormalCase{[] { return Demodulator(CDspDemodulator::kFm); }, 31.25,
                                          1024});
// The FM discriminator on noise and on 1e-310 samples on a thread left in the processor's
// default mode, without flush-to-zero and denormals-are-zero, where the phase of a subnormal
// sample would cost several times that of a normal one. The subnormal feed should take at
// most 1.5 times the time on noise, as on the real-time threads.
void BM_FmInputWithoutFlushToZero(benchmark::State& state) {
    const bool subnormal = state.range(0) != 0;
    std::unique_ptr<CDsp> block = Demodulator(CDspDemodulator::kFm);
    filterbench::BlockDriver driver(*block, 31.25, 1024);
    for (int i = 0; i < 64; ++i) driver.Step();
    if (subnormal) driver.Fill({1e-310, -1e-310});
    const unsigned savedMode = _mm_getcsr();
    _mm_setcsr(savedMode & ~(_MM_FLUSH_ZERO_ON | kDenormalsAreZero));
    for (auto _ : state) state.SetItemsProcessed(state.items_processed() + driver.Step());
    _mm_setcsr(savedMode);
    state.SetLabel(subnormal ? "1e-310" : "noise");
}
BENCHMARK(BM_FmInputWithoutFlushToZero)->Arg(0)->Arg(1);

TOLVANE_SUBNORMAL_BENCHMARK(BM_Subnormal_AMSplatterRej,
                            SubnormalCase{[] { return std::make_unique<CDspAMSplatterRej>(); },
                                          15.625, 512});

}  // namespace
