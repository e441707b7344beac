// Processor-feature scan, processor-variant selection and the largest-cache query.
#pragma once

#include <cstdint>

#include "primitives/vsp_types.h"

// Feature bits of the 64-bit mask; the scan sets only bits of the low half.
constexpr uint64_t vspFeature_MMX = 0x1;
constexpr uint64_t vspFeature_SSE = 0x2;
constexpr uint64_t vspFeature_SSE2 = 0x4;
constexpr uint64_t vspFeature_SSE3 = 0x8;
constexpr uint64_t vspFeature_SSSE3 = 0x10;
constexpr uint64_t vspFeature_MOVBE = 0x20;
constexpr uint64_t vspFeature_SSE41 = 0x40;
constexpr uint64_t vspFeature_SSE42 = 0x80;
constexpr uint64_t vspFeature_AVX = 0x100;
constexpr uint64_t vspFeature_AvxOsEnabled = 0x200;  // OS saves XMM and YMM state
constexpr uint64_t vspFeature_AES = 0x400;
constexpr uint64_t vspFeature_CLMUL = 0x800;
constexpr uint64_t vspFeature_Family11Ext = 0x1000;
constexpr uint64_t vspFeature_RDRAND = 0x2000;
constexpr uint64_t vspFeature_F16C = 0x4000;
constexpr uint64_t vspFeature_AVX2 = 0x8000;  // AVX2, BMI1, BMI2 and FMA together
constexpr uint64_t vspFeature_ADX = 0x10000;
constexpr uint64_t vspFeature_RDSEED = 0x20000;
constexpr uint64_t vspFeature_PREFETCHW = 0x40000;
constexpr uint64_t vspFeature_Family11Model1 = 0x80000000;

// One entry of the leaf-2 descriptor table: only the low byte of `descriptor` is compared.
struct VspCacheDescriptor {
    uint32_t descriptor;
    int32_t sizeBytes;
};

// 55 descriptors by decreasing size, ended by a zero descriptor.
extern const VspCacheDescriptor own_vsp_CacheDescriptorTab[56];

// The descriptors of caches of 512 KiB and more as (descriptor byte, size code) pairs,
// ended by a zero byte.
extern const uint8_t own_vsp_LargeCacheDescriptorTab[87];

extern "C" {

// Chooses the processor variant and the features it may use. 0 on a "GenuineIntel"
// processor, 20 on any other (the choice is made from the features all the same).
VspStatus vspSelectCpuVariant();

// The start-up call of both programs and of every test and benchmark main, made once before
// any dispatched call: selects the processor variant (vspSelectCpuVariant, whose status it
// returns). In builds with assertions a dispatched entry called before any selection stops
// the program.
VspStatus vspStartUp();

// Stores the detected feature mask. When `regs` is not null, also runs one CPUID into it:
// leaf 1, or the leaf and subleaf of regs[0] and regs[2] when *mask held "rlbgxeqr".
VspStatus vspQueryCpuFeatures(uint64_t* mask, uint32_t regs[4]);

VspStatus vspSetCpuFeatureMask(uint32_t low, uint32_t high);

// 1 when every bit given is among the features the chosen variant may use.
int ownFeaturesEnabled(uint32_t low, uint32_t high);

// Size in bytes of the largest data or unified cache; the first call decides the status
// (0, 36 or 37) and size for the rest of the process.
VspStatus ownQueryCacheSize(int32_t* sizeBytes);

int ownHasCpuid();
uint32_t ownMaxCpuidLeaf();
int ownIsGenuineIntel();
int ownOsSavesYmm();
void ownCpuid(uint32_t regs[4], uint32_t leaf, uint32_t subleaf);
// Largest size named by a CPUID leaf-2 descriptor byte, or -1.
int32_t ownCacheSizeFromDescriptors(const VspCacheDescriptor* table);

// The largest cache of 512 KiB or more that leaf 2 names on a "GenuineIntel" processor, or
// -1; the large copy and fill paths go non-temporal from about this size. Asked once per
// process (the large kernels would otherwise run CPUID on every call).
int32_t ownDescriptorCacheSize();

}  // extern "C"

// The enabled-feature mask (low and high halves together).
uint64_t ownEnabledFeatures();

// The processor's identification instructions, replaceable so that tests can present
// synthetic processors.
struct VspCpuProbe {
    bool (*hasCpuid)();
    void (*cpuid)(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]);
    uint64_t (*xgetbv)(uint32_t xcr);
};

// Installs `probe` (null: the processor itself) and forgets every cached answer, so the
// next scan and cache query ask again. For tests; the variant index is left as it is.
void ownSetCpuProbe(const VspCpuProbe* probe);
