// The subnormal table of the noise blocks: time per block on noise, on silence after 2^23
// samples of it, and on 1e-310 samples (see subnormal_feeds.h).
#include <memory>

#include "engine/dsp/framework/bench/subnormal_feeds.h"
#include "engine/dsp/noise/lms_noise_red.h"
#include "engine/dsp/noise/noise_blanker.h"

namespace {

using filterbench::SubnormalCase;

// Each case hands the macro a factory, a rate argument and a block length matching this block's
// entry in noise_bench.cpp. The blanker is switched on with level -100 inside the factory, so
// every instance comes out configured.
TOLVANE_SUBNORMAL_BENCHMARK(BM_Subnormal_NoiseBlanker,
                            SubnormalCase{[] {
                                              auto nb = std::make_unique<CDspNoiseBlanker>(1024);
                                              nb->SetEnabled(1);
                                              nb->SetLevel(-100.0);
                                              return nb;
                                          },
                                          2000.0, 1024});
// The plain LMS needs no setup, as in its noise_bench entry.
TOLVANE_SUBNORMAL_BENCHMARK(BM_Subnormal_LMS,
                            SubnormalCase{[] { return std::make_unique<CDspLMSNoiseRed>(); }, 31.25,
                                          256});
TOLVANE_SUBNORMAL_BENCHMARK(BM_Subnormal_LMSSubSampled,
                            SubnormalCase{[] {
                                              auto nr =
                                                  std::make_unique<CDspLMSNoiseRedSubSampled>();
                                              // Reset runs inside the factory, so each instance
                                              // comes out already reset, as
                                              // BM_LMSNoiseRedSubSampled also does after building
                                              // its driver.
                                              nr->Reset();
                                              return nr;
                                          },
                                          31.25, 256});

}  // namespace
