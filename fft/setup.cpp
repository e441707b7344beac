// vspFftSetup_64fc. Every argument is checked before the spec memory is touched, and the
// record is marked valid (idCtx 7, the building variant) only once all its tables are in
// place: a failed call leaves the caller's memory as it was.
#include <cmath>

#include "fft/setup_tables.h"
#include "fft/spec.h"
#include "fft/table_builders.h"
#include "primitives/dispatch.h"
#include "primitives/fill.h"

namespace {

using ClearFn = VspStatus(uint8_t*, int32_t);
using SinTabFn = uint8_t*(int32_t, uint8_t*);
using LargeFn = void(FftSpec_64fc*, int32_t, const double*, int32_t, uint8_t*, uint8_t*);

// Bundles a variant index with its clear, sine-table and large-table routines, so one setup body
// serves every variant.
struct SetupBody {
    int32_t variant;
    ClearFn* clear;
    SinTabFn* sinTab;
    LargeFn* large;
};

// result, order, specMem and flag are checked in that order before anything is written; initBuf is
// required only when the sine table must be computed.
VspStatus setup(const SetupBody& body, FftSpec_64fc** result, int32_t order, int32_t flag,
                int32_t hint, uint8_t* specMem, uint8_t* initBuf) {
    const FftVariantLayout& lay = kFftLayouts[body.variant];
    if (result == nullptr) return vspStatusNullPointer;
    if (static_cast<uint32_t>(order) > kFftMaxOrder || order > lay.maxOrder)
        return vspStatusBadFftOrder;
    if (specMem == nullptr) return vspStatusNullPointer;
    if (flag != kFftDivFwdByN && flag != kFftDivInvByN && flag != kFftDivBySqrtN &&
        flag != kFftNoDivByAny)
        return vspStatusBadFftFlag;
    const bool small = order <= lay.smallMax;
    // Small orders build no tables; computed sines are needed only beyond the stored sine table's
    // order.
    const bool computedSines = !small && order > kFftStoredSinOrder;
    if (computedSines && initBuf == nullptr) return vspStatusNullPointer;

    // The record starts at specMem rounded up to 64 bytes, and only its header is cleared here;
    // the tables are written over the area that follows.
    auto* spec = reinterpret_cast<FftSpec_64fc*>(fftA64(specMem));
    body.clear(reinterpret_cast<uint8_t*>(spec), kFftHeaderBytes);
    spec->hint = hint;
    spec->order = order;
    const double n = std::ldexp(1.0, order);
    spec->fwdScaled = (flag == kFftDivFwdByN || flag == kFftDivBySqrtN) ? 1 : 0;
    spec->invScaled = (flag == kFftDivInvByN || flag == kFftDivBySqrtN) ? 1 : 0;
    // For example, order 10 gives 1/32 with the square-root flag and 1/1024 with the two
    // divide-by-N flags; with no division the factor keeps its cleared header value.
    if (flag == kFftDivBySqrtN)
        spec->normFactor = 1.0 / std::sqrt(n);
    else if (flag != kFftNoDivByAny)
        spec->normFactor = 1.0 / n;

    if (!small) {
        const double* sinTab = own_vsp_FftSinTab1024;
        int32_t sinOrder = kFftStoredSinOrder;
        uint8_t* scratch = nullptr;
        if (computedSines) {
            uint8_t* at = fftA64(initBuf);
            // The sines go at the aligned start of initBuf; the returned end becomes the scratch
            // that the large builder uses for its merge rows.
            scratch = body.sinTab(order, at);
            sinTab = reinterpret_cast<const double*>(at);
            sinOrder = order;
        }
        uint8_t* bitRev = reinterpret_cast<uint8_t*>(spec) + kFftHeaderBytes;
        if (order <= lay.baseLimit) {
            spec->pBitRevTab = kFftHeaderBytes;
            // The bit-reversal table sits right after the header, and the twiddles start where it
            // ends; their offset is stored before they are filled.
            uint8_t* twiddles = ownFftInitMediumBitRev(body.variant, order, bitRev);
            spec->pTwdTab = fftOffset(spec, twiddles);
            ownFftInitMediumTwiddles(body.variant, order, sinTab, sinOrder, twiddles);
            // 16 << order bytes hold one array of n complex doubles.
            spec->workBufSize = lay.workForMedium ? 16 << order : 0;
        } else {
            body.large(spec, order, sinTab, sinOrder, bitRev, scratch);
        }
    }
    // The variant and idCtx are written only after every table is in place, which marks the record
    // valid.
    spec->variant = body.variant;
    spec->idCtx = kFftIdCtx;
    *result = spec;
    return vspStatusOk;
}

// Each variant's own set-up routines, kSetup_pt .. kSetup_vb.
#define TOLVANE_FFT_SETUP_ROUTINES(prefix, index)                                     \
    constexpr SetupBody kSetup_##prefix = {index, prefix##_vspClear_8u,               \
                                           prefix##_ownFftInitSinTab, prefix##_ownFftInitLarge};
// Defines one SetupBody constant per variant.
VSP_VARIANTS(TOLVANE_FFT_SETUP_ROUTINES)

}  // namespace

extern "C" {

// One body per variant, each on its own variant's set-up routines.
#define TOLVANE_FFT_SETUP_BODY(prefix, index)                                                 \
    VspStatus prefix##_vspFftSetup_64fc(FftSpec_64fc** spec, int32_t order, int32_t flag,     \
                                        int32_t hint, uint8_t* specMem, uint8_t* initBuf) {   \
        return setup(kSetup_##prefix, spec, order, flag, hint, specMem, initBuf);             \
    }
// Expands into one exported set-up function per variant.
VSP_VARIANTS(TOLVANE_FFT_SETUP_BODY)

}  // extern "C"
