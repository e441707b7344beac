// Portable complex multiply, multiply-accumulate and conjugate, in plain double arithmetic:
// every product and sum is rounded to double, as the x87 unit rounds them at the 53-bit
// precision the program runs it at, and as the SSE variants do.
#include "primitives/complex_mul.h"
#include "primitives/unaligned_access.h"
#include "primitives/vector_checks.h"

namespace {

struct Parts {
    double re, im;
};

inline Parts loadParts(const Vsp64fc* v) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(v);
    return {loadDouble(p), loadDouble(p + 8)};
}

inline void storeParts(Vsp64fc* v, double re, double im) {
    uint8_t* p = reinterpret_cast<uint8_t*>(v);
    storeDouble(p, re);
    storeDouble(p + 8, im);
}

// The sign of the imaginary part is its element's last byte's top bit. Flipped as an
// integer, so a signalling NaN is not quieted on the way through a floating-point register.
inline void flipImaginarySign(Vsp64fc* v) { reinterpret_cast<uint8_t*>(v)[15] ^= 0x80; }

}  // namespace

extern "C" {

VspStatus pt_vspMul_64fc(const Vsp64fc* src1, const Vsp64fc* src2, Vsp64fc* dst, int32_t len) {
    const VspStatus status = checkVectorArgs(len, src1, src2, dst);
    if (status != vspStatusOk) return status;
    for (int32_t i = 0; i < len; ++i) {
        const Parts a = loadParts(src1 + i), b = loadParts(src2 + i);
        storeParts(dst + i, a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re);
    }
    return vspStatusOk;
}

VspStatus pt_vspMulAccumulate_64fc(const Vsp64fc* src1, const Vsp64fc* src2, Vsp64fc* srcDst,
                                   int32_t len) {
    const VspStatus status = checkVectorArgs(len, src1, src2, srcDst);
    if (status != vspStatusOk) return status;
    for (int32_t i = 0; i < len; ++i) {
        const Parts a = loadParts(src1 + i), b = loadParts(src2 + i), d = loadParts(srcDst + i);
        storeParts(srcDst + i, (a.re * b.re + d.re) - a.im * b.im,
                   (a.re * b.im + d.im) + a.im * b.re);
    }
    return vspStatusOk;
}

VspStatus pt_vspConj_64fc_I(Vsp64fc* srcDst, int32_t len) {
    const VspStatus status = checkVectorArgs(len, srcDst);
    if (status != vspStatusOk) return status;
    // i <= len - 4, not i + 4 <= len: the sum would overflow for a count near INT32_MAX.
    int32_t i = 0;
    for (; i <= len - 4; i += 4) {
        for (int k = 0; k < 4; ++k) flipImaginarySign(srcDst + i + k);
    }
    for (; i < len; ++i) flipImaginarySign(srcDst + i);
    return vspStatusOk;
}

}  // extern "C"
