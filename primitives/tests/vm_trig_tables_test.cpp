// The committed sine and cosine tables: stored rows against values written out
// here, and every row recomputed from its rule with MPFR (an arithmetic independent of the
// generator's).
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>

#include "primitives/tests/vm_reference.h"
#include "primitives/vmath/trig_tables.h"

namespace {

using vmtest::bitsOf;

// An MPFR number of `bits` precision that frees itself.
class Big {
public:
    // The default 1800 bits keeps intermediates far above a double's 53 bits, so only the final
    // rounding each helper asks for matters; copying is deleted because two copies would both
    // clear the same mpfr_t.
    explicit Big(mpfr_prec_t bits = 1800) { mpfr_init2(v_, bits); }
    ~Big() { mpfr_clear(v_); }
    Big(const Big&) = delete;
    Big& operator=(const Big&) = delete;
    mpfr_ptr get() { return v_; }

private:
    mpfr_t v_;
};

// Rounds `value` to `bits` significant bits in `mode` and returns it as a double (exact).
double roundTo(mpfr_ptr value, mpfr_prec_t bits, mpfr_rnd_t mode) {
    // The rounding happens in the copy to `bits` precision; with bits at most 53, the conversion
    // to double only carries the value across.
    Big r(bits);
    mpfr_set(r.get(), value, mode);
    return mpfr_get_d(r.get(), MPFR_RNDN);
}

// Clo, Chi, Shi, Slo of the angle j*pi/(steps/2), by the rules of the tables.
struct Row {
    double clo, chi, shi, slo;
};

// Example with j = 8 and steps = 64: the angle is pi/4 and c is about 0.7071. 0.7071/0.75 is about
// 0.943, so e = 0, Chi = 0.5 and Clo is about 0.2071, as in stored row 8. With j = 15, c is about
// 0.098, e = -2 and Chi = 0.125.
Row rowByRule(int j, int steps, mpfr_rnd_t sloMode) {
    Big angle, s, c, rest;
    mpfr_const_pi(angle.get(), MPFR_RNDN);
    mpfr_mul_si(angle.get(), angle.get(), 2 * j, MPFR_RNDN);
    mpfr_div_si(angle.get(), angle.get(), steps, MPFR_RNDN);
    mpfr_sin_cos(s.get(), c.get(), angle.get(), MPFR_RNDN);
    Row row{};
    // Quarter-turn angles keep Clo and Slo at the zeros of row{}. std::round snaps the small
    // residue left by the rounded pi to the exact 0 or +-1.
    if (j % (steps / 4) == 0) {  // cos and sin are exactly 0 or +-1
        row.chi = std::round(mpfr_get_d(c.get(), MPFR_RNDN));
        row.shi = std::round(mpfr_get_d(s.get(), MPFR_RNDN));
        return row;
    }
    // Sign(c)*2^n with 0.75*2^n <= |c| < 1.5*2^n.
    const double cd = mpfr_get_d(c.get(), MPFR_RNDN);
    int e;
    // frexp puts |c|/0.75 in [0.5, 1) times 2^e, which is the stated range with n = e - 1.
    std::frexp(std::fabs(cd) / 0.75, &e);
    row.chi = std::copysign(std::ldexp(1.0, e - 1), cd);
    // The residues are formed at full precision, so Clo and Slo each take a single rounding.
    mpfr_sub_d(rest.get(), c.get(), row.chi, MPFR_RNDN);
    row.clo = roundTo(rest.get(), 53, MPFR_RNDN);
    row.shi = roundTo(s.get(), 53, MPFR_RNDN);
    mpfr_sub_d(rest.get(), s.get(), row.shi, MPFR_RNDN);
    // Slo keeps only 24 bits, rounded in the caller's mode: to nearest for the 64-row table,
    // toward zero for the 512-row ones.
    row.slo = roundTo(rest.get(), 24, sloMode);
    return row;
}

// This table's columns are Clo, Shi, Slo, Chi, unlike the 512-row tables. Comparing bit patterns
// catches the -0.0 Chi of rows 16 and 48, which the rule test, comparing doubles, cannot tell from
// +0.0.
TEST(VmTrigTables, StoredRowsOfTheSixtyFourAngleTableHoldTheirValues) {
    struct StoredRow {
        int j;
        uint64_t clo, shi, slo, chi;  // bit patterns, so the signs of zeros count
    };
    auto b = [](double x) { return bitsOf(x); };
    const StoredRow rows[] = {
        {0, b(0.0), b(0.0), b(0.0), b(1.0)},
        {1, b(-0.0048152733278031138), b(0.098017140329560604), b(-1.6345824060817233e-18), b(1.0)},
        {8, b(0.20710678118654752), b(0.70710678118654757), b(-4.8336467839381133e-17), b(0.5)},
        {15, b(-0.026982859670439396), b(0.99518472667219693), b(-4.2486914553924588e-17),
         b(0.125)},
        {16, b(0.0), b(1.0), b(0.0), b(-0.0)},
        {32, b(0.0), b(0.0), b(0.0), b(-1.0)},
        {48, b(-0.0), b(-1.0), b(0.0), b(-0.0)},
    };
    for (const StoredRow& q : rows) {
        const double* t = own_vsp_VmTrigTab[q.j];
        EXPECT_EQ(bitsOf(t[0]), q.clo) << q.j;
        EXPECT_EQ(bitsOf(t[1]), q.shi) << q.j;
        EXPECT_EQ(bitsOf(t[2]), q.slo) << q.j;
        EXPECT_EQ(bitsOf(t[3]), q.chi) << q.j;
    }
}

TEST(VmTrigTables, AngleTablesFollowTheirRules) {
    for (int j = 0; j < 64; ++j) {
        const Row want = rowByRule(j, 64, MPFR_RNDN);
        const double* t = own_vsp_VmTrigTab[j];
        EXPECT_EQ(t[0], want.clo) << j;
        EXPECT_EQ(t[1], want.shi) << j;
        EXPECT_EQ(t[2], want.slo) << j;
        EXPECT_EQ(t[3], want.chi) << j;
    }
    for (int j = 0; j < 512; ++j) {
        const Row want = rowByRule(j, 512, MPFR_RNDZ);
        const double* t = own_vsp_VmSinTab512[j];
        EXPECT_EQ(t[0], want.clo) << j;
        EXPECT_EQ(t[1], want.chi) << j;
        EXPECT_EQ(t[2], want.shi) << j;
        EXPECT_EQ(t[3], want.slo) << j;
        for (int f = 0; f < 4; ++f) {
            // Each cosine row must equal, bit for bit, the sine row a quarter turn (128 rows)
            // later, since cos a = sin(a + pi/2). The modulo wraps rows 384 to 511 back to the
            // start.
            EXPECT_EQ(bitsOf(own_vsp_VmCosTab512[j][f]),
                      bitsOf(own_vsp_VmSinTab512[(j + 128) % 512][f]))
                << j;
        }
    }
    // The quarter-turn rows: (Clo, Chi, Shi, Slo) = (0, +-1, 0, 0) or (0, 0, +-1, 0).
    const double quarterRows[4][4] = {{0, 1, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}};
    for (int q = 0; q < 4; ++q) {
        // Row 128*q is the angle q*pi/2, so these rows are checked in exact form, in the 512-row
        // column order.
        for (int f = 0; f < 4; ++f) EXPECT_EQ(own_vsp_VmSinTab512[128 * q][f], quarterRows[q][f]);
    }
}

// Entries 1 to 49 hold consecutive 25-bit runs of the binary digits of 4/pi, each at its own
// weight times 2^200. Entries 0, 50 and 51 are zero.
TEST(VmTrigTables, FourOverPiRunsFollowTheirRule) {
    EXPECT_EQ(bitsOf(own_vsp_VmFourOverPiTab[1]), 0x4C745F3060000000u);
    EXPECT_EQ(bitsOf(own_vsp_VmFourOverPiTab[2]), 0x4AEB939100000000u);
    EXPECT_EQ(bitsOf(own_vsp_VmFourOverPiTab[3]), 0x494529FC20000000u);
    EXPECT_EQ(own_vsp_VmFourOverPiTab[0], 0.0);
    EXPECT_EQ(own_vsp_VmFourOverPiTab[50], 0.0);
    EXPECT_EQ(own_vsp_VmFourOverPiTab[51], 0.0);

    Big scaled, run, high;
    mpfr_const_pi(scaled.get(), MPFR_RNDN);
    mpfr_ui_div(scaled.get(), 4, scaled.get(), MPFR_RNDN);
    mpfr_mul_2si(scaled.get(), scaled.get(), 200, MPFR_RNDN);  // (4/pi)*2^200
    for (int k = 1; k <= 49; ++k) {
        // For k = 1, low = 176, so the run covers the bits of 4/pi from 2^0 down to 2^-24. Each
        // later k moves 25 bits further down.
        const int low = 201 - 25 * k;  // weight of the run's lowest bit
        mpfr_div_2si(run.get(), scaled.get(), low, MPFR_RNDN);
        mpfr_floor(run.get(), run.get());
        mpfr_div_2si(high.get(), run.get(), 25, MPFR_RNDN);
        mpfr_floor(high.get(), high.get());
        mpfr_mul_2si(high.get(), high.get(), 25, MPFR_RNDN);
        mpfr_sub(run.get(), run.get(), high.get(), MPFR_RNDN);  // the 25-bit run, exact
        EXPECT_EQ(own_vsp_VmFourOverPiTab[k], std::ldexp(mpfr_get_d(run.get(), MPFR_RNDN), low))
            << k;
    }
}

// Entry e holds floor(2^(e - 883)/(2*pi)) as three 64-bit words, with the most significant word at
// index 0.
TEST(VmTrigTables, InverseTwoPiEntriesFollowTheirRule) {
    Big twoPi, v, word;
    mpfr_const_pi(twoPi.get(), MPFR_RNDN);
    mpfr_mul_2si(twoPi.get(), twoPi.get(), 1, MPFR_RNDN);
    for (int e = 0; e < 2048; ++e) {
        mpfr_set_ui_2exp(v.get(), 1, e - 883, MPFR_RNDN);
        mpfr_div(v.get(), v.get(), twoPi.get(), MPFR_RNDN);
        mpfr_floor(v.get(), v.get());
        uint64_t want[3];
        for (int w = 2; w >= 0; --w) {  // least significant word first
            // Each pass takes v modulo 2^64 as the word, then removes it and shifts v down 64 bits
            // for the next word.
            mpfr_div_2si(word.get(), v.get(), 64, MPFR_RNDN);
            mpfr_floor(word.get(), word.get());
            mpfr_mul_2si(word.get(), word.get(), 64, MPFR_RNDN);
            mpfr_sub(word.get(), v.get(), word.get(), MPFR_RNDN);
            want[w] = mpfr_get_ui(word.get(), MPFR_RNDN);  // unsigned long: 64 bits here
            mpfr_sub(v.get(), v.get(), word.get(), MPFR_RNDN);
            mpfr_div_2si(v.get(), v.get(), 64, MPFR_RNDN);
        }
        // ASSERT_EQ ends the test at the first mismatch instead of reporting every word of the
        // 2048 entries.
        for (int w = 0; w < 3; ++w)
            ASSERT_EQ(own_vsp_VmInvTwoPiTab[e][w], want[w]) << e << " " << w;
    }
    // Entry 1023 is floor(2^140/(2*pi)); below e = 886 the quotient is below 1.
    EXPECT_EQ(own_vsp_VmInvTwoPiTab[1023][0], 0x28Bu);
    for (int e = 0; e < 886; ++e) {
        EXPECT_EQ(
            own_vsp_VmInvTwoPiTab[e][0] | own_vsp_VmInvTwoPiTab[e][1] | own_vsp_VmInvTwoPiTab[e][2],
            0u)
            << e;
    }
}

}  // namespace
