// The kernel contract, seen through every wrapper and every slot of the kernel tables:
// argument checks, special elements, the error hook, the status and the floating-point
// environment of the caller.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "primitives/tests/vm_hook_recorder.h"
#include "primitives/tests/vm_reference.h"
#include "primitives/vmath/vm_kernels.h"
#include "testsupport/ulp.h"
#include "testsupport/variants.h"

namespace {

using vmtest::bitsOf;
using vmtest::fromBits;
using vmtest::SinCosClass;

// One thing the tests call, either a kernel-table slot or a wrapper, with the class its error is
// measured in and the hook name it must report; allCallables builds these.
struct Callable {
    std::string name;
    VspVmKernel fn;
    bool cosine;
    SinCosClass cls;
    bool blockWide;  // a special lane sends its whole block through the exact reduction
    // The name the hook must receive; empty for every non-portable entry.
    const char* hookName;
};

// One variant's sine and cosine kernel tables, three slots each, with the letters used in the slot
// names.
struct TableSet {
    const char* letters;
    const VspVmKernel* sin;
    const VspVmKernel* cos;
    int variant;  // the first variant that uses the table's kernels
};

// The vb variant's tables carry the letters VF. There is no row for sm, whose wrappers use the SB
// tables.
const TableSet kTables[] = {
    {"PT", own_vsp_dSin_PT_ttab, own_vsp_dCos_PT_ttab, kVspVariantPt},
    {"SA", own_vsp_dSin_SA_ttab, own_vsp_dCos_SA_ttab, kVspVariantSa},
    {"SB", own_vsp_dSin_SB_ttab, own_vsp_dCos_SB_ttab, kVspVariantSb},
    {"SC", own_vsp_dSin_SC_ttab, own_vsp_dCos_SC_ttab, kVspVariantSc},
    {"VA", own_vsp_dSin_VA_ttab, own_vsp_dCos_VA_ttab, kVspVariantVa},
    {"VF", own_vsp_dSin_VF_ttab, own_vsp_dCos_VF_ttab, kVspVariantVb},
};

struct Wrapper {
    const char* name;
    VspVmKernel fn;
    bool cosine;
    const VspVmKernel* table;  // the table whose slot 1 it calls
    int variant;
};

// Each wrapper is paired with the table whose slot 1 it must match bit for bit; the sm wrappers
// point to the SB tables.
const Wrapper kWrappers[] = {
    {"pt_vspSin_64f_A53", pt_vspSin_64f_A53, false, own_vsp_dSin_PT_ttab, kVspVariantPt},
    {"sa_vspSin_64f_A53", sa_vspSin_64f_A53, false, own_vsp_dSin_SA_ttab, kVspVariantSa},
    {"sb_vspSin_64f_A53", sb_vspSin_64f_A53, false, own_vsp_dSin_SB_ttab, kVspVariantSb},
    {"sm_vspSin_64f_A53", sm_vspSin_64f_A53, false, own_vsp_dSin_SB_ttab, kVspVariantSm},
    {"sc_vspSin_64f_A53", sc_vspSin_64f_A53, false, own_vsp_dSin_SC_ttab, kVspVariantSc},
    {"va_vspSin_64f_A53", va_vspSin_64f_A53, false, own_vsp_dSin_VA_ttab, kVspVariantVa},
    {"vb_vspSin_64f_A53", vb_vspSin_64f_A53, false, own_vsp_dSin_VF_ttab, kVspVariantVb},
    {"pt_vspCos_64f_A53", pt_vspCos_64f_A53, true, own_vsp_dCos_PT_ttab, kVspVariantPt},
    {"sa_vspCos_64f_A53", sa_vspCos_64f_A53, true, own_vsp_dCos_SA_ttab, kVspVariantSa},
    {"sb_vspCos_64f_A53", sb_vspCos_64f_A53, true, own_vsp_dCos_SB_ttab, kVspVariantSb},
    {"sm_vspCos_64f_A53", sm_vspCos_64f_A53, true, own_vsp_dCos_SB_ttab, kVspVariantSm},
    {"sc_vspCos_64f_A53", sc_vspCos_64f_A53, true, own_vsp_dCos_SC_ttab, kVspVariantSc},
    {"va_vspCos_64f_A53", va_vspCos_64f_A53, true, own_vsp_dCos_VA_ttab, kVspVariantVa},
    {"vb_vspCos_64f_A53", vb_vspCos_64f_A53, true, own_vsp_dCos_VF_ttab, kVspVariantVb},
};

// The class of a slot: the portable kernels fill all three with the 53-bit class, SA slot 0
// holds its 53-bit kernel, the other tables a polynomial kernel.
SinCosClass slotClass(const TableSet& t, int slot) {
    // For example, every PT slot returns k53 here before the slot is looked at. SB slot 2 gets
    // k26, SB slot 0 reaches the last line and gets kPolynomial, and SA slot 0 gets k53.
    if (t.variant == kVspVariantPt || slot == 1) return SinCosClass::k53;
    if (slot == 2) return SinCosClass::k26;
    return t.variant == kVspVariantSa ? SinCosClass::k53 : SinCosClass::kPolynomial;
}

// Every slot of every table, then every wrapper, of the variants this machine runs.
std::vector<Callable> allCallables() {
    std::vector<Callable> out;
    for (const TableSet& t : kTables) {
        // Tables of variants the machine does not run are skipped, so their kernels are never
        // called.
        if (!testsupport::machineRunsVariant(t.variant)) continue;
        const bool portable = t.variant == kVspVariantPt;
        for (int slot = 0; slot < 3; ++slot) {
            const SinCosClass cls = slotClass(t, slot);
            for (bool cosine : {false, true}) {
                // Each runnable table adds six entries, sine and cosine for slots 0 to 2. Only
                // non-portable 53-bit slots are block-wide, and only portable ones expect a hook
                // name, vdSin or vdCos.
                out.push_back({std::string(cosine ? "own_vsp_dCos_" : "own_vsp_dSin_") + t.letters +
                                   "_ttab[" + std::to_string(slot) + "]",
                               (cosine ? t.cos : t.sin)[slot], cosine, cls,
                               !portable && cls == SinCosClass::k53,
                               portable ? (cosine ? "vdCos" : "vdSin") : ""});
            }
        }
    }
    for (const Wrapper& w : kWrappers) {
        if (!testsupport::machineRunsVariant(w.variant)) continue;
        const bool portable = w.variant == kVspVariantPt;
        // Every wrapper is measured in the 53-bit class and, apart from the portable ones, treated
        // as block-wide.
        out.push_back({w.name, w.fn, w.cosine, SinCosClass::k53, !portable,
                       portable ? (w.cosine ? "vdCos" : "vdSin") : ""});
    }
    return out;
}

using vmtest::HookCall;
using vmtest::hookCalls;
using vmtest::kHookMarker;

class VmFrame : public vmtest::HookRecordingTest {};

TEST_F(VmFrame, LengthIsCheckedBeforePointersAndFailedChecksTouchNothing) {
    // Each callable must return BadLength for length 0 or -1 even with null pointers, and
    // NullPointer only once the length is 1; y keeps 7.0 throughout.
    double x = 0.5, y = 7.0;
    for (const Callable& c : allCallables()) {
        EXPECT_EQ(c.fn(nullptr, nullptr, 0), vspStatusBadLength) << c.name;
        EXPECT_EQ(c.fn(&x, &y, 0), vspStatusBadLength) << c.name;
        EXPECT_EQ(c.fn(nullptr, &y, -1), vspStatusBadLength) << c.name;
        EXPECT_EQ(c.fn(nullptr, &y, 1), vspStatusNullPointer) << c.name;
        EXPECT_EQ(c.fn(&x, nullptr, 1), vspStatusNullPointer) << c.name;
        EXPECT_EQ(y, 7.0) << c.name;
    }
    EXPECT_TRUE(hookCalls.empty());
}

// An all-ones exponent with only the lowest mantissa bit set: a NaN whose quiet bit is clear.
const double kSignallingNaN = fromBits(0x7FF0000000000001);
const double kSpecials[] = {INFINITY, -INFINITY, std::numeric_limits<double>::quiet_NaN(),
                            kSignallingNaN};

// Up to 17 elements: every lane of blocks of 4, 8 and 16, and the tail after them.
TEST_F(VmFrame, SpecialElementInEveryLanePositionAndInTheTail) {
    // Inputs 0.5, 1.25 … 12.5 with their exact sine and cosine, used for the lanes that block-wide
    // callables may recompute.
    std::vector<double> plain;
    std::vector<long double> exactSin, exactCos;
    for (int i = 0; i < 17; ++i) {
        plain.push_back(0.5 + 0.75 * i);
        exactSin.push_back(vmtest::exactSinCos(plain.back(), false));
        exactCos.push_back(vmtest::exactSinCos(plain.back(), true));
    }
    for (const Callable& c : allCallables()) {
        for (int32_t len = 1; len <= 17; ++len) {
            // calm is the result without any special element, the bit-exact reference for the
            // other lanes of callables that are not block-wide.
            std::vector<double> calm(len);
            ASSERT_EQ(c.fn(plain.data(), calm.data(), len), vspStatusOk);
            for (int32_t pos = 0; pos < len; ++pos) {
                for (double special : kSpecials) {
                    std::vector<double> x(plain.begin(), plain.begin() + len), y(len, 0.0);
                    x[pos] = special;
                    // Cleared before each call so the recorded hook calls belong to this call
                    // alone.
                    hookCalls.clear();
                    const VspStatus status = c.fn(x.data(), y.data(), len);
                    const std::string where = c.name + " len " + std::to_string(len) + " pos " +
                                              std::to_string(pos) + " " + std::to_string(special);
                    // An infinity must give OutOfDomain and one hook call. That call carries the
                    // element's position, x as both arguments and y as both results. A NaN must
                    // already sit in that element when the hook runs, and the hook's marker must
                    // survive, so the kernel writes nothing there afterwards.
                    if (std::isinf(special)) {
                        EXPECT_EQ(status, vspStatusOutOfDomain) << where;
                        ASSERT_EQ(hookCalls.size(), 1u) << where;
                        const HookCall& h = hookCalls[0];
                        EXPECT_EQ(h.status, vspStatusOutOfDomain) << where;
                        EXPECT_EQ(h.index, pos) << where;
                        EXPECT_TRUE(h.arg1 == x.data() && h.arg2 == x.data()) << where;
                        EXPECT_TRUE(h.res1 == y.data() && h.res2 == y.data()) << where;
                        EXPECT_EQ(h.name, c.hookName) << where;
                        EXPECT_TRUE(std::isnan(fromBits(h.seenBits))) << where;
                        EXPECT_EQ(y[pos], kHookMarker) << where;
                    } else {
                        // A NaN, quiet or signalling, is no error: the status is Ok, the hook is
                        // not called, and the result must be a NaN with bit 51, the quiet bit,
                        // set.
                        EXPECT_EQ(status, vspStatusOk) << where;
                        EXPECT_TRUE(hookCalls.empty()) << where;
                        EXPECT_TRUE(std::isnan(y[pos])) << where;
                        EXPECT_NE(bitsOf(y[pos]) & 0x0008000000000000ull, 0u) << "quiet " << where;
                    }
                    for (int32_t i = 0; i < len; ++i) {
                        if (i == pos) continue;
                        // A callable that is not block-wide must leave the other lanes bit for bit
                        // as in calm. A block-wide one may send the whole block through the exact
                        // reduction, so those lanes are held only to their class bound against the
                        // long double reference.
                        if (!c.blockWide) {
                            EXPECT_EQ(bitsOf(y[i]), bitsOf(calm[i])) << where << " lane " << i;
                            continue;
                        }
                        const long double exact = c.cosine ? exactCos[i] : exactSin[i];
                        EXPECT_LE(vmtest::classError(c.cls, y[i], exact), vmtest::classBound(c.cls))
                            << where << " " << i;
                    }
                }
            }
        }
    }
}

TEST_F(VmFrame, StatusIsThatOfTheLastElementThatCarriesOne) {
    // The infinities at 0 and 2 must each call the hook, in index order. The NaN at 3 raises no
    // status, so the call still returns OutOfDomain and element 3 comes back NaN.
    const double x[] = {INFINITY, 1.0, -INFINITY, std::nan(""), 2.0};
    for (const Callable& c : allCallables()) {
        hookCalls.clear();
        double y[5];
        EXPECT_EQ(c.fn(x, y, 5), vspStatusOutOfDomain) << c.name;
        ASSERT_EQ(hookCalls.size(), 2u) << c.name;
        EXPECT_EQ(hookCalls[0].index, 0) << c.name;
        EXPECT_EQ(hookCalls[1].index, 2) << c.name;
        EXPECT_TRUE(std::isnan(y[3])) << c.name;
    }
}

// MXCSR words a caller may hold: plain; with flags already raised; rounding down with
// flush-to-zero and denormals-are-zero; every exception unmasked (a kernel that left one
// unmasked would trap on the infinity below).
const uint32_t kCallerMxcsr[] = {0x1F80, 0x1F80 | 0x3F, 0x1F80 | 0x2000 | 0x8040 | 0x21, 0x0000,
                                 0x0000 | 0x3F};

// Runs the callable under the caller's MXCSR word and reads the word right after the call. It then
// restores the test's own word, so no check leaves its mode behind; the returned word is what the
// kernel left for its caller.
uint32_t mxcsrAfterCall(uint32_t callerMxcsr, const Callable& c, const double* x, double* y,
                        int32_t len, VspStatus* status) {
    const uint32_t outer = _mm_getcsr();
    _mm_setcsr(callerMxcsr);
    *status = c.fn(x, y, len);
    const uint32_t after = _mm_getcsr();
    _mm_setcsr(outer);
    return after;
}

TEST_F(VmFrame, CallerFloatingPointStatusComesBackExactly) {
    // Raises invalid (infinity), inexact, underflow (subnormal) and takes the large paths.
    const double x[] = {INFINITY, 0.3, fromBits(3), 1e300, kSignallingNaN, -7.0, 65540.0};
    for (const Callable& c : allCallables()) {
        for (uint32_t mxcsr : kCallerMxcsr) {
            double y[7];
            VspStatus status;
            // The word after the call must equal the caller's exactly: no flag the caller lacked
            // may be left raised, and none it had may be cleared.
            EXPECT_EQ(mxcsrAfterCall(mxcsr, c, x, y, 7, &status), mxcsr)
                << c.name << " caller MXCSR " << std::hex << mxcsr;
            // The infinity in x makes the status OutOfDomain under every caller word.
            EXPECT_EQ(status, vspStatusOutOfDomain) << c.name;
        }
    }
}

TEST_F(VmFrame, PortableKernelsIgnoreTheCallersRoundingAndFlushModes) {
    // Results under the plain word are the baseline; under each of the three other words the
    // kernel must reproduce them bit for bit.
    std::vector<double> x = vmtest::finiteCorpus(256, 997, 300);
    const int32_t n = static_cast<int32_t>(x.size());
    for (VspVmKernel fn : {pt_ownVmSin, pt_ownVmCos}) {
        // Only fn is used here; this test never reads the class or the cosine flag.
        const Callable c{"pt", fn, false, SinCosClass::k53, false, ""};
        std::vector<double> plain(x.size()), modal(x.size());
        VspStatus status;
        mxcsrAfterCall(0x1F80, c, x.data(), plain.data(), n, &status);
        for (uint32_t mxcsr : {0x1F80u | 0x2000u | 0x8040u, 0x1F80u | 0x6000u, 0x1F80u | 0x4000u}) {
            mxcsrAfterCall(mxcsr, c, x.data(), modal.data(), n, &status);
            for (int32_t i = 0; i < n; ++i) {
                ASSERT_EQ(bitsOf(modal[i]), bitsOf(plain[i])) << std::hex << mxcsr << " " << x[i];
            }
        }
    }
}

TEST(VmKernelTables, WrappersCallSlotOneOfTheirVariantsTable) {
    std::vector<double> x = vmtest::finiteCorpus(256, 997, 300);
    // The appended infinity makes the wrapper return OutOfDomain; the slot's status is ignored and
    // only its output bytes are compared.
    x.push_back(INFINITY);
    const int32_t n = static_cast<int32_t>(x.size());
    for (const Wrapper& w : kWrappers) {
        if (!testsupport::machineRunsVariant(w.variant)) continue;
        std::vector<double> viaWrapper(x.size()), viaSlot(x.size());
        EXPECT_EQ(w.fn(x.data(), viaWrapper.data(), n), vspStatusOutOfDomain) << w.name;
        w.table[1](x.data(), viaSlot.data(), n);
        EXPECT_EQ(std::memcmp(viaWrapper.data(), viaSlot.data(), x.size() * sizeof(double)), 0)
            << w.name;
    }
}

// The SB and SC tables share their kernels but for the SC cosine's slot 2, a copy.
TEST(VmKernelTables, EveryRowHoldsItsOwnKernels) {
    // The slots each table must hold, compared as function pointers; the SC sine row repeats the
    // SB kernels.
    struct Row {
        const VspVmKernel* table;
        VspVmKernel slot[3];
    };
    const Row rows[] = {
        {own_vsp_dSin_PT_ttab, {pt_ownVmSin, pt_ownVmSin, pt_ownVmSin}},
        {own_vsp_dCos_PT_ttab, {pt_ownVmCos, pt_ownVmCos, pt_ownVmCos}},
        {own_vsp_dSin_SA_ttab, {sa_ownVmSin_A53, sa_ownVmSin_A53, sa_ownVmSin_A26}},
        {own_vsp_dCos_SA_ttab, {sa_ownVmCos_A53, sa_ownVmCos_A53, sa_ownVmCos_A26}},
        {own_vsp_dSin_SB_ttab, {sb_ownVmSin_Slot0, sb_ownVmSin_A53, sb_ownVmSin_A26}},
        {own_vsp_dCos_SB_ttab, {sb_ownVmCos_Slot0, sb_ownVmCos_A53, sb_ownVmCos_A26}},
        {own_vsp_dSin_SC_ttab, {sb_ownVmSin_Slot0, sb_ownVmSin_A53, sb_ownVmSin_A26}},
        {own_vsp_dCos_SC_ttab, {sb_ownVmCos_Slot0, sb_ownVmCos_A53, sc_ownVmCos_A26}},
        {own_vsp_dSin_VA_ttab, {va_ownVmSin_Slot0, va_ownVmSin_A53, va_ownVmSin_A26}},
        {own_vsp_dCos_VA_ttab, {va_ownVmCos_Slot0, va_ownVmCos_A53, va_ownVmCos_A26}},
        {own_vsp_dSin_VF_ttab, {vb_ownVmSin_Slot0, vb_ownVmSin_A53, vb_ownVmSin_A26}},
        {own_vsp_dCos_VF_ttab, {vb_ownVmCos_Slot0, vb_ownVmCos_A53, vb_ownVmCos_A26}},
    };
    for (const Row& row : rows) {
        for (int slot = 0; slot < 3; ++slot) {
            // The failure message gives the row's index within rows.
            EXPECT_EQ(row.table[slot], row.slot[slot]) << (&row - rows) << " slot " << slot;
        }
    }
}

TEST(VmKernelTables, EverySlotMeetsTheBoundOfItsClass) {
    const std::vector<double> x = vmtest::finiteCorpus(512, 499, 500);
    const int32_t n = static_cast<int32_t>(x.size());
    std::vector<long double> exactSin, exactCos;
    for (double v : x) {
        exactSin.push_back(vmtest::exactSinCos(v, false));
        exactCos.push_back(vmtest::exactSinCos(v, true));
    }
    std::vector<double> y(x.size());
    for (const Callable& c : allCallables()) {
        // Every slot and wrapper must return Ok on the finite corpus and stay within its class
        // bound for each element.
        ASSERT_EQ(c.fn(x.data(), y.data(), n), vspStatusOk) << c.name;
        for (int32_t i = 0; i < n; ++i) {
            const long double exact = c.cosine ? exactCos[i] : exactSin[i];
            ASSERT_LE(vmtest::classError(c.cls, y[i], exact), vmtest::classBound(c.cls))
                << c.name << " " << x[i];
        }
    }
}

// Whether `address` lies in a mapping of this process that cannot be written.
bool inReadOnlyMapping(const void* address) {
    // Reads this process's mapping list in the Linux /proc format. It returns false if the list
    // cannot be opened or no line covers the address.
    FILE* maps = std::fopen("/proc/self/maps", "r");
    if (maps == nullptr) return false;
    const auto a = reinterpret_cast<uintptr_t>(address);
    char line[512];
    bool readOnly = false;
    while (std::fgets(line, sizeof line, maps)) {
        unsigned long lo = 0, hi = 0;
        char perms[5] = {};
        // Each line starts with lo-hi and a permission field; the first range with lo ≤ address <
        // hi decides.
        if (std::sscanf(line, "%lx-%lx %4s", &lo, &hi, perms) == 3 && a >= lo && a < hi) {
            // Readable but not writable counts as read-only; the later permission letters are not
            // looked at.
            readOnly = perms[0] == 'r' && perms[1] == '-';
            break;
        }
    }
    std::fclose(maps);
    return readOnly;
}

TEST(VmKernelTables, KernelAndCostTablesAreReadOnly) {
    // Both kernel tables of every variant are checked, runnable here or not, since only their
    // addresses are examined.
    for (const TableSet& t : kTables) {
        EXPECT_TRUE(inReadOnlyMapping(t.sin)) << t.letters;
        EXPECT_TRUE(inReadOnlyMapping(t.cos)) << t.letters;
    }
    for (const float* cost : {own_vsp_dSin_PT_ctab, own_vsp_dCos_VF_ctab, own_vsp_dLog10_SA_ctab}) {
        EXPECT_TRUE(inReadOnlyMapping(cost));
    }
}

}  // namespace
