#include "primitives/move.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "primitives/tests/byte_cases.h"
#include "testsupport/random_vectors.h"
#include "testsupport/variants.h"

namespace {

using bytecases::Failures;
using bytecases::GuardedBytes;

struct MoveKernel {
    const char* name;
    int variant;  // the variant whose instruction sets the kernel needs
    void (*move)(const void* src, void* dst, size_t n);
};

const MoveKernel kKernels[] = {
    {"sa_ownMoveBytes", kVspVariantSa, sa_ownMoveBytes},
    {"sb_ownMoveBytes", kVspVariantSb, sb_ownMoveBytes},
    {"sc_ownMoveBytes", kVspVariantSc, sc_ownMoveBytes},
    {"va_ownMoveBytes", kVspVariantVa, va_ownMoveBytes},
    {"va_ownMoveBytesSimd", kVspVariantVa, va_ownMoveBytesSimd},
    {"vb_ownMoveBytes", kVspVariantVb, vb_ownMoveBytes},
};

// Distances from destination to source in bytes, both signs of each: equal, overlapping by
// all but a byte, a word or a block of each size, across the 256-byte limit below which vb's
// forward moves avoid the copy kernel, a page and more away, and (added per length) just
// touching and clearly apart.
const ptrdiff_t kDistances[] = {0, 1, 4, 8, 16, 32, 64, 128, 255, 256, 257, 4099};

// Moves n bytes `distance` bytes (source minus destination) within a span that lies against
// an inaccessible page, `pad` bytes from it, and compares the span and 64 bytes of the
// untouched side with what memmove makes of the same bytes.
class MoveCase {
public:
    MoveCase(size_t capacity) : bytes_(capacity, 7) {}

    std::string fault(const MoveKernel& k, size_t n, ptrdiff_t distance, size_t pad,
                      bool guardAfter) {
        const size_t gap = static_cast<size_t>(distance < 0 ? -distance : distance);
        const size_t span = n + gap;
        uint8_t* lo = guardAfter ? bytes_.endingAtGuard(span, pad) : bytes_.startingAtGuard(pad);
        uint8_t* windowStart = lo - (guardAfter ? 64 : pad);
        const size_t windowBytes = span + 64 + pad;
        uint8_t* src = distance >= 0 ? lo + gap : lo;
        uint8_t* dst = distance >= 0 ? lo : lo + gap;

        pristine_.assign(windowStart, windowStart + windowBytes);
        expected_ = pristine_;
        std::memmove(expected_.data() + (dst - windowStart), expected_.data() + (src - windowStart),
                     n);
        {
            const auto fence = bytes_.fence(lo, span);
            k.move(src, dst, n);
        }
        const bool same = std::equal(expected_.begin(), expected_.end(), windowStart);
        std::copy(pristine_.begin(), pristine_.end(), windowStart);
        if (same) return "";
        return std::string(k.name) + " differs from memmove: n " + std::to_string(n) +
               ", source - destination " + std::to_string(distance) + ", destination at " +
               std::to_string(bytecases::offset64(dst)) + " mod 64";
    }

private:
    GuardedBytes bytes_;
    std::vector<uint8_t> pristine_;
    std::vector<uint8_t> expected_;
};

void checkMoves(MoveCase& cases, const MoveKernel& k, size_t n, std::initializer_list<size_t> pads,
                Failures& failures) {
    std::vector<ptrdiff_t> distances(std::begin(kDistances), std::end(kDistances));
    distances.push_back(static_cast<ptrdiff_t>(n));
    distances.push_back(static_cast<ptrdiff_t>(n) + 64);
    for (ptrdiff_t magnitude : distances) {
        for (ptrdiff_t distance : {magnitude, -magnitude}) {
            if (magnitude == 0 && distance != 0) continue;
            for (size_t pad : pads) {
                for (bool guardAfter : {true, false}) {
                    const std::string fault = cases.fault(k, n, distance, pad, guardAfter);
                    if (!fault.empty()) failures.add(fault);
                }
            }
        }
    }
}

TEST(MoveBytes, EveryKernelMatchesMemmoveAtShortLengths) {
    MoveCase cases(8192);
    for (const MoveKernel& k : kKernels) {
        if (!testsupport::machineRunsVariant(k.variant)) continue;
        Failures failures;
        for (size_t n = 1; n <= 300; ++n) checkMoves(cases, k, n, {0, 3, 8, 33}, failures);
    }
}

// Around the 16-KiB forward loop of vb and the 32-KiB string moves of va and vb.
TEST(MoveBytes, EveryKernelMatchesMemmoveAroundItsLargePaths) {
    MoveCase cases(0x11000);
    for (const MoveKernel& k : kKernels) {
        if (!testsupport::machineRunsVariant(k.variant)) continue;
        Failures failures;
        for (size_t n : {0x3FFF, 0x4000, 0x4001, 0x7FFF, 0x8000, 0x8001, 0x8010}) {
            checkMoves(cases, k, n, {0, 3}, failures);
        }
    }
}

// Element moves through the entry: the destination ends up holding what the source held, and
// every other element of the buffer (the tail beyond a slid window among them) is unchanged.
TEST(MoveEntry, MovesOverlappingWindowsInEveryVariant) {
    struct Move {
        int32_t len;
        size_t from;
        size_t to;
    };
    const Move kMoves[] = {
        {100, 1, 0},   {100, 0, 1},    {2047, 1, 0},  {2048, 1, 0},   {2048, 0, 1}, {1024, 16, 0},
        {1024, 0, 16}, {1000, 17, 0},  {1000, 0, 17}, {2100, 3, 3},   {1, 5, 4},    {500, 0, 600},
        {500, 600, 0}, {3000, 40, 20}, {1, 0, 0},     {1025, 256, 0},
    };
    constexpr size_t kElements = 3100;
    const auto values = testsupport::randomComplex(kElements, 8);
    // The buffer starts 8 or 0 bytes past a 16-byte boundary: complex doubles need only 8.
    std::vector<Vsp64fc> storage(kElements + 1);
    std::vector<Vsp64fc> expected;
    testsupport::forEachRunnableVariant([&](int variant) {
        for (size_t shift : {0, 1}) {
            auto* bytes = reinterpret_cast<uint8_t*>(storage.data());
            auto* buffer = reinterpret_cast<Vsp64fc*>(bytes + 8 * shift);
            for (const Move& m : kMoves) {
                std::memcpy(buffer, values.data(), kElements * sizeof(Vsp64fc));
                expected = values;
                std::memmove(&expected[m.to], &expected[m.from], m.len * sizeof(Vsp64fc));
                ASSERT_EQ(vspMove_64fc(buffer + m.from, buffer + m.to, m.len), vspStatusOk);
                EXPECT_EQ(std::memcmp(buffer, expected.data(), kElements * sizeof(Vsp64fc)), 0)
                    << testsupport::variantCode(variant) << ": len " << m.len << " from " << m.from
                    << " to " << m.to << ", buffer at " << 8 * shift << " mod 16";
            }
        }
    });
}

TEST(MoveEntry, RejectsBadArgumentsWithoutWriting) {
    Vsp64fc src[4] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
    testsupport::forEachRunnableVariant([&](int variant) {
        Vsp64fc dst[4] = {};
        const char* v = testsupport::variantCode(variant);
        EXPECT_EQ(vspMove_64fc(nullptr, dst, 4), vspStatusNullPointer) << v;
        EXPECT_EQ(vspMove_64fc(src, nullptr, 4), vspStatusNullPointer) << v;
        EXPECT_EQ(vspMove_64fc(src, nullptr, 0), vspStatusNullPointer) << v;
        EXPECT_EQ(vspMove_64fc(src, dst, 0), vspStatusBadLength) << v;
        EXPECT_EQ(vspMove_64fc(src, dst, -1), vspStatusBadLength) << v;
        EXPECT_EQ(vspMove_64fc(src, src + 1, -1), vspStatusBadLength) << v;
        for (const Vsp64fc& z : dst) EXPECT_TRUE(z.re == 0 && z.im == 0) << v;
        EXPECT_EQ(src[1].re, 3) << v;
    });
}

}  // namespace
