/*
 * Checks the aligned allocators through recording heap hooks. Every body returns a 64-byte aligned
 * block with the raw hook address stored in the pointer just below it, asks the heap for the
 * element bytes plus 64 plus one pointer, and frees exactly that raw address. Counts that are
 * zero, negative or whose byte size exceeds INT32_MAX return null without a heap call. The fixture
 * swaps own_vsp_MemHooks in SetUp and restores it in TearDown, and the hooks find the log only
 * through hookLog, so they serve fixture tests alone; the final test runs on the default hooks.
 */
#include "primitives/aligned_memory.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Records what the library asks of the heap, and can hand out raw blocks at a chosen
// distance from a 64-byte boundary.
struct HookLog {
    std::vector<size_t> allocated;
    std::vector<void*> freed;
    size_t rawOffset = 0;  // bytes past a 64-byte boundary; SIZE_MAX: plain malloc
    bool fail = false;
};
// The hooks reach the log only through this pointer, which the fixture sets and clears around each
// test.
HookLog* hookLog = nullptr;

void* recordingAllocate(size_t bytes) {
    hookLog->allocated.push_back(bytes);
    if (hookLog->fail) return nullptr;
    if (hookLog->rawOffset == SIZE_MAX) return std::malloc(bytes);
    // Leak-free: the block is freed by recordingRelease through the offset we add back.
    auto* base = static_cast<uint8_t*>(std::aligned_alloc(64, (bytes + 128 + 63) / 64 * 64));
    // The 128 spare bytes let the pointer sit 64 + rawOffset bytes into a 64-aligned block; with
    // rawOffset at most 63 the requested bytes still end inside it.
    return base + 64 + hookLog->rawOffset;
}

void recordingRelease(void* raw) {
    hookLog->freed.push_back(raw);
    if (hookLog->rawOffset == SIZE_MAX) {
        std::free(raw);
    } else {
        // Undoes the 64 + rawOffset shift, so rawOffset must not change between a block's
        // allocation and its release.
        std::free(static_cast<uint8_t*>(raw) - 64 - hookLog->rawOffset);
    }
}

class AlignedMemory : public ::testing::Test {
protected:
    void SetUp() override {
        saved = own_vsp_MemHooks;
        hookLog = &log;
        own_vsp_MemHooks.allocate = recordingAllocate;
        own_vsp_MemHooks.release = recordingRelease;
    }
    void TearDown() override {
        own_vsp_MemHooks = saved;
        hookLog = nullptr;
    }
    VspMemHooks saved;
    HookLog log;
};

// Each allocation body, by element size, through every one of its three variant bodies.
struct AllocBody {
    const char* name;
    size_t elementBytes;
    void* (*alloc)(int32_t);
};

// Turns each typed allocator into void* (*)(int32_t) so one table holds every element type.
template <typename T, T* (*Fn)(int32_t)>
void* erase(int32_t n) {
    return Fn(n);
}

const AllocBody kBodies[] = {
    {"pt 8u", 1, erase<uint8_t, pt_vspAlloc_8u>},
    {"sa 8u", 1, erase<uint8_t, sa_vspAlloc_8u>},
    {"sb 8u", 1, erase<uint8_t, sb_vspAlloc_8u>},
    {"pt 16s", 2, erase<int16_t, pt_vspAlloc_16s>},
    {"sa 16s", 2, erase<int16_t, sa_vspAlloc_16s>},
    {"sb 16s", 2, erase<int16_t, sb_vspAlloc_16s>},
    {"pt 32f", 4, erase<float, pt_vspAlloc_32f>},
    {"sa 32f", 4, erase<float, sa_vspAlloc_32f>},
    {"sb 32f", 4, erase<float, sb_vspAlloc_32f>},
    {"pt 64f", 8, erase<double, pt_vspAlloc_64f>},
    {"sa 64f", 8, erase<double, sa_vspAlloc_64f>},
    {"sb 64f", 8, erase<double, sb_vspAlloc_64f>},
    {"pt 64fc", 16, erase<Vsp64fc, pt_vspAlloc_64fc>},
    {"sa 64fc", 16, erase<Vsp64fc, sa_vspAlloc_64fc>},
    {"sb 64fc", 16, erase<Vsp64fc, sb_vspAlloc_64fc>},
};

TEST_F(AlignedMemory, EveryBodyHandsOutAlignedBlocksAndFreesTheRawBlock) {
    log.rawOffset = SIZE_MAX;
    for (const AllocBody& b : kBodies) {
        // A fresh log per body keeps the size-one checks to this body's calls; HookLog{} zeroes
        // rawOffset, hence the reset.
        log = HookLog{};
        log.rawOffset = SIZE_MAX;
        void* p = b.alloc(3);
        ASSERT_NE(p, nullptr) << b.name;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u) << b.name;
        ASSERT_EQ(log.allocated.size(), 1u);
        // For example, three 64fc elements ask for 48 + 64 + 8 = 120 bytes on a 64-bit build.
        EXPECT_EQ(log.allocated[0], 3 * b.elementBytes + 64 + sizeof(void*)) << b.name;
        void* raw = static_cast<void**>(p)[-1];
        std::memset(p, 0x5A, 3 * b.elementBytes);  // usable, under AddressSanitizer too
        // The pt release frees the sa and sb bodies' blocks too, through the stored raw pointer.
        pt_vspDealloc(p);
        ASSERT_EQ(log.freed.size(), 1u);
        EXPECT_EQ(log.freed[0], raw) << b.name;
    }
}

TEST_F(AlignedMemory, CountsThatAreNotPositiveOrTooLargeNeverReachTheHeap) {
    for (const AllocBody& b : kBodies) {
        // One past the largest count whose bytes fit INT32_MAX: 8-byte elements give 268435455 + 1
        // = 268435456.
        const int32_t tooLarge = static_cast<int32_t>(INT32_MAX / b.elementBytes + 1);
        for (int32_t count : {0, -1, INT32_MIN}) {
            EXPECT_EQ(b.alloc(count), nullptr) << b.name << " " << count;
        }
        // With one-byte elements no count is too large, and INT32_MAX / 1 + 1 would not fit
        // int32_t.
        if (b.elementBytes > 1) {
            EXPECT_EQ(b.alloc(tooLarge), nullptr) << b.name;
            EXPECT_EQ(b.alloc(INT32_MAX), nullptr) << b.name;
        }
    }
    EXPECT_TRUE(log.allocated.empty());
    EXPECT_EQ(vspCoreAlloc(0), nullptr);
    EXPECT_EQ(vspCoreAlloc(-5), nullptr);
    EXPECT_TRUE(log.allocated.empty());
}

TEST_F(AlignedMemory, LargestCountAsksTheHeapForItsBytesPlusTheOverhead) {
    // The failing hook still records each request, so the sizes are checked without the memory
    // being taken.
    log.fail = true;
    EXPECT_EQ(vspAlloc_8u(INT32_MAX), nullptr);
    EXPECT_EQ(vspAlloc_64fc(INT32_MAX / 16), nullptr);
    ASSERT_EQ(log.allocated.size(), 2u);
    EXPECT_EQ(log.allocated[0], size_t{INT32_MAX} + 64 + sizeof(void*));
    EXPECT_EQ(log.allocated[1], size_t{INT32_MAX / 16} * 16 + 64 + sizeof(void*));
}

struct PlacementCase {
    size_t rawOffset;  // raw block's distance past a 64-byte boundary
    size_t gap;        // aligned address minus raw address
};

TEST_F(AlignedMemory, AlignedAddressLeavesRoomForTheRawPointerAndNoMore) {
    // The gap is 64 minus the offset, plus 64 when less than a pointer's room would remain: on a
    // 64-bit build offset 1 leaves 63, offset 57 leaves 7 and so gets 71, and offset 0 gets 64.
    const PlacementCase cases[] = {
        {64 - sizeof(void*), sizeof(void*)},  // the stored pointer fills the gap exactly
        {0, 64},
        {64 - sizeof(void*) + 1, 64 + sizeof(void*) - 1},
        {1, 63},
    };
    for (const PlacementCase& c : cases) {
        log.rawOffset = c.rawOffset;
        log.allocated.clear();
        auto* p = static_cast<uint8_t*>(vspCoreAlloc(100));
        ASSERT_NE(p, nullptr);
        auto* raw = static_cast<uint8_t*>(static_cast<void**>(static_cast<void*>(p))[-1]);
        EXPECT_EQ(static_cast<size_t>(p - raw), c.gap) << c.rawOffset;
        EXPECT_LE(p + 100, raw + log.allocated.back()) << c.rawOffset;
        vspCoreRelease(p);
    }
}

TEST_F(AlignedMemory, FreeingNullDoesNothingAndFailedHookGivesNull) {
    vspDealloc(nullptr);
    vspCoreRelease(nullptr);
    EXPECT_TRUE(log.freed.empty());
    log.fail = true;
    EXPECT_EQ(vspAlloc_64f(10), nullptr);
}

// A plain test without the fixture, so the default heap hooks serve these blocks.
TEST(AlignedMemoryHeap, TwoSmallBlocksAreDistinctAndAligned) {
    uint8_t* a = vspAlloc_8u(1);
    uint8_t* b = vspAlloc_8u(1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 64, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 64, 0u);
    Vsp64fc* c = vspAlloc_64fc(1);
    ASSERT_NE(c, nullptr);
    c->re = 1.0;
    c->im = -1.0;
    vspDealloc(a);
    vspDealloc(b);
    vspDealloc(c);
}

}  // namespace
