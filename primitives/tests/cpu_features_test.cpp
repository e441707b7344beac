/*
 * Checks the processor feature scan, the variant selection, the enabled-feature mask, the version
 * record and the cache-size queries against a synthetic processor. The fixture installs a fake
 * processor built from its `cpu` member. Tests then edit `cpu` and call present() so the library
 * reads it again, or call the query directly. Several tests call a query twice and compare CPUID
 * call counts, which shows that results are computed once and cached. The last two tests use no
 * fixture: one checks the descriptor tables and the other runs selection on the real machine.
 */
#include "primitives/cpu_features.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <iostream>
#include <optional>
#include <vector>

#include "primitives/dispatch.h"
#include "primitives/version.h"
#include "testsupport/fake_cpu.h"
#include "testsupport/variants.h"

namespace {

using testsupport::cacheLeaf;
using testsupport::FakeCpu;

// Every test presents its own processor and leaves the real one and its variant behind.
class CpuFeatures : public ::testing::Test {
protected:
    void SetUp() override { fake.emplace(cpu); }
    // Removing the fake before reselecting matters: selecting first would leave the fake's variant
    // in the process-wide index for the tests that follow.
    void TearDown() override {
        fake.reset();
        vspSelectCpuVariant();
    }
    // Makes the library ask the changed processor again.
    void present() { fake->refresh(); }

    FakeCpu cpu;
    // Kept in an optional so it can be built in SetUp, after `cpu` exists, and destroyed in
    // TearDown before the real processor is selected again.
    std::optional<testsupport::ScopedFakeCpu> fake;
};

// Leaf 1 EDX: MMX, SSE, SSE2. ECX bits as the features table names them.
constexpr uint32_t kEdxBase = (1u << 23) | (1u << 25) | (1u << 26);
constexpr uint32_t kSse3 = 1u << 0, kSsse3 = 1u << 9, kFma = 1u << 12, kSse41 = 1u << 19,
                   kSse42 = 1u << 20, kMovbe = 1u << 22, kOsxsave = 1u << 27, kAvx = 1u << 28;
// Leaf 7 EBX bits; the rows below need all three for vb.
constexpr uint32_t kLeaf7Avx2Group = (1u << 5) | (1u << 3) | (1u << 8);  // AVX2, BMI1, BMI2

// One row: the registers the fake reports, then the variant, enabled mask and status that
// selection must produce.
struct SyntheticCpu {
    const char* name;
    bool hasCpuid;
    const char* vendor;
    uint32_t ecx1;
    uint32_t leaf7Ebx;
    // Only the "AVX without OS support" row clears bit 2 (0x3), and that row gets sc instead of
    // va.
    uint64_t xcr0;
    int variant;
    uint64_t enabled;
    // Both the "no CPUID" row and the non-"GenuineIntel" row expect 20 while still getting a
    // variant; every other row expects 0.
    VspStatus status;
};

constexpr uint32_t kSse4Ecx = kSse3 | kSsse3 | kSse41 | kSse42;
constexpr uint32_t kAvxEcx = kSse4Ecx | kOsxsave | kAvx;

// Rows with the same variant share a mask, except sc, which is 0x5f with SSE4.1 alone and 0xdf
// once SSE4.2 is added. Missing BMI2 or FMA drops an AVX2 processor from vb to va.
const SyntheticCpu kSyntheticCpus[] = {
    {"no CPUID", false, "GenuineIntel", 0, 0, 0x7, kVspVariantPt, 0x3, 20},
    {"SSE2 only", true, "GenuineIntel", 0, 0, 0x7, kVspVariantSa, 0x7, 0},
    {"SSE3 only", true, "GenuineIntel", kSse3, 0, 0x7, kVspVariantSa, 0x7, 0},
    {"SSSE3", true, "GenuineIntel", kSse3 | kSsse3, 0, 0x7, kVspVariantSb, 0x1f, 0},
    {"SSSE3+MOVBE", true, "GenuineIntel", kSse3 | kSsse3 | kMovbe, 0, 0x7, kVspVariantSm, 0x3f, 0},
    {"SSE4.1", true, "GenuineIntel", kSse3 | kSsse3 | kSse41, 0, 0x7, kVspVariantSc, 0x5f, 0},
    {"SSE4.2", true, "GenuineIntel", kSse4Ecx, 0, 0x7, kVspVariantSc, 0xdf, 0},
    // SSE4.1 without SSSE3: the sc code is built for SSSE3 as well, so it is not chosen.
    {"SSE4.1 without SSSE3", true, "GenuineIntel", kSse3 | kSse41, 0, 0x7, kVspVariantSa, 0x7, 0},
    {"AVX without OS support", true, "GenuineIntel", kAvxEcx, 0, 0x3, kVspVariantSc, 0xdf, 0},
    {"AVX", true, "GenuineIntel", kAvxEcx, 0, 0x7, kVspVariantVa, 0x3df, 0},
    {"AVX2 without BMI2", true, "GenuineIntel", kAvxEcx | kFma, (1u << 5) | (1u << 3), 0x7,
     kVspVariantVa, 0x3df, 0},
    {"AVX2 without FMA", true, "GenuineIntel", kAvxEcx, kLeaf7Avx2Group, 0x7, kVspVariantVa, 0x3df,
     0},
    {"AVX2", true, "GenuineIntel", kAvxEcx | kFma, kLeaf7Avx2Group, 0x7, kVspVariantVb, 0x83df, 0},
    {"AVX2, other vendor", true, "AuthenticAMD", kAvxEcx | kFma, kLeaf7Avx2Group, 0x7,
     kVspVariantVb, 0x83df, 20},
};

TEST_F(CpuFeatures, SyntheticProcessorsGetTheirVariantMaskAndStatus) {
    for (const SyntheticCpu& c : kSyntheticCpus) {
        // Resets every field so that values from the previous row, such as leaf7Ebx, do not carry
        // over.
        cpu = FakeCpu{};
        cpu.hasCpuid = c.hasCpuid;
        cpu.vendor = c.vendor;
        cpu.leaf1[2] = c.ecx1;
        cpu.leaf1[3] = kEdxBase;
        cpu.leaf7Ebx = c.leaf7Ebx;
        cpu.xcr0 = c.xcr0;
        present();

        // Selection runs after present(), so it sees this row's registers.
        EXPECT_EQ(vspSelectCpuVariant(), c.status) << c.name;
        EXPECT_EQ(own_vsp_CpuVariant.load(), c.variant) << c.name;
        EXPECT_EQ(ownEnabledFeatures(), c.enabled) << c.name;
    }
}

TEST_F(CpuFeatures, ScanSetsEveryBitFromItsLeaf) {
    // Leaf 1 EAX holds the family and model fields.
    cpu.leaf1[0] = 0x00000B10;  // family 0xB, model 1
    cpu.leaf1[2] = kAvxEcx | kFma | kMovbe | (1u << 25) | (1u << 1) | (1u << 30) | (1u << 29);
    cpu.leaf1[3] = kEdxBase;
    cpu.leaf7Ebx = kLeaf7Avx2Group | (1u << 19) | (1u << 18);
    cpu.ext1Ecx = 1u << 8;
    cpu.leaf20000001Edx = 1u << 1;
    uint64_t mask = 0;
    ASSERT_EQ(vspQueryCpuFeatures(&mask, nullptr), vspStatusOk);
    // The expected mask has bits 0 to 18 set plus bit 31.
    EXPECT_EQ(mask, 0x8007ffffull);

    // Without leaf 7 and the extended leaf, their bits stay clear.
    cpu.maxLeaf = 6;
    // With the highest leaf at 6 and the highest extended leaf at its base value, leaf 7 and the
    // extended leaves fall outside the range the scan may read.
    cpu.maxExtLeaf = 0x80000000u;
    present();
    ASSERT_EQ(vspQueryCpuFeatures(&mask, nullptr), vspStatusOk);
    EXPECT_EQ(mask & (vspFeature_AVX2 | vspFeature_ADX | vspFeature_RDSEED | vspFeature_PREFETCHW),
              0u);
}

// AVX is reported from CPUID alone, but the OS-enabled bit needs OSXSAVE too. Without it, XGETBV
// is never executed.
TEST_F(CpuFeatures, XgetbvRunsOnlyWithOsxsaveAndAvx) {
    cpu.leaf1[2] = kSse4Ecx | kAvx;  // OSXSAVE clear
    uint64_t mask = 0;
    ASSERT_EQ(vspQueryCpuFeatures(&mask, nullptr), vspStatusOk);
    EXPECT_EQ(cpu.xgetbvCalls, 0);
    EXPECT_EQ(mask & vspFeature_AvxOsEnabled, 0u);
    EXPECT_NE(mask & vspFeature_AVX, 0u);
}

// The missing-CPUID check comes before the null check, so a null mask on such a processor still
// yields CpuNotSupported, and a non-null mask is left as it was (0x1234).
TEST_F(CpuFeatures, QueryReportsMissingCpuidBeforeNullMask) {
    EXPECT_EQ(vspQueryCpuFeatures(nullptr, nullptr), vspStatusNullPointer);
    cpu.hasCpuid = false;
    present();
    uint64_t mask = 0x1234;
    EXPECT_EQ(vspQueryCpuFeatures(nullptr, nullptr), vspStatusCpuNotSupported);
    EXPECT_EQ(vspQueryCpuFeatures(&mask, nullptr), vspStatusCpuNotSupported);
    EXPECT_EQ(mask, 0x1234u);
}

// Only when the mask's eight bytes equal the text copied below does the query run CPUID with
// regs[0] as leaf and regs[2] as subleaf. With a zeroed mask, the last CPUID is the ordinary leaf
// 1, subleaf 0.
TEST_F(CpuFeatures, RegisterBufferRunsTheRequestedLeafOnlyAfterTheMagicText) {
    uint64_t mask;
    std::memcpy(&mask, "rlbgxeqr", 8);
    uint32_t regs[4] = {0x1234, 0, 0x56, 0};
    ASSERT_EQ(vspQueryCpuFeatures(&mask, regs), vspStatusOk);
    EXPECT_EQ(regs[0], 0x1234u);
    EXPECT_EQ(regs[2], 0x56u);
    EXPECT_EQ(cpu.cpuidCalls.back(), std::make_pair(0x1234u, 0x56u));

    mask = 0;
    uint32_t plain[4] = {0x1234, 0, 0x56, 0};
    ASSERT_EQ(vspQueryCpuFeatures(&mask, plain), vspStatusOk);
    EXPECT_EQ(cpu.cpuidCalls.back(), std::make_pair(1u, 0u));
}

TEST_F(CpuFeatures, VersionRecordOfScFollowsTheEnabledSse42) {
    cpu.leaf1[2] = kSse3 | kSsse3 | kSse41;
    cpu.leaf1[3] = kEdxBase;
    present();
    vspSelectCpuVariant();
    // The sc record gains a trailing "+" only when SSE4.2 is enabled as well.
    EXPECT_STREQ(vspVersionInfo()->nameText, "dizED SSE4.1/4.2 (sc)");

    cpu.leaf1[2] |= kSse42;
    present();
    vspSelectCpuVariant();
    EXPECT_STREQ(vspVersionInfo()->nameText, "dizED SSE4.1/4.2 (sc)+");
}

// Inputs are the highest leaf, the vendor, the leaf 4 subleaves and the four leaf 2 registers.
// Outputs are the status and the size written.
struct CacheCase {
    const char* name;
    uint32_t maxLeaf;
    const char* vendor;
    std::vector<std::array<uint32_t, 4>> leaf4;
    std::array<uint32_t, 4> leaf2;
    VspStatus status;
    int32_t size;
};

TEST_F(CpuFeatures, CacheSizeQueryTable) {
    // The first row expects 16 ways × 64-byte lines × 8192 sets = 8 MiB, taken from level 3.
    // Failures write size 0 with status 37, or 36 when the highest leaf is below 2 or the vendor
    // is not "GenuineIntel". A register with bit 31 set is skipped, so only ECX's 0x43 counts (512
    // KiB).
    const CacheCase cases[] = {
        {"leaf 4: largest data or unified level",
         7,
         "GenuineIntel",
         {cacheLeaf(1, 8, 64, 64), cacheLeaf(2, 8, 64, 64), cacheLeaf(3, 16, 64, 8192)},
         {},
         0,
         16 * 64 * 8192},
        {"leaf 4: instruction cache only", 7, "GenuineIntel", {cacheLeaf(2, 8, 64, 64)}, {}, 37, 0},
        {"leaf 2: 0x49 and 0x2C", 3, "GenuineIntel", {}, {0x01, 0, 0, 0x0000492C}, 0, 4 << 20},
        {"leaf 2: unknown descriptors", 3, "GenuineIntel", {}, {0x01, 0x2C2C2C2C, 0, 0}, 37, 0},
        {"leaf 2: run more than once", 3, "GenuineIntel", {}, {0x02, 0x49, 0, 0}, 37, 0},
        {"leaf 2: register with bit 31 dropped",
         3,
         "GenuineIntel",
         {},
         {0x01, 0x80000049, 0x00000043, 0},
         0,
         512 << 10},
        {"highest leaf below 2", 1, "GenuineIntel", {}, {}, 36, 0},
        {"other vendor", 7, "AuthenticAMD", {cacheLeaf(3, 16, 64, 8192)}, {}, 36, 0},
    };
    for (const CacheCase& c : cases) {
        cpu = FakeCpu{};
        cpu.maxLeaf = c.maxLeaf;
        cpu.vendor = c.vendor;
        cpu.leaf4 = c.leaf4;
        std::copy(c.leaf2.begin(), c.leaf2.end(), cpu.leaf2);
        present();
        // The second call must return the same status and size, so cached failures are checked as
        // well.
        for (int call = 0; call < 2; ++call) {
            // A sentinel of -5 shows that size is written even on failure.
            int32_t size = -5;
            EXPECT_EQ(ownQueryCacheSize(&size), c.status) << c.name << " call " << call;
            EXPECT_EQ(size, c.size) << c.name << " call " << call;
        }
    }
    EXPECT_EQ(ownQueryCacheSize(nullptr), vspStatusNullPointer);
}

TEST_F(CpuFeatures, CacheSizeIsAskedOnlyOnce) {
    // Level 3 with 16 ways, 64-byte lines and 8192 sets gives 8 MiB.
    cpu.leaf4 = {cacheLeaf(3, 16, 64, 8192)};
    int32_t size = 0;
    ASSERT_EQ(ownQueryCacheSize(&size), vspStatusOk);
    // Changed without present(), so only a fresh query would see it; the unchanged size and call
    // count prove none ran.
    cpu.leaf4 = {cacheLeaf(3, 4, 64, 64)};
    const size_t calls = cpu.cpuidCalls.size();
    ASSERT_EQ(ownQueryCacheSize(&size), vspStatusOk);
    EXPECT_EQ(size, 16 * 64 * 8192);
    EXPECT_EQ(cpu.cpuidCalls.size(), calls);
}

// -1 means no large cache was found. This happens for a descriptor below the large table, a leaf 2
// count other than 1, or a vendor other than "GenuineIntel".
TEST_F(CpuFeatures, DescriptorCacheSizeNamesOnlyLargeCachesOnIntel) {
    struct Case {
        const char* vendor;
        std::array<uint32_t, 4> leaf2;
        int32_t size;
    };
    const Case cases[] = {
        {"GenuineIntel", {0x01, 0, 0, 0x0000492C}, 4 << 20},
        {"GenuineIntel", {0x01, 0x4D, 0, 0x000000EC}, 24 << 20},
        {"GenuineIntel", {0x01, 0x3D, 0, 0}, -1},  // 384 KiB: below the large table
        {"GenuineIntel", {0x000000FF | 0x0100, 0, 0, 0}, -1},
        {"GenuineIntel", {0x02, 0x49, 0, 0}, -1},
        {"AuthenticAMD", {0x01, 0x49, 0, 0}, -1},
    };
    for (const Case& c : cases) {
        cpu = FakeCpu{};
        cpu.vendor = c.vendor;
        std::copy(c.leaf2.begin(), c.leaf2.end(), cpu.leaf2);
        present();
        EXPECT_EQ(ownDescriptorCacheSize(), c.size) << c.vendor << " " << std::hex << c.leaf2[1];
        // The second call must issue no CPUID, including after a -1 result.
        const size_t calls = cpu.cpuidCalls.size();
        EXPECT_EQ(ownDescriptorCacheSize(), c.size);
        EXPECT_EQ(cpu.cpuidCalls.size(), calls);
    }
}

// Each large-table entry is two bytes, a descriptor and a packed size, and the table ends at a
// zero descriptor.
TEST(CacheDescriptorTables, LargeTableRepeatsTheLargeRowsOfTheFullTable) {
    int rows = 0;
    for (const uint8_t* e = own_vsp_LargeCacheDescriptorTab; e[0] != 0; e += 2, ++rows) {
        // The high nibble is multiplied by 2^(low nibble + 18). For example, byte 0x14 gives 1 <<
        // 22 = 4 MiB, and the smallest nonzero size is 256 KiB.
        const int32_t size = (e[1] >> 4) << ((e[1] & 15) + 18);
        EXPECT_EQ(e[0], own_vsp_CacheDescriptorTab[rows].descriptor) << rows;
        EXPECT_EQ(size, own_vsp_CacheDescriptorTab[rows].sizeBytes) << rows;
    }
    // The large table mirrors exactly the first 43 rows. Row 43 of the full table is 384 KiB, the
    // first row left out, and row 55 ends the full table.
    EXPECT_EQ(rows, 43);
    EXPECT_EQ(own_vsp_CacheDescriptorTab[43].sizeBytes, 384 << 10);
    EXPECT_EQ(own_vsp_CacheDescriptorTab[55].descriptor, 0u);
}

TEST(CpuSelection, ThisMachineGetsTheVariantItsFeaturesGive) {
    int expected = kVspVariantPt;
    // Scans from the highest variant down and keeps the first one the machine can run; pt is the
    // fallback.
    for (int v = kVspVariantVb; v >= kVspVariantPt; --v) {
        if (testsupport::machineRunsVariant(v)) {
            expected = v;
            break;
        }
    }
    // No fixture is installed here, so this selection reads the real processor.
    const VspStatus status = vspSelectCpuVariant();
    EXPECT_EQ(status, testsupport::machineSelectionStatus());
    EXPECT_EQ(own_vsp_CpuVariant.load(), expected);
    std::cout << "this machine runs variant " << testsupport::variantCode(expected)
              << (status == vspStatusOk ? " (GenuineIntel)" : " (not GenuineIntel)") << "\n";
}

}  // namespace
