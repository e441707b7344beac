// The subnormal table of the demodulator path's blocks with state: time per block on noise,
// on silence after 2^23 samples of it, and on 1e-310 samples (see subnormal_feeds.h).
#include <memory>

#include "engine/dsp/demod/agc.h"
#include "engine/dsp/demod/am_splatter_rej.h"
#include "engine/dsp/demod/demodulator.h"
#include "engine/dsp/framework/bench/subnormal_feeds.h"

namespace {

using filterbench::SubnormalCase;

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
TOLVANE_SUBNORMAL_BENCHMARK(BM_Subnormal_AMSplatterRej,
                            SubnormalCase{[] { return std::make_unique<CDspAMSplatterRej>(); },
                                          15.625, 512});

}  // namespace
