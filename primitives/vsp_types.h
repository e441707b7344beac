// Status codes, element types and processor-variant indices shared by every routine of the
// vector signal-processing library.
#pragma once

#include <cstdint>

using VspStatus = int32_t;

enum : VspStatus {
    vspStatusOk = 0,
    vspStatusBadLength = -6,  // element count 0 or negative
    vspStatusNullPointer = -8,
    vspStatusNoMemory = -9,
    vspStatusBadFftOrder = -15,
    vspStatusBadFftFlag = -16,
    vspStatusSpecMismatch = -17,    // FFT record without its identifier
    vspStatusLogOfZero = 18,        // warning: the vector was computed
    vspStatusOutOfDomain = 19,      // warning: the vector was computed
    vspStatusNotIntelCpu = 20,      // warning: no CPUID or vendor not "GenuineIntel"
    vspStatusCpuNotSupported = 36,  // processor features could not be read
    vspStatusCacheSizeUnknown = 37,
};

// Processor variants, in the column order of every dispatch row.
enum VspVariant : int32_t {
    kVspVariantPt = 0,  // portable
    kVspVariantSa = 1,  // SSE2
    kVspVariantSb = 2,  // SSSE3
    kVspVariantSm = 3,  // SSSE3 + MOVBE
    kVspVariantSc = 4,  // SSE4.1 / SSE4.2
    kVspVariantVa = 5,  // AVX
    kVspVariantVb = 6,  // AVX2 + FMA
};
constexpr int kVspVariantCount = 7;

// Complex values, real part first.
struct Vsp64fc {
    double re;
    double im;
};
struct Vsp32fc {
    float re;
    float im;
};
struct Vsp64sc {
    int64_t re;
    int64_t im;
};

static_assert(sizeof(Vsp64fc) == 16 && sizeof(Vsp32fc) == 8 && sizeof(Vsp64sc) == 16);
