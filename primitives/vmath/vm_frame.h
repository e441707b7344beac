// The frame every vector-mathematics kernel runs in: argument checks, the floating-point
// environment of the call, the report of special elements and the returned status.
// Included by variant units, so every helper has internal linkage.
#pragma once

#include <xmmintrin.h>

#include <cstdint>

#include "primitives/vmath/vm_kernels.h"

namespace {

constexpr uint32_t kMxcsrFlags = 0x003F;  // IE DE ZE OE UE PE
constexpr uint32_t kMxcsrDenormalsAreZero = 0x0040;
constexpr uint32_t kMxcsrExceptionMasks = 0x1F80;  // all six exceptions masked
constexpr uint32_t kMxcsrRoundingControl = 0x6000;
constexpr uint32_t kMxcsrFlushToZero = 0x8000;
static_assert((kMxcsrFlags & kMxcsrExceptionMasks) == 0);

// How a kernel sets MXCSR for the call.
enum class VmEnvironment {
    // All exceptions masked, rounding to nearest, subnormals kept: the portable algorithm
    // is specified for that arithmetic alone, whatever the caller set.
    kPortable,
    // All exceptions masked; rounding, flush-to-zero and denormals-are-zero as the caller
    // set them.
    kSse,
};

// Collects the special elements of one call.
class VmSpecials {
public:
    VmSpecials(const double* src, double* dst, const char* name)
        : src_(src), dst_(dst), name_(name) {}

    // Writes the special result of element `index`, shows it to the error hook and returns
    // what dst[index] holds afterwards, which is the element's final result.
    double report(int32_t index, double result, VspStatus status) {
        dst_[index] = result;
        ownVmErrorHook(status, index, src_, src_, dst_, dst_, name_);
        status_ = status;
        return dst_[index];
    }

    VspStatus status() const { return status_; }

private:
    const double* src_;
    double* dst_;
    const char* name_;
    VspStatus status_ = vspStatusOk;
};

// Runs `body(specials)` when the arguments pass the checks (-6 before -8), in the
// environment the kernel needs. On return MXCSR is exactly the caller's again, flags
// included: flags raised by the call are dropped, flags the caller had raised stay raised.
template <VmEnvironment kEnvironment, typename Body>
inline VspStatus vmRunKernel(const double* src, double* dst, int32_t len, const char* name,
                             Body&& body) {
    if (len <= 0) return vspStatusBadLength;
    if (src == nullptr || dst == nullptr) return vspStatusNullPointer;
    const uint32_t saved = _mm_getcsr();
    uint32_t wanted = saved | kMxcsrExceptionMasks;
    if constexpr (kEnvironment == VmEnvironment::kPortable) {
        wanted &= ~(kMxcsrRoundingControl | kMxcsrFlushToZero | kMxcsrDenormalsAreZero);
    }
    if (wanted != saved) _mm_setcsr(wanted);
    VmSpecials specials(src, dst, name);
    body(specials);
    _mm_setcsr(saved);
    return specials.status();
}

constexpr double vmFromBits(uint64_t bits) { return __builtin_bit_cast(double, bits); }
inline uint64_t vmBits(double x) { return __builtin_bit_cast(uint64_t, x); }

// Adding 1.5*2^52 rounds a double of magnitude below 2^51 to an integer (in the current
// rounding mode) that the low bits of the sum's pattern hold in two's complement.
constexpr double kVmShifter = vmFromBits(0x4338000000000000);

constexpr uint64_t kVmSignBit = 0x8000000000000000ull;
constexpr uint64_t kVmExponentField = 0x7FF0000000000000ull;

inline uint32_t vmExponentField(double x) {
    return static_cast<uint32_t>((vmBits(x) & kVmExponentField) >> 52);
}

}  // namespace
