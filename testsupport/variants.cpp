/*
 * Names the processor variants, tells which of them this machine's instruction sets allow, and
 * forces dispatch onto one variant for a scope by swapping the shared own_vsp_CpuVariant index and
 * putting the old one back on destruction.
 */
#include "testsupport/variants.h"

#include "primitives/dispatch.h"

namespace testsupport {

const char* variantCode(int variant) {
    static const char* const kCodes[kVspVariantCount] = {"pt", "sa", "sb", "sm", "sc", "va", "vb"};
    return variant >= 0 && variant < kVspVariantCount ? kCodes[variant] : "??";
}

bool machineRunsVariant(int variant) {
    __builtin_cpu_init();
    // Each flag builds on the one before, so a variant passes only when every older set it also
    // uses is present.
    const bool ssse3 = __builtin_cpu_supports("sse3") && __builtin_cpu_supports("ssse3");
    const bool sse41 = ssse3 && __builtin_cpu_supports("sse4.1");
    const bool avx = sse41 && __builtin_cpu_supports("sse4.2") && __builtin_cpu_supports("avx");
    switch (variant) {
        case kVspVariantPt:
        case kVspVariantSa: return true;
        case kVspVariantSb: return ssse3;
        case kVspVariantSm: return ssse3 && __builtin_cpu_supports("movbe");
        case kVspVariantSc: return sse41;
        case kVspVariantVa: return avx;
        case kVspVariantVb:
            return avx && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
                   __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
        default: return false;
    }
}

VspStatus machineSelectionStatus() {
    __builtin_cpu_init();
    return __builtin_cpu_is("intel") ? vspStatusOk : vspStatusNotIntelCpu;
}

ScopedVariant::ScopedVariant(int variant)
    : previous_(own_vsp_CpuVariant.exchange(variant, std::memory_order_relaxed)) {}

ScopedVariant::~ScopedVariant() { own_vsp_CpuVariant.store(previous_, std::memory_order_relaxed); }

}  // namespace testsupport
