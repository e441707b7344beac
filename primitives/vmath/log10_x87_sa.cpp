// The x87 side of the SSE2 26-bit decimal logarithm: its special elements go through FYL2X,
// which computes in the x87 registers, so the kernel masks the x87 exceptions around the call.
#include <cstdint>

#include "primitives/vmath/log10_kernels.h"

namespace {

constexpr uint16_t kX87ExceptionMasks = 0x003F;  // IM DM ZM OM UM PM

}  // namespace

extern "C" {

int32_t sa_ownVmX87MaskExceptions() {
    uint16_t word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    if ((word & kX87ExceptionMasks) == kX87ExceptionMasks) return -1;
    const uint16_t masked = word | kX87ExceptionMasks;
    __asm__ volatile("fldcw %0" : : "m"(masked));
    return word;
}

void sa_ownVmX87Restore(int32_t savedControlWord) {
    // Flags first: a flag still raised when its exception is unmasked again would trap at the
    // caller's next x87 instruction.
    __asm__ volatile("fnclex");
    if (savedControlWord >= 0) {
        const uint16_t word = static_cast<uint16_t>(savedControlWord);
        __asm__ volatile("fldcw %0" : : "m"(word));
    }
}

double sa_ownVmLog10X87(double x) {
    double y;
    // st(1) = log10(2), st(0) = x; FYL2X leaves st(1)*log2(st(0)) and pops.
    __asm__ volatile(
        "fldlg2\n\t"
        "fldl %1\n\t"
        "fyl2x\n\t"
        "fstpl %0"
        : "=m"(y)
        : "m"(x)
        : "st", "st(1)");
    return y;
}

}  // extern "C"
