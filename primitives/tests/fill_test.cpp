#include "primitives/fill.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "primitives/tests/clear_bodies.h"
#include "primitives/tests/element_check.h"
#include "testsupport/fake_cpu.h"
#include "testsupport/guarded_buffer.h"
#include "testsupport/variants.h"

namespace {

using elementcheck::fromBits;
using testsupport::CanaryBuffer;
using testsupport::forEachRunnableVariant;
using testsupport::variantCode;

// A signalling NaN with different 32-bit halves, so that a fill that exchanged the halves
// of the value, or quieted it, shows.
const double kSignallingNan = fromBits(0x7FF4000012345678u);
const Vsp64fc kComplexValue = {kSignallingNan, -0.0};

// Whether the buffer is `unit` repeated: its first bytes are the unit, and the buffer
// equals itself shifted by one unit (which makes every unit equal to the one before it).
template <typename T>
bool holdsRepeated(CanaryBuffer& buffer, const T& unit) {
    const uint8_t* d = buffer.data();
    return std::memcmp(d, &unit, sizeof unit) == 0 &&
           std::memcmp(d + sizeof unit, d, buffer.size() - sizeof unit) == 0;
}

// A fill of `count` elements at `offset` past a 64-byte boundary, through the dispatch entry
// of the variant in force; true when exactly the vector holds the value's bytes.
bool setFills(size_t offset, int32_t count, double value) {
    CanaryBuffer buffer(count * sizeof(double), offset);
    return vspSet_64f(value, buffer.as<double>(), count) == vspStatusOk &&
           holdsRepeated(buffer, value) && buffer.intact();
}

bool setFillsComplex(size_t offset, int32_t count, Vsp64fc value) {
    CanaryBuffer buffer(count * sizeof(Vsp64fc), offset);
    return vspSet_64fc(value, buffer.as<Vsp64fc>(), count) == vspStatusOk &&
           holdsRepeated(buffer, value) && buffer.intact();
}

bool clearsBytes(int variant, size_t offset, int32_t count) {
    CanaryBuffer buffer(count, offset);
    std::memset(buffer.data(), 0xCC, count);
    return kClearBytes[variant](buffer.data(), count) == vspStatusOk &&
           holdsRepeated(buffer, uint8_t{0}) && buffer.intact();
}

bool clearsDoubles(int variant, size_t offset, int32_t count) {
    CanaryBuffer buffer(count * sizeof(double), offset);
    std::memset(buffer.data(), 0xCC, buffer.size());
    return kClearDoubles[variant](buffer.as<double>(), count) == vspStatusOk &&
           holdsRepeated(buffer, uint8_t{0}) && buffer.intact();
}

// Counts on both sides of every block size and alignment step of the kernels.
constexpr int32_t kSetCounts[] = {1,  2,  3,  4,  5,  7,  8,  9,  12, 15, 16,
                                  17, 28, 29, 30, 31, 33, 36, 63, 64, 65, 257};

TEST(Fill, SetsWriteTheValueBitsAtEveryOffsetAndNothingOutside) {
    forEachRunnableVariant([](int v) {
        for (size_t offset = 0; offset < 64; ++offset) {
            for (int32_t count : kSetCounts) {
                EXPECT_TRUE(setFills(offset, count, kSignallingNan))
                    << variantCode(v) << " offset " << offset << " count " << count;
                EXPECT_TRUE(setFills(offset, count, -0.0))
                    << variantCode(v) << " offset " << offset << " count " << count;
                EXPECT_TRUE(setFillsComplex(offset, count, kComplexValue))
                    << variantCode(v) << " offset " << offset << " count " << count;
            }
        }
    });
}

TEST(Fill, ClearsZeroEveryByteAtEveryOffsetAndNothingOutside) {
    // 96 bytes is the record header that the FFT set-up clears; 0x8000 is where the AVX
    // kernel turns to its backward loop.
    constexpr int32_t kByteCounts[] = {1,   2,   3,   4,   5,    7,      8,      9,      15,    16,
                                       17,  31,  32,  33,  63,   64,     65,     96,     127,   128,
                                       255, 256, 257, 511, 1000, 0x7FFF, 0x8000, 0x8001, 0x8123};
    constexpr int32_t kDoubleCounts[] = {1, 2, 3, 4, 7, 8, 12, 31, 32, 33, 0x1000, 0x1009};
    for (int v = 0; v < kVspVariantCount; ++v) {
        if (!testsupport::machineRunsVariant(v)) continue;
        for (size_t offset = 0; offset < 64; ++offset) {
            for (int32_t count : kByteCounts) {
                EXPECT_TRUE(clearsBytes(v, offset, count))
                    << variantCode(v) << " offset " << offset << " bytes " << count;
            }
            for (int32_t count : kDoubleCounts) {
                EXPECT_TRUE(clearsDoubles(v, offset, count))
                    << variantCode(v) << " offset " << offset << " doubles " << count;
            }
        }
    }
}

enum class FillOp { kSet64, kSet128, kClearBytes, kClearDoubles };

struct LargeCase {
    FillOp op;
    int32_t count;
    size_t offset;
};

// Each count lies just past a threshold of some kernel (0x20000 doubles for the SSE2 fill,
// 0x40000 for the AVX2 one, 0x10000 complex doubles, 0x80000 and 0x200000 bytes for the
// clears); offsets 4 and 8 send the fills through their half-exchanging paths first.
constexpr LargeCase kLargeCases[] = {
    {FillOp::kSet64, 0x20001, 0},        {FillOp::kSet64, 0x20001, 8},
    {FillOp::kSet64, 0x20002, 4},        {FillOp::kSet64, 0x20001, 1},
    {FillOp::kSet64, 0x40001, 24},       {FillOp::kSet64, 0x40009, 4},
    {FillOp::kSet128, 0x10001, 0},       {FillOp::kSet128, 0x10002, 8},
    {FillOp::kSet128, 0x10001, 3},       {FillOp::kClearBytes, 0x80001, 0},
    {FillOp::kClearBytes, 0x80011, 3},   {FillOp::kClearBytes, 0x200000, 0},
    {FillOp::kClearBytes, 0x20003F, 5},  {FillOp::kClearBytes, 0x200001, 40},
    {FillOp::kClearDoubles, 0x40001, 8},
};

bool runsLargeCase(int v, const LargeCase& c) {
    switch (c.op) {
        case FillOp::kSet64: return setFills(c.offset, c.count, kSignallingNan);
        case FillOp::kSet128: return setFillsComplex(c.offset, c.count, kComplexValue);
        case FillOp::kClearBytes: return clearsBytes(v, c.offset, c.count);
        case FillOp::kClearDoubles: return clearsDoubles(v, c.offset, c.count);
    }
    return false;
}

// First on the processor itself, which on a machine that is not "GenuineIntel" reports no
// cache size to the kernels and so takes the ordinary stores; then on a synthetic one whose
// small cache sends every case through the non-temporal stores. Both must write exactly the
// vector.
TEST(Fill, LargeFillsWriteTheSameBytesWhateverCacheTheProcessorReports) {
    auto runAll = [](const char* stores) {
        forEachRunnableVariant([&](int v) {
            for (const LargeCase& c : kLargeCases) {
                EXPECT_TRUE(runsLargeCase(v, c))
                    << variantCode(v) << " " << stores << " op " << static_cast<int>(c.op)
                    << " count " << c.count << " offset " << c.offset;
            }
        });
    };
    runAll("ordinary");
    testsupport::FakeCpu intel = testsupport::intelWithSmallCache();
    testsupport::ScopedFakeCpu fake(intel);
    runAll("non-temporal");
}

TEST(Fill, ChecksComeFirstAndLeaveTheVectorUntouched) {
    struct Case {
        bool nullVector;
        int32_t count;
        VspStatus status;
    };
    constexpr Case kCases[] = {
        {true, 0, vspStatusNullPointer},        {true, 4, vspStatusNullPointer},
        {false, 0, vspStatusBadLength},         {false, -1, vspStatusBadLength},
        {false, INT32_MIN, vspStatusBadLength},
    };
    forEachRunnableVariant([&](int v) {
        for (const Case& c : kCases) {
            std::array<Vsp64fc, 4> vector{};
            std::memset(vector.data(), 0xCC, sizeof vector);
            const auto before = vector;
            Vsp64fc* complexDst = c.nullVector ? nullptr : vector.data();
            auto* doubleDst = reinterpret_cast<double*>(complexDst);
            auto* byteDst = reinterpret_cast<uint8_t*>(complexDst);
            EXPECT_EQ(vspSet_64f(1.0, doubleDst, c.count), c.status) << variantCode(v);
            EXPECT_EQ(vspSet_64fc({1.0, 2.0}, complexDst, c.count), c.status) << variantCode(v);
            EXPECT_EQ(kClearBytes[v](byteDst, c.count), c.status) << variantCode(v);
            EXPECT_EQ(kClearDoubles[v](doubleDst, c.count), c.status) << variantCode(v);
            EXPECT_EQ(std::memcmp(vector.data(), before.data(), sizeof vector), 0)
                << variantCode(v);
        }
    });
}

TEST(Fill, SmFillsWithTheSbBodies) {
    EXPECT_EQ(own_vsp_Dispatch_vspSet_64f.body[kVspVariantSm], sb_vspSet_64f);
    EXPECT_EQ(own_vsp_Dispatch_vspSet_64fc.body[kVspVariantSm], sb_vspSet_64fc);
    EXPECT_NE(own_vsp_Dispatch_vspSet_64f.body[kVspVariantSc], sb_vspSet_64f);
}

}  // namespace
