// The subnormal table of the filters with state: time per block on noise, on silence after
// 2^23 samples of it, and on 1e-310 samples (see subnormal_feeds.h).
#include <memory>

#include "engine/dsp/filters/adaptive_fir.h"
#include "engine/dsp/filters/iir_filter.h"
#include "engine/dsp/filters/kaiser_filter.h"
#include "engine/dsp/framework/bench/subnormal_feeds.h"

namespace {

using filterbench::SubnormalCase;

// Each case passes a factory lambda, not a filter, followed by 15.625 and 512.
TOLVANE_SUBNORMAL_BENCHMARK(BM_Subnormal_HighPass,
                            SubnormalCase{[] { return std::make_unique<CDspHP3ButtCpxReal>(512); },
                                          15.625, 512});
TOLVANE_SUBNORMAL_BENCHMARK(BM_Subnormal_Notch,
                            SubnormalCase{[] { return std::make_unique<CDspBPFNotch>(); }, 15.625,
                                          512});
TOLVANE_SUBNORMAL_BENCHMARK(BM_Subnormal_KaiserBandPass,
                            SubnormalCase{[] {
                                              // These are the same passband and tap count (128) as
                                              // BM_KaiserBandPass in the FIR bench.
                                              auto bpf = std::make_unique<CDspKaiserBPFFir>(128);
                                              bpf->SetPassband(0.005, 0.045);
                                              return bpf;
                                          },
                                          15.625, 512});
TOLVANE_SUBNORMAL_BENCHMARK(BM_Subnormal_AutoNotch,
                            SubnormalCase{[] {
                                              // Mode 0 makes this the automatic notch, here with
                                              // 32 taps.
                                              auto f = std::make_unique<CDspVsaFir>(32, 0);
                                              // A step of 0.01 lies in 0..1, so SetStep accepts
                                              // it.
                                              f->SetStep(0.01);
                                              // This call is needed because the filter starts
                                              // switched off. Off, ProcessBlock only copies the
                                              // input, and the tracking loop would never be timed.
                                              f->SetEnabled(1);
                                              return f;
                                          },
                                          15.625, 512});

}  // namespace
