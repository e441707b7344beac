/*
 * Checks the smaller test helpers: ULP distance and error, page-guarded and canary buffers, seeded
 * random vectors, and the parsing of the time-scale factor, mostly through tables of cases with
 * known answers.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <optional>

#include "testsupport/guarded_buffer.h"
#include "testsupport/random_vectors.h"
#include "testsupport/time_scale.h"
#include "testsupport/ulp.h"

namespace {

using testsupport::ulpDistance;

TEST(UlpDistance, CountsRepresentableDoublesAcrossZeroAndSpecials) {
    const double tiny = std::numeric_limits<double>::denorm_min();
    struct Case {
        double a, b;
        uint64_t ulps;
    };
    // Zeros of both signs are one value; the smallest denormals of opposite sign are 2 apart,
    // through zero; max to infinity is 1; two NaNs give 0, and a NaN against a number gives the
    // largest count.
    const Case cases[] = {
        {1.0, 1.0, 0},
        {1.0, std::nextafter(1.0, 2.0), 1},
        {0.0, -0.0, 0},
        {tiny, -tiny, 2},
        {std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity(), 1},
        {NAN, NAN, 0},
        {NAN, 1.0, std::numeric_limits<uint64_t>::max()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ulpDistance(c.a, c.b), c.ulps) << c.a << " " << c.b;
        // Each case is checked in both orders, so the distance must not depend on order.
        EXPECT_EQ(ulpDistance(c.b, c.a), c.ulps) << c.a << " " << c.b;
    }
    // 1 + 2^-53 lies half of 1.0's ULP (2^-52) above it, so the error is 0.5.
    EXPECT_NEAR(testsupport::ulpError(1.0, 1.0L + 0x1p-53L), 0.5, 1e-9);
}

TEST(GuardedBuffer, DataEndsOrBeginsAtThePageEdge) {
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    testsupport::GuardedBuffer after(100);
    // With the guard after, the 100 bytes end exactly at a page boundary, so byte 100 would fall
    // in the guard.
    EXPECT_EQ((reinterpret_cast<uintptr_t>(after.data()) + 100) % page, 0u);
    after.data()[99] = 1;
    testsupport::GuardedBuffer before(100, testsupport::GuardedBuffer::kGuardBefore);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(before.data()) % page, 0u);
    before.data()[0] = 1;
}

TEST(GuardedBufferDeathTest, AccessPastTheEndFaults) {
    // The threadsafe style runs the death test in a newly started copy of the test binary rather
    // than a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testsupport::GuardedBuffer after(64);
    // Through a volatile pointer, the store past the end must actually be made.
    volatile uint8_t* p = after.data();
    EXPECT_DEATH(p[64] = 1, "");
}

TEST(CanaryBuffer, SeesWritesJustOutsideTheData) {
    // Each offset puts the data at that remainder modulo 64, so the canaries are tried at
    // unaligned starts.
    for (size_t offset : {0u, 1u, 8u, 63u}) {
        testsupport::CanaryBuffer buf(40, offset);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(buf.data()) % 64, offset);
        buf.data()[0] = 1;
        buf.data()[39] = 1;
        EXPECT_TRUE(buf.intact());
        // Byte 40, one past the data, and byte -1, just before it, are each seen by intact.
        buf.data()[40] = 0;
        EXPECT_FALSE(buf.intact());
        buf.data()[40] = 0xA5;
        buf.data()[-1] = 0;
        EXPECT_FALSE(buf.intact());
    }
}

TEST(RandomVectors, SameSeedSameData) {
    EXPECT_EQ(testsupport::randomBytes(50, 7), testsupport::randomBytes(50, 7));
    EXPECT_NE(testsupport::randomBytes(50, 7), testsupport::randomBytes(50, 8));
    // The range is [2, 3): the low bound is included and the high bound excluded.
    for (double x : testsupport::randomDoubles(1000, 3, 2.0, 3.0)) {
        EXPECT_TRUE(x >= 2.0 && x < 3.0);
    }
}

// Anything but a positive finite factor up to 1000 is refused, so that no limit turns 0,
// negative or endless.
TEST(TimeScale, TakesAPositiveFactorAndRefusesTheRest) {
    struct Case {
        const char* text;
        std::optional<double> factor;
    };
    const Case cases[] = {
        {nullptr, 1.0},
        {"", 1.0},
        {"1", 1.0},
        {"2.5", 2.5},
        {"1000", 1000.0},
        {"0.25", 0.25},
        {"0", std::nullopt},
        {"-2", std::nullopt},
        {"1001", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"3x", std::nullopt},
        {"x", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(testsupport::ParseTimeScale(c.text), c.factor) << (c.text ? c.text : "unset");
}

}  // namespace
