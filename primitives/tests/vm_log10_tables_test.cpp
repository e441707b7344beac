// The committed decimal-logarithm tables: stored rows against values written out
// here, and every row recomputed from its rule with MPFR (an arithmetic independent of the
// generator's).
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <initializer_list>

#include "primitives/tests/vm_reference.h"
#include "primitives/vmath/log10_tables.h"

namespace {

using vmtest::bitsOf;

// Rows of the portable and 513-entry tables store this constant times their reduced reciprocal, so
// with n = 128 the first field of own_vsp_VmLog10Tab65[0] is exactly 0.43359375.
constexpr double kK = 0.43359375;                           // 111/256
// The head-tail table stores its pairs less 1023 of this head and tail, so the checks below add
// 1023 * kL2Hi back; the product is exact because the head lies on the grid of the table's heads.
const double kL2Hi = vmtest::fromBits(0x3FD34413509F0000);  // log10(2) of the head-tail table
const double kL2Lo = vmtest::fromBits(0x3D7E7FBCC47C0000);

// log10(num/den) to 320 bits.
class Log10Of {
public:
    // Both the quotient and its logarithm are taken at 320 bits, far beyond a double's 53, so the
    // single rounding in minus() decides the compared value.
    Log10Of(long num, long den) {
        mpfr_init2(v_, 320);
        mpfr_set_si(v_, num, MPFR_RNDN);
        mpfr_div_si(v_, v_, den, MPFR_RNDN);
        mpfr_log10(v_, v_, MPFR_RNDN);
    }
    ~Log10Of() { mpfr_clear(v_); }
    // Copies are deleted because each object owns an mpfr_t that the destructor clears; a copy
    // would clear the same limbs twice.
    Log10Of(const Log10Of&) = delete;
    Log10Of& operator=(const Log10Of&) = delete;

    // The value less the given doubles, rounded to the nearest double.
    double minus(std::initializer_list<double> parts) const {
        mpfr_t r;
        mpfr_init2(r, 320);
        mpfr_set(r, v_, MPFR_RNDN);
        // Each part is subtracted at 320 bits and the result is rounded to a double only once at
        // the end, so a tail is checked against value minus head rather than against a double
        // difference.
        for (double p : parts) mpfr_sub_d(r, r, p, MPFR_RNDN);
        const double d = mpfr_get_d(r, MPFR_RNDN);
        mpfr_clear(r);
        return d;
    }

private:
    mpfr_t v_;
};

// Whether x is a whole multiple of 2^-fractionBits: onGrid(0.75, 2) scales to 3.0 and holds, while
// onGrid(0.1, 2) scales to 0.4 and fails.
bool onGrid(double x, int fractionBits) {
    const double scaled = std::ldexp(x, fractionBits);
    return scaled == std::trunc(scaled);
}

// Fields are compared by bit pattern, so an expected -0.0 (the last reciprocal entry) does not
// match +0.0.
struct StoredRow {
    const double* row;
    std::initializer_list<double> values;
};

TEST(VmLog10Tables, StoredRowsHoldTheirValues) {
    const StoredRow rows[] = {
        {own_vsp_VmLog10Tab65[0], {0.43359375, 0.0, 0.0}},
        {own_vsp_VmLog10Tab65[64], {0.216796875, 0.3010299956640665, -8.532344317057107e-14}},
        {own_vsp_VmLog10Tab257[0], {0.0, 0.0, 1.0, 0.0}},
        {own_vsp_VmLog10Tab257[256], {0.30102999566406652, -8.5323443170571066e-14, 0.5, 0.0}},
        {own_vsp_VmLog10Tab513[512],
         {0.216796875, 0.216796875, 0.30102999566395283, 2.8363394551044964e-14}},
        {own_vsp_VmLog10HiLoTab[444 - 222], {-307.9536855624792, -1.7735402774599608e-09}},
        {own_vsp_VmLog10HiLoTab[300 - 222], {-307.7834238470841, -1.7736824900697398e-09}},
        {own_vsp_VmLog10HiLoTab[0], {-307.652655566817, -1.7718066114995894e-09}},
        {&own_vsp_VmLog10RcpTab513[0], {0.0}},
        {&own_vsp_VmLog10RcpTab513[512], {-0.0}},
    };
    for (const StoredRow& q : rows) {
        int i = 0;
        for (double want : q.values) {
            EXPECT_EQ(bitsOf(q.row[i]), bitsOf(want)) << "field " << i << " of " << want;
            ++i;
        }
    }
    // For j = 1, n = (16384 + 65) / 130 = 126 by integer division, so the first field is kK *
    // 126/128 = kK * 63/64.
    EXPECT_EQ(own_vsp_VmLog10Tab65[1][0], kK * 63 / 64);
}

TEST(VmLog10Tables, EveryRowFollowsItsRule) {
    for (int j = 0; j <= 64; ++j) {  // r = round(8192/(64 + j))/128; -log10(r), head on 2^-42
        // (2*8192 + d) / (2d) with d = 64 + j is 8192/d rounded half up; for j = 0 it is 16448 /
        // 128 = 128.
        const long n = (2 * 8192 + 64 + j) / (2 * (64 + j));
        const double* row = own_vsp_VmLog10Tab65[j];
        ASSERT_EQ(row[0], kK * static_cast<double>(n) / 128) << j;
        ASSERT_TRUE(onGrid(row[1], 42)) << j;
        ASSERT_EQ(row[2], Log10Of(128, n).minus({row[1]})) << j;
    }
    for (int j = 0; j <= 256; ++j) {  // log10((256 + j)/256), head nearest on 2^-39; 256/(256 + j)
        const double* row = own_vsp_VmLog10Tab257[j];
        const Log10Of exact(256 + j, 256);
        ASSERT_TRUE(onGrid(row[0], 39)) << j;
        // A head on the 2^-39 grid within 2^-40 of the exact value is a nearest one; the tail must
        // then be exactly the rounded remainder.
        ASSERT_LE(std::fabs(exact.minus({row[0]})), 0x1p-40) << j;
        ASSERT_EQ(row[1], exact.minus({row[0]})) << j;
        ASSERT_EQ(row[2], 256.0 / (256 + j)) << j;
        ASSERT_EQ(row[3], 0.0) << j;
    }
    for (int j = 0; j <= 512; ++j) {  // r = floor(2^22/(512 + j))/2^13; -log10(r), head on 2^-44
        // For j = 0, n = 8192 and the first field is kK; for j = 512, n = 4096 and it is kK / 2 =
        // 0.216796875, the stored last row.
        const long n = (1L << 22) / (512 + j);
        const double* row = own_vsp_VmLog10Tab513[j];
        ASSERT_EQ(row[0], kK * static_cast<double>(n) / 8192) << j;
        ASSERT_EQ(row[1], row[0]) << j;
        ASSERT_TRUE(onGrid(row[2], 44)) << j;
        ASSERT_EQ(row[3], Log10Of(8192, n).minus({row[2]})) << j;
    }
    // Entries 1 to 511 switch numerator at c = 724, just below 512 times the square root of 2, so
    // every stored value lies within about log10(sqrt 2) of zero.
    for (int c = 513; c < 1024; ++c) {  // log10(512/c) up to 724, log10(1024/c) above
        ASSERT_EQ(own_vsp_VmLog10RcpTab513[c - 512], Log10Of(c <= 724 ? 512 : 1024, c).minus({}))
            << c;
    }
    // Indices run from c - 222 = 1 to 221; row 0 is checked separately below and row 222 only by
    // its stored values.
    for (int c = 223; c < 444; ++c) {  // log10(444/c) - 1023*log10(2), H nearest on 2^-40
        const double* pair = own_vsp_VmLog10HiLoTab[c - 222];
        const double h = pair[0] + 1023 * kL2Hi;  // exact: both lie on the grid of H
        const Log10Of exact(444, c);
        ASSERT_TRUE(onGrid(h, 40)) << c;
        ASSERT_LE(std::fabs(exact.minus({h})), 0x1p-41) << c;
        // The tail is what is left of the exact log10(444/c) after H and 1023 * kL2Lo, rounded
        // once.
        ASSERT_EQ(pair[1], exact.minus({h, 1023 * kL2Lo})) << c;
    }
    // Row 0 holds -1022 times the split log10(2), with no cell term.
    EXPECT_EQ(own_vsp_VmLog10HiLoTab[0][0], -1022 * kL2Hi);
    EXPECT_EQ(own_vsp_VmLog10HiLoTab[0][1], -1022 * kL2Lo);
}

}  // namespace
