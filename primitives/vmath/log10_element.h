// The per-element decimal logarithm: log10 x = E*log10(2) + log10(m) for x = 2^E*m, m in
// [1, 2), with log10(m) taken from a 65-entry table at the multiple of 1/64 nearest m plus a
// polynomial of degree 9 in the remainder; arguments within 3/512 of 1 take the polynomial
// alone. The portable kernel runs it on every element, the SIMD kernels on the elements their
// vector path leaves out. Every operation is one IEEE double operation rounded to nearest (in
// the portable kernel; the SIMD kernels keep the caller's rounding), in the order written.
#pragma once

#include <cmath>
#include <cstdint>

#include "primitives/vmath/log10_kernels.h"
#include "primitives/vmath/log10_tables.h"
#include "primitives/vmath/vm_frame.h"

namespace {

constexpr double kVmLog10K = vmFromBits(0x3FDBC00000000000);  // 111/256
// x86 arithmetic gives this NaN for 0/0 and for the logarithm of a negative number.
constexpr double kVmDefaultNaN = vmFromBits(0xFFF8000000000000);
constexpr uint64_t kVmMantissa = 0x000FFFFFFFFFFFFFull;
constexpr uint64_t kVmOneBits = 0x3FF0000000000000ull;

// log10(2) in two parts; the head has so few bits that E times it is exact.
constexpr double kVmPtL2Hi = vmFromBits(0x3FD34413509F8000);
constexpr double kVmPtL2Lo = vmFromBits(0xBD380433B83B532A);
// m + kVmPtSh46 holds round(64*m) in the low bits of its pattern; (m + kVmPtSh23) - kVmPtSh23
// is m rounded to 29 fraction bits.
constexpr double kVmPtSh46 = vmFromBits(0x42D0000000000040);
constexpr double kVmPtSh23 = vmFromBits(0x4160000000000000);
constexpr double kVmPtNear = vmFromBits(0x3F78000000000000);  // 3/512
constexpr double kVmPtSc60 = vmFromBits(0x43B0000000000000);  // 2^60
// p0 .. p7: log10(1 + t/K) = t + t*(p0 + p1*t + ... + p7*t^7) over the reduced range.
constexpr double kVmPtP[8] = {
    vmFromBits(0x3F5A7A6CBF2E4107), vmFromBits(0xBFF27AF2DC77B115), vmFromBits(0x3FFC6A02DC963A31),
    vmFromBits(0xC008930964D42479), vmFromBits(0x4016AB9F7B1EFE5C), vmFromBits(0xC025C90E698CFB68),
    vmFromBits(0x40358992E1B1AA78), vmFromBits(0xC045B3214E75EEA2),
};

// a*b + c, with two roundings.
struct VmSeparateMulAdd {
    static double apply(double a, double b, double c) { return a * b + c; }
};

// p0 + t*(p1 + ... + t*p7), Horner from p7.
template <typename MulAdd>
inline double vmLog10PtPoly(double t) {
    double acc = kVmPtP[7];
    for (int k = 6; k >= 0; --k) acc = MulAdd::apply(acc, t, kVmPtP[k]);
    return acc;
}

// log10 x and its status: 18 for a zero, 19 for a negative number or minus infinity. MulAdd
// forms the multiply-adds of the polynomial evaluation.
template <typename MulAdd>
inline double vmLog10Element(double x, VspStatus* status) {
    *status = vspStatusOk;
    const uint32_t field = vmExponentField(x);
    if (field == 0x7FF) {
        if (x < 0.0) {
            *status = vspStatusOutOfDomain;
            return kVmDefaultNaN;
        }
        return x * x;  // plus infinity, or the NaN made quiet
    }
    int offset = 0;
    if (field == 0) {
        x *= kVmPtSc60;
        offset = -60;
    }
    if (!(x > 0.0)) {
        if (x == 0.0) {
            *status = vspStatusLogOfZero;
            return -INFINITY;
        }
        *status = vspStatusOutOfDomain;
        return kVmDefaultNaN;
    }
    if (std::fabs(x - 1.0) <= kVmPtNear) {
        const double t = (x - 1.0) * kVmLog10K;
        return MulAdd::apply(t, vmLog10PtPoly<MulAdd>(t), t);
    }
    const double e = static_cast<double>(static_cast<int>(vmExponentField(x)) - 1023 + offset);
    const double m = vmFromBits((vmBits(x) & kVmMantissa) | kVmOneBits);
    const int j = static_cast<int>(vmBits(m + kVmPtSh46) & 0x7F);
    const double mh = (m + kVmPtSh23) - kVmPtSh23;
    const double ml = m - mh;
    const double* row = own_vsp_VmLog10Tab65[j];  // K*r_j, -log10(r_j) head and tail
    const double t3 = mh * row[0] - kVmLog10K;    // exact
    const double t2 = ml * row[0];
    const double p = vmLog10PtPoly<MulAdd>(t3 + t2);
    // E*kVmPtL2Hi, and its sum with the head, are exact.
    return ((kVmPtL2Hi * e + row[1]) + t3) + (t3 * p + (((e * kVmPtL2Lo + row[2]) + t2 * p) + t2));
}

// The per-element routine of the SIMD kernels: always writes *y, returns the status.
template <typename MulAdd>
inline VspStatus vmLog10Scalar(const double* x, double* y) {
    VspStatus status;
    *y = vmLog10Element<MulAdd>(*x, &status);
    return status;
}

}  // namespace
