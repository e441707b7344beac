/*
 * Reads the processor's identity with CPUID and XGETBV through the installed VspCpuProbe, turns it
 * into a feature mask, and from that mask picks the processor variant and the features it may use.
 * vspStartUp runs vspSelectCpuVariant, which takes the mask from vspQueryCpuFeatures, walks
 * kVariantRules and writes the variant index, the enabled mask and the selected flag. The feature
 * scan, the cache-size query and the leaf-2 large-cache size are each worked out on first use and
 * kept in atomics, published by a release store that readers pair with an acquire load.
 * ownSetCpuProbe swaps the probe and returns those cached answers to their unasked state.
 */
#include "primitives/cpu_features.h"

#include <cpuid.h>

#include <atomic>
#include <cstring>

#include "primitives/dispatch.h"

// Starts at the portable column, so a dispatched call made before the selection runs the pt body.
std::atomic<int32_t> own_vsp_CpuVariant{kVspVariantPt};
std::atomic<bool> own_vsp_VariantSelected{false};

namespace {

// The detected mask is valid once the done flag reads 1 (release/acquire pair).
std::atomic<uint64_t> own_vsp_CpuFeatures{0};
std::atomic<int32_t> own_vsp_CpuFeaturesDone{0};

// MMX and SSE until the selection has run.
std::atomic<uint64_t> own_vsp_EnabledFeatures{0x3};

// 1 until the first cache query; then that query's status, for good.
std::atomic<int32_t> own_vsp_CacheSizeState{1};
std::atomic<int32_t> own_vsp_CacheSize{0};

bool hardwareHasCpuid() {
    // The ID bit (21) of RFLAGS can be toggled only where CPUID exists.
    const uint64_t before = __builtin_ia32_readeflags_u64();
    __builtin_ia32_writeeflags_u64(before ^ (uint64_t{1} << 21));
    const uint64_t after = __builtin_ia32_readeflags_u64();
    // Restores the flags as they were on entry, so the caller's RFLAGS are unchanged whatever the
    // test did; the result is 1 when bit 21 differs between the two reads.
    __builtin_ia32_writeeflags_u64(before);
    return ((before ^ after) >> 21) & 1;
}

void hardwareCpuid(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    __cpuid_count(leaf, subleaf, a, b, c, d);
    regs[0] = a;
    regs[1] = b;
    regs[2] = c;
    regs[3] = d;
}

uint64_t hardwareXgetbv(uint32_t xcr) {
    uint32_t lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(xcr));
    return (uint64_t{hi} << 32) | lo;
}

const VspCpuProbe kHardwareProbe = {hardwareHasCpuid, hardwareCpuid, hardwareXgetbv};
std::atomic<const VspCpuProbe*> currentProbe{&kHardwareProbe};

const VspCpuProbe& probe() { return *currentProbe.load(std::memory_order_acquire); }

bool bit(uint32_t reg, int n) { return (reg >> n) & 1; }

constexpr uint32_t kGenu = 0x756e6547, kIneI = 0x49656e69, kNtel = 0x6c65746e;

// The leaf-2 descriptor bytes: the upper three bytes of EAX (its low byte is the number of
// times the leaf must run) and every byte of EBX, ECX and EDX, leaving out each register
// whose bit 31 says it holds no descriptors.
struct LeafTwoDescriptors {
    // Fifteen is the most leaf 2 can give: three bytes of EAX plus four each of EBX, ECX and EDX.
    uint8_t bytes[15];
    int count = 0;

    bool names(uint8_t descriptor) const {
        for (int i = 0; i < count; ++i) {
            if (bytes[i] == descriptor) return true;
        }
        return false;
    }
};

// False when the leaf would have to run more than once.
bool readLeafTwo(LeafTwoDescriptors* d) {
    uint32_t r[4];
    ownCpuid(r, 2, 0);
    // Gives up before storing any byte when the low byte of EAX asks for other than exactly one
    // run.
    if ((r[0] & 0xFF) != 1) return false;
    for (int reg = 0; reg < 4; ++reg) {
        if (bit(r[reg], 31)) continue;
        // EAX starts at byte 1 to pass over the repeat count. Zero bytes are stored too; both
        // lookup loops stop on a zero table byte before they could ask for 0.
        for (int b = reg == 0 ? 1 : 0; b < 4; ++b)
            d->bytes[d->count++] = (r[reg] >> (8 * b)) & 0xFF;
    }
    return true;
}

// The large-copy cache size is asked once and kept; kNotAsked until then.
constexpr int32_t kNotAsked = -2;
// Holds -1 once a query found no answer, which differs from kNotAsked, so a failed query is not
// repeated either.
std::atomic<int32_t> own_vsp_DescriptorCacheSize{kNotAsked};

// Fills `mask` and returns true, or returns false when the processor has no CPUID.
bool ownScanCpuFeatures(uint64_t* mask) {
    // The acquire load pairs with the release store of the done flag, so the relaxed load of the
    // mask sees the stored value.
    if (own_vsp_CpuFeaturesDone.load(std::memory_order_acquire) == 1) {
        *mask = own_vsp_CpuFeatures.load(std::memory_order_relaxed);
        return true;
    }
    // Nothing is cached on this path, so every later call tests for CPUID again.
    if (!ownHasCpuid()) return false;

    uint32_t r[4];
    ownCpuid(r, 0, 0);
    const uint32_t maxLeaf = r[0];
    ownCpuid(r, 0x80000000u, 0);
    const uint32_t maxExtLeaf = r[0];
    uint32_t l1[4];
    ownCpuid(l1, 1, 0);
    const uint32_t eax1 = l1[0], ecx1 = l1[2], edx1 = l1[3];

    uint64_t m = 0;
    if (bit(edx1, 23)) m |= vspFeature_MMX;
    if (bit(edx1, 25)) m |= vspFeature_SSE;
    if (bit(edx1, 26)) m |= vspFeature_SSE2;
    if (bit(ecx1, 0)) m |= vspFeature_SSE3;
    if (bit(ecx1, 9)) m |= vspFeature_SSSE3;
    if (bit(ecx1, 22)) m |= vspFeature_MOVBE;
    if (bit(ecx1, 19)) m |= vspFeature_SSE41;
    if (bit(ecx1, 20)) m |= vspFeature_SSE42;
    if (bit(ecx1, 28)) m |= vspFeature_AVX;
    if (bit(ecx1, 27) && bit(ecx1, 28) && ownOsSavesYmm()) m |= vspFeature_AvxOsEnabled;
    if (bit(ecx1, 25)) m |= vspFeature_AES;
    if (bit(ecx1, 1)) m |= vspFeature_CLMUL;
    if (bit(ecx1, 30)) m |= vspFeature_RDRAND;
    if (bit(ecx1, 29)) m |= vspFeature_F16C;

    if (((eax1 >> 8) & 0xF) == 0xB) {
        ownCpuid(r, 0x20000001u, 0);
        if (bit(r[3], 1)) m |= vspFeature_Family11Ext;
    }

    bool avx2 = false, bmi1 = false, bmi2 = false;
    // Below leaf 7 the three flags stay false, so vspFeature_AVX2 can never be set.
    if (maxLeaf >= 7) {
        ownCpuid(r, 7, 0);
        avx2 = bit(r[1], 5);
        bmi1 = bit(r[1], 3);
        bmi2 = bit(r[1], 8);
        if (bit(r[1], 19)) m |= vspFeature_ADX;
        if (bit(r[1], 18)) m |= vspFeature_RDSEED;
    }
    // Leaf-1 ECX bit 12 (FMA) and leaf-7 EBX bits 5, 3 and 8 must all be set for this one mask
    // bit.
    if (bit(ecx1, 12) && avx2 && bmi1 && bmi2) m |= vspFeature_AVX2;

    if (maxExtLeaf >= 0x80000001u) {
        ownCpuid(r, 0x80000001u, 0);
        if (bit(r[2], 8)) m |= vspFeature_PREFETCHW;
    }
    // (eax1 >> 4) & 0xFF puts the model field in the low nibble and the family field in the high
    // one, so 0xB1 is family 0xB, model 1.
    if (((eax1 >> 4) & 0xFF) == 0xB1) m |= vspFeature_Family11Model1;

    own_vsp_CpuFeatures.store(m, std::memory_order_relaxed);
    own_vsp_CpuFeaturesDone.store(1, std::memory_order_release);
    *mask = m;
    return true;
}

// The selection's table, first match wins. `test` is the rule that picks the variant;
// `needs` is every instruction set that the variant's code was compiled for, so a processor
// that passes the test but lacks one of them falls through to a lesser variant instead of
// meeting an illegal instruction (an SSE4.1 processor without SSSE3, say).
struct VariantRule {
    uint64_t test;
    uint64_t needs;
    VspVariant variant;
    // The feature bits the variant may use; ANDed with the detected mask, so features the
    // processor lacks stay off.
    uint32_t enablingMask;
};

constexpr uint64_t kNeedsSse2 = vspFeature_SSE2;
constexpr uint64_t kNeedsSsse3 = kNeedsSse2 | vspFeature_SSE3 | vspFeature_SSSE3;
constexpr uint64_t kNeedsSse41 = kNeedsSsse3 | vspFeature_SSE41;
constexpr uint64_t kNeedsAvx =
    kNeedsSse41 | vspFeature_SSE42 | vspFeature_AVX | vspFeature_AvxOsEnabled;

// Ordered from the most capable variant down; the last row tests and needs nothing, so every mask
// matches some row. Example: SSE2, SSE3 and SSE4.1 without SSSE3 passes the sc test but fails its
// needs, skips sm and sb for want of SSSE3, and lands on sa with the enabled mask low & 0x7.
constexpr VariantRule kVariantRules[] = {
    {vspFeature_AVX | vspFeature_AvxOsEnabled | vspFeature_AVX2, kNeedsAvx | vspFeature_AVX2,
     kVspVariantVb, 0x7efff},
    {vspFeature_AVX | vspFeature_AvxOsEnabled, kNeedsAvx, kVspVariantVa, 0x6fdf},
    {vspFeature_SSE41, kNeedsSse41, kVspVariantSc, 0xcdf},
    {vspFeature_SSSE3 | vspFeature_MOVBE, kNeedsSsse3 | vspFeature_MOVBE, kVspVariantSm, 0x3f},
    {vspFeature_SSSE3, kNeedsSsse3, kVspVariantSb, 0x1f},
    {vspFeature_SSE2, kNeedsSse2, kVspVariantSa, 0x7},
    {0, 0, kVspVariantPt, 0x3},
};

}  // namespace

// Grouped by size, largest first.
// clang-format off
const VspCacheDescriptor own_vsp_CacheDescriptorTab[56] = {
    {0xEC, 24 << 20},
    {0xEB, 18 << 20},
    {0x4D, 16 << 20},
    {0xEA, 12 << 20}, {0x4C, 12 << 20},
    {0xE4, 8 << 20}, {0xDE, 8 << 20}, {0x4B, 8 << 20}, {0x47, 8 << 20},
    {0x4E, 6 << 20}, {0x4A, 6 << 20},
    {0xE3, 4 << 20}, {0xDD, 4 << 20}, {0xD8, 4 << 20}, {0x49, 4 << 20}, {0x29, 4 << 20},
    {0x46, 4 << 20},
    {0x48, 3 << 20},
    {0xE2, 2 << 20}, {0xDC, 2 << 20}, {0xD7, 2 << 20}, {0xD2, 2 << 20}, {0x25, 2 << 20},
    {0x7D, 2 << 20}, {0x85, 2 << 20}, {0x45, 2 << 20},
    {0xD6, 1 << 20}, {0xD1, 1 << 20}, {0x23, 1 << 20}, {0x87, 1 << 20}, {0x7C, 1 << 20},
    {0x78, 1 << 20}, {0x84, 1 << 20}, {0x44, 1 << 20},
    {0xD0, 512 << 10}, {0x22, 512 << 10}, {0x7B, 512 << 10}, {0x80, 512 << 10},
    {0x86, 512 << 10}, {0x3E, 512 << 10}, {0x7F, 512 << 10}, {0x83, 512 << 10},
    {0x43, 512 << 10},
    {0x3D, 384 << 10},
    {0x21, 256 << 10}, {0x7A, 256 << 10}, {0x82, 256 << 10}, {0x3C, 256 << 10},
    {0x3F, 256 << 10}, {0x42, 256 << 10},
    {0x3A, 192 << 10},
    {0x79, 128 << 10}, {0x39, 128 << 10}, {0x3B, 128 << 10}, {0x41, 128 << 10},
    {0, 0},
};
// clang-format on

// Descriptor byte, then size code c: (c >> 4) << ((c & 15) + 18) bytes. The caches of
// 512 KiB and more, in the order of the table above; a zero byte ends it.
// clang-format off
const uint8_t own_vsp_LargeCacheDescriptorTab[87] = {
    0xEC, 0xC3,
    0xEB, 0x93,
    0x4D, 0x16,
    0xEA, 0x34, 0x4C, 0x34,
    0xE4, 0x15, 0xDE, 0x15, 0x4B, 0x15, 0x47, 0x15,
    0x4E, 0x33, 0x4A, 0x33,
    0xE3, 0x14, 0xDD, 0x14, 0xD8, 0x14, 0x49, 0x14, 0x29, 0x14, 0x46, 0x14,
    0x48, 0x32,
    0xE2, 0x13, 0xDC, 0x13, 0xD7, 0x13, 0xD2, 0x13, 0x25, 0x13, 0x7D, 0x13, 0x85, 0x13, 0x45, 0x13,
    0xD6, 0x12, 0xD1, 0x12, 0x23, 0x12, 0x87, 0x12, 0x7C, 0x12, 0x78, 0x12, 0x84, 0x12, 0x44, 0x12,
    0xD0, 0x11, 0x22, 0x11, 0x7B, 0x11, 0x80, 0x11, 0x86, 0x11, 0x3E, 0x11, 0x7F, 0x11, 0x83, 0x11,
    0x43, 0x11,
    0,
};
// clang-format on

extern "C" {

int ownHasCpuid() { return probe().hasCpuid() ? 1 : 0; }

void ownCpuid(uint32_t regs[4], uint32_t leaf, uint32_t subleaf) {
    probe().cpuid(leaf, subleaf, regs);
}

uint32_t ownMaxCpuidLeaf() {
    uint32_t r[4];
    ownCpuid(r, 0, 0);
    return r[0];
}

int ownIsGenuineIntel() {
    uint32_t r[4];
    ownCpuid(r, 0, 0);
    // CPUID returns the vendor string in EBX, EDX, ECX order, hence r[1], r[3], r[2].
    return r[1] == kGenu && r[3] == kIneI && r[2] == kNtel;
}

int ownOsSavesYmm() {
    uint32_t r[4];
    ownCpuid(r, 1, 0);
    // XGETBV faults unless the OS has set OSXSAVE, so leaf-1 ECX bits 27 and 28 are checked first.
    if (!bit(r[2], 27) || !bit(r[2], 28)) return 0;
    // XCR0 bits 1 and 2 (0x6) are the XMM and YMM state; both must be set.
    return (probe().xgetbv(0) & 0x6) == 0x6;
}

// Returns the size of the first entry, in table order, whose low byte leaf 2 names, so a
// largest-first table yields the largest named cache; -1 when leaf 2 must repeat or nothing
// matches. Unlike ownDescriptorCacheSize it checks no vendor and keeps nothing.
int32_t ownCacheSizeFromDescriptors(const VspCacheDescriptor* table) {
    LeafTwoDescriptors d;
    if (!readLeafTwo(&d)) return -1;
    for (const VspCacheDescriptor* e = table; (e->descriptor & 0xFF) != 0; ++e) {
        if (d.names(e->descriptor & 0xFF)) return e->sizeBytes;
    }
    return -1;
}

int32_t ownDescriptorCacheSize() {
    int32_t size = own_vsp_DescriptorCacheSize.load(std::memory_order_acquire);
    if (size != kNotAsked) return size;
    size = -1;
    LeafTwoDescriptors d;
    if (ownIsGenuineIntel() && readLeafTwo(&d)) {
        for (const uint8_t* e = own_vsp_LargeCacheDescriptorTab; e[0] != 0; e += 2) {
            if (d.names(e[0])) {
                // Size code c gives (c >> 4) << ((c & 15) + 18) bytes; for c = 0x21 that is 2 <<
                // 19, 1 MiB. The first match wins, and the table runs largest first.
                size = (e[1] >> 4) << ((e[1] & 15) + 18);
                break;
            }
        }
    }
    own_vsp_DescriptorCacheSize.store(size, std::memory_order_release);
    return size;
}

VspStatus vspQueryCpuFeatures(uint64_t* mask, uint32_t regs[4]) {
    uint64_t features = 0;
    // The CPUID test comes before the null check, so a processor without CPUID reports
    // vspStatusCpuNotSupported even for a null mask.
    if (!ownScanCpuFeatures(&features)) return vspStatusCpuNotSupported;
    if (mask == nullptr) return vspStatusNullPointer;

    static const char kLeafRequest[8] = {'r', 'l', 'b', 'g', 'x', 'e', 'q', 'r'};
    // The caller's *mask is compared as eight raw bytes with kLeafRequest, so this must happen
    // before the features overwrite it.
    const bool leafRequested = std::memcmp(mask, kLeafRequest, sizeof kLeafRequest) == 0;
    *mask = features;
    if (regs != nullptr) {
        if (leafRequested) {
            ownCpuid(regs, regs[0], regs[2]);
        } else {
            ownCpuid(regs, 1, 0);
        }
    }
    return vspStatusOk;
}

VspStatus vspSetCpuFeatureMask(uint32_t low, uint32_t high) {
    own_vsp_EnabledFeatures.store((uint64_t{high} << 32) | low, std::memory_order_relaxed);
    return vspStatusOk;
}

int ownFeaturesEnabled(uint32_t low, uint32_t high) {
    const uint64_t wanted = (uint64_t{high} << 32) | low;
    // Example: with enabled 0x1f, asking for 0x14 gives 0x14 & 0x1f = 0x14, so 1; with enabled 0x7
    // it gives 0x4, so 0. Asking for 0 always gives 1.
    return (own_vsp_EnabledFeatures.load(std::memory_order_relaxed) & wanted) == wanted;
}

VspStatus vspSelectCpuVariant() {
    uint64_t mask = 0;
    uint32_t regs[4] = {};
    VspStatus status = vspQueryCpuFeatures(&mask, regs);
    if (status != vspStatusOk) {
        own_vsp_CpuVariant.store(kVspVariantPt, std::memory_order_relaxed);
        vspSetCpuFeatureMask(0x3, 0);
    } else {
        const uint64_t low = mask & 0xFFFFFFFFu;
        for (const VariantRule& rule : kVariantRules) {
            if ((low & rule.test) == rule.test && (low & rule.needs) == rule.needs) {
                own_vsp_CpuVariant.store(rule.variant, std::memory_order_relaxed);
                vspSetCpuFeatureMask(static_cast<uint32_t>(low & rule.enablingMask), 0);
                break;
            }
        }
    }
    // Overrides whatever status came before, a CPUID failure included; the variant chosen above
    // stays in force.
    if (!ownHasCpuid() || !ownIsGenuineIntel()) status = vspStatusNotIntelCpu;
    // Set on every path, failures too, so the dispatch assertion catches calls made before any
    // selection.
    own_vsp_VariantSelected.store(true, std::memory_order_relaxed);
    return status;
}

VspStatus vspStartUp() { return vspSelectCpuVariant(); }

VspStatus ownQueryCacheSize(int32_t* sizeBytes) {
    if (sizeBytes == nullptr) return vspStatusNullPointer;
    const int32_t state = own_vsp_CacheSizeState.load(std::memory_order_acquire);
    if (state != 1) {
        *sizeBytes = own_vsp_CacheSize.load(std::memory_order_relaxed);
        return state;
    }

    int32_t size = 0;
    VspStatus status = vspStatusOk;
    // Leaf 2 is the least this needs; ownMaxCpuidLeaf runs CPUID anew on each call.
    if (!ownHasCpuid() || ownMaxCpuidLeaf() < 2 || !ownIsGenuineIntel()) {
        status = vspStatusCpuNotSupported;
    } else if (ownMaxCpuidLeaf() < 4) {
        size = ownCacheSizeFromDescriptors(own_vsp_CacheDescriptorTab);
        if (size < 0) {
            size = 0;
            status = vspStatusCacheSizeUnknown;
        }
    } else {
        int32_t largest = 0;
        // Walks leaf-4 subleaves until type 0 says there are no more caches, at most 32 of them,
        // keeping the largest data or unified size.
        for (uint32_t sub = 0; sub < 32; ++sub) {
            uint32_t r[4];
            ownCpuid(r, 4, sub);
            const uint32_t type = r[0] & 0x1F;
            if (type == 0) break;
            if (type == 2) continue;  // instruction cache
            const uint32_t ways = (r[1] >> 22) + 1;
            const uint32_t partitions = ((r[1] >> 12) & 0x3FF) + 1;
            const uint32_t lineBytes = (r[1] & 0xFFF) + 1;
            const uint32_t sets = r[2] + 1;
            // Each field is stored minus one. Example: fields 15, 0, 63 and 8191 give 16 ways x 1
            // partition x 64-byte lines x 8192 sets = 8 MiB.
            const int32_t bytes = static_cast<int32_t>(ways * partitions * lineBytes * sets);
            if (bytes > largest) largest = bytes;
        }
        size = largest;
        if (size == 0) status = vspStatusCacheSizeUnknown;
    }
    own_vsp_CacheSize.store(size, std::memory_order_relaxed);
    own_vsp_CacheSizeState.store(status, std::memory_order_release);
    *sizeBytes = size;
    return status;
}

}  // extern "C"

uint64_t ownEnabledFeatures() { return own_vsp_EnabledFeatures.load(std::memory_order_relaxed); }

void ownSetCpuProbe(const VspCpuProbe* replacement) {
    // A null replacement goes back to the hardware probe, which is published before the caches are
    // cleared.
    currentProbe.store(replacement != nullptr ? replacement : &kHardwareProbe,
                       std::memory_order_release);
    // Clears the done flag so the next scan runs in full through the new probe; the variant index
    // and the enabled mask are left as they are.
    own_vsp_CpuFeaturesDone.store(0, std::memory_order_relaxed);
    own_vsp_CpuFeatures.store(0, std::memory_order_relaxed);
    own_vsp_CacheSize.store(0, std::memory_order_relaxed);
    own_vsp_CacheSizeState.store(1, std::memory_order_release);
    own_vsp_DescriptorCacheSize.store(kNotAsked, std::memory_order_release);
}
