// Fills and clears of vectors longer than 2^31 - 1 bytes: every variant forms its byte
// counts in size_t, so the whole vector is written. About 2 GiB of memory, written three
// times per variant with the processor's own cache size and three more with a small one.
#include <gtest/gtest.h>

#include <cstring>

#include "primitives/fill.h"
#include "primitives/tests/clear_bodies.h"
#include "testsupport/fake_cpu.h"
#include "testsupport/guarded_buffer.h"
#include "testsupport/variants.h"

namespace {

using testsupport::variantCode;

// 2 GiB + 64 bytes of doubles; the vector ends at an inaccessible page.
constexpr int32_t kDoubles = 0x10000008;
constexpr size_t kBytes = size_t{kDoubles} * sizeof(double);

// Whether the 16-byte pattern repeats at the start, at the end and at every MiB between.
bool holdsPattern(const uint8_t* data, const uint8_t pattern[16]) {
    auto at = [&](size_t offset) { return std::memcmp(data + offset, pattern, 16) == 0; };
    for (size_t offset = 0; offset < 4096; offset += 16) {
        if (!at(offset) || !at(kBytes - 4096 + offset)) return false;
    }
    for (size_t offset = 0; offset < kBytes; offset += 1 << 20) {
        if (!at(offset)) return false;
    }
    return true;
}

TEST(FillLarge, VectorsOfMoreThanTwoGibibytesAreWrittenWhole) {
    testsupport::GuardedBuffer buffer(kBytes);
    uint8_t* data = buffer.data();
    const Vsp64fc value = {-2.5, 0.125};
    uint8_t realPattern[16], complexPattern[16], zeros[16] = {};
    std::memcpy(realPattern, &value.re, 8);
    std::memcpy(realPattern + 8, &value.re, 8);
    std::memcpy(complexPattern, &value, 16);
    auto fillAll = [&] {
        testsupport::forEachRunnableVariant([&](int v) {
            ASSERT_EQ(vspSet_64f(value.re, buffer.as<double>(), kDoubles), vspStatusOk);
            EXPECT_TRUE(holdsPattern(data, realPattern)) << variantCode(v);
            ASSERT_EQ(kClearDoubles[v](buffer.as<double>(), kDoubles), vspStatusOk);
            EXPECT_TRUE(holdsPattern(data, zeros)) << variantCode(v);
            ASSERT_EQ(vspSet_64fc(value, buffer.as<Vsp64fc>(), kDoubles / 2), vspStatusOk);
            EXPECT_TRUE(holdsPattern(data, complexPattern)) << variantCode(v);
        });
    };
    fillAll();
    testsupport::FakeCpu intel = testsupport::intelWithSmallCache();
    testsupport::ScopedFakeCpu fake(intel);
    fillAll();
}

}  // namespace
