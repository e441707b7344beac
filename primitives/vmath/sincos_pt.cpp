// Portable sine and cosine: the per-element algorithm on every element.
#include "primitives/vmath/sincos_element.h"

namespace {

template <bool kCosine>
VspStatus portableKernel(const double* src, double* dst, int32_t len, const char* name) {
    return vmRunKernel<VmEnvironment::kPortable>(src, dst, len, name, [&](VmSpecials& specials) {
        for (int32_t i = 0; i < len; ++i) {
            // Reset for each element, because vmSinCosElement only ever sets the status and never
            // clears it, so one infinite element would otherwise be reported again for every later
            // one.
            VspStatus status = vspStatusOk;
            double y = vmSinCosElement<VmSumForm::kPortable>(src[i], kCosine, &status);
            if (status != vspStatusOk) y = specials.report(i, y, status);
            dst[i] = y;
        }
    });
}

}  // namespace

extern "C" {

VspStatus pt_ownVmSin(const double* src, double* dst, int32_t len) {
    return portableKernel<false>(src, dst, len, "vdSin");
}

VspStatus pt_ownVmCos(const double* src, double* dst, int32_t len) {
    return portableKernel<true>(src, dst, len, "vdCos");
}

// Requires a finite x with |x| >= 2^17. Returns the quadrant in 0..3 and leaves the remainder in
// out[0] + out[1].
int pt_ownVmReduceLarge(double x, double out[2]) { return vmReduceLarge(x, out); }

}  // extern "C"
