/*
 * Checks CDspDataBuffer's layout and bookkeeping: storage holds a zeroed history followed by one
 * block, and the read and write pointers start at the storage and data starts. Block length
 * changes, Compact, Reset and Allocate keep or change that layout under fixed rules. Each test
 * builds a buffer, writes through AdvanceWrite or raw memory, and then checks the pointers and
 * byte contents.
 */
#include "engine/dsp/framework/dsp_data_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "primitives/aligned_memory.h"

namespace {

uint8_t* Bytes(void* p) { return static_cast<uint8_t*>(p); }

bool AllZero(const void* p, size_t bytes) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < bytes; ++i) {
        if (b[i] != 0) return false;
    }
    return true;
}

TEST(DspDataBuffer, LaysOutEachElementTypeBehindItsZeroedHistory) {
    // Bytes per element for type numbers 0 to 6, checked against GetElementSize.
    const int kSizes[] = {8, 16, 4, 8, 2, 4, 1};
    for (int type = 0; type < 7; ++type) {
        CDspDataBuffer b(type, 100, 5);
        const int size = kSizes[type];
        EXPECT_EQ(b.GetElementSize(), size) << type;
        EXPECT_EQ(b.GetCapacity(), 100);
        EXPECT_EQ(b.GetBlockLength(), 100);
        EXPECT_EQ(b.GetHistoryLength(), 5);
        // Storage starts on a 64-byte boundary for every type.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b.GetStorage()) % 64, 0u) << type;
        // Data starts after the history: with 16-byte elements and a history of 5, that is 80
        // bytes in.
        EXPECT_EQ(b.GetData(), Bytes(b.GetStorage()) + 5 * size);
        EXPECT_TRUE(AllZero(b.GetStorage(), 5 * size)) << type;
        EXPECT_EQ(b.GetReadPointer(), b.GetStorage());
        EXPECT_EQ(b.GetWritePointer(), b.GetData());
        // The whole area is usable: history plus a full block.
        std::memset(b.GetStorage(), 0x5a, 105 * size);
    }
    // Type 7 is past the known types, so there is no storage, capacity is -1, and Allocate
    // refuses.
    CDspDataBuffer unknown(7, 100, 5);
    EXPECT_EQ(unknown.GetCapacity(), -1);
    EXPECT_EQ(unknown.GetStorage(), nullptr);
    EXPECT_EQ(unknown.Allocate(10, 0), -1);
}

TEST(DspDataBuffer, HasNoStorageUntilAllocated) {
    // Capacity 0 allocates nothing, so every length reads -1 and SetBlockLength fails until
    // Allocate succeeds.
    CDspDataBuffer b(kDspType64fc, 0, 3);
    EXPECT_EQ(b.GetCapacity(), -1);
    EXPECT_EQ(b.GetBlockLength(), -1);
    EXPECT_EQ(b.GetHistoryLength(), -1);
    EXPECT_EQ(b.GetStorage(), nullptr);
    EXPECT_EQ(b.SetBlockLength(1), -1);
    EXPECT_EQ(b.Allocate(8, 3), 0);
    EXPECT_EQ(b.GetBlockLength(), 8);
    EXPECT_TRUE(AllZero(b.GetStorage(), 3 * 16));
}

TEST(DspDataBuffer, RefusesBlockLengthsOutsideItsCapacityWithoutChange) {
    CDspDataBuffer b(kDspType64fc, 16, 4);
    b.AdvanceWrite(5);
    void* write = b.GetWritePointer();
    // Lengths above the capacity of 16 or below 1 are refused and leave the 5 written elements and
    // the write pointer as they were.
    for (int n : {17, 1000, 0, -1}) {
        EXPECT_EQ(b.SetBlockLength(n), -1) << n;
        EXPECT_EQ(b.GetBlockLength(), 16);
        EXPECT_EQ(b.GetFilled(), 5);
        EXPECT_EQ(b.GetWritePointer(), write);
    }
    // A shorter block keeps the history and starts an empty block.
    std::memset(b.GetStorage(), 0x11, 4 * 16);
    EXPECT_EQ(b.SetBlockLength(8), 0);
    EXPECT_EQ(b.GetBlockLength(), 8);
    EXPECT_EQ(b.GetFilled(), 0);
    EXPECT_EQ(b.GetWritePointer(), b.GetData());
    EXPECT_EQ(Bytes(b.GetStorage())[4 * 16 - 1], 0x11);
    // The free count is the smaller of the request and what is left of the block: 8 of 100 when
    // empty, 2 after 6 writes, and 1 when only 1 is asked for.
    EXPECT_EQ(b.GetFreeCount(100), 8);
    b.AdvanceWrite(6);
    EXPECT_EQ(b.GetFreeCount(100), 2);
    EXPECT_EQ(b.GetFreeCount(1), 1);
}

// Feeds blocks of numbered elements and checks that, after each Compact, the history holds
// the last history-length elements of the stream so far (zeros before the first block),
// including histories longer than the block, where old and new history overlap.
TEST(DspDataBuffer, CompactKeepsTheLatestInputAsHistory) {
    struct Case {
        int type, history, block;
    };
    const Case cases[] = {
        {kDspType64fc, 3, 8}, {kDspType64fc, 8, 8}, {kDspType64fc, 90, 32}, {kDspType64fc, 9, 4},
        {kDspType32s, 5, 2},  {kDspType8s, 3, 7},   {kDspType64f, 6, 4},
    };
    for (const Case& c : cases) {
        CDspDataBuffer b(c.type, c.block, c.history);
        const int size = b.GetElementSize();
        // The expected stream begins with history-length zero elements, matching the zeroed
        // history before the first block.
        std::vector<uint8_t> stream(static_cast<size_t>(c.history) * size, 0);
        for (int round = 0; round < 5; ++round) {
            for (int i = 0; i < c.block; ++i) {
                uint8_t* e = Bytes(b.AdvanceWrite(1));
                for (int k = 0; k < size; ++k) {
                    // Bytes differ by round, element and position: round 1, element 2, byte 0
                    // gives 37 + 10 + 1 = 48.
                    e[k] = static_cast<uint8_t>(round * 37 + i * 5 + k + 1);
                    stream.push_back(e[k]);
                }
            }
            b.AdvanceRead(b.Rewind());
            b.Compact();
            // For a history of 90 and a block of 32, after round 0 the history holds 58 zero
            // elements followed by the 32 just written.
            const size_t bytes = static_cast<size_t>(c.history) * size;
            EXPECT_EQ(std::memcmp(b.GetStorage(), stream.data() + stream.size() - bytes, bytes), 0)
                << c.type << " " << c.history << " " << c.block << " round " << round;
            EXPECT_EQ(b.GetReadPointer(), b.GetStorage());
            EXPECT_EQ(b.GetWritePointer(), b.GetData());
            EXPECT_EQ(b.GetFilled(), 0);
        }
        b.Reset();
        EXPECT_TRUE(AllZero(b.GetStorage(), static_cast<size_t>(c.history) * size)) << c.type;
    }
}

TEST(DspDataBuffer, ReallocatesOnlyForNewSizesAndKeepsItselfWhenMemoryFails) {
    CDspDataBuffer b(kDspType64fc, 64, 4);
    void* storage = b.GetStorage();
    std::memset(storage, 0x22, 68 * 16);
    b.SetBlockLength(10);
    b.AdvanceWrite(3);
    // Allocating the same sizes keeps the storage but restores the full block length, empties the
    // block and re-zeroes the history.
    EXPECT_EQ(b.Allocate(64, 4), 0);
    EXPECT_EQ(b.GetStorage(), storage);
    EXPECT_EQ(b.GetBlockLength(), 64);
    EXPECT_EQ(b.GetFilled(), 0);
    EXPECT_TRUE(AllZero(storage, 4 * 16));

    const VspMemHooks saved = own_vsp_MemHooks;
    // An allocator that always fails makes Allocate return -1 with the old storage and capacity
    // kept.
    own_vsp_MemHooks.allocate = [](size_t) -> void* { return nullptr; };
    const int failed = b.Allocate(128, 4);
    own_vsp_MemHooks = saved;
    EXPECT_EQ(failed, -1);
    EXPECT_EQ(b.GetStorage(), storage);
    EXPECT_EQ(b.GetCapacity(), 64);

    EXPECT_EQ(b.Allocate(128, 7), 0);
    EXPECT_EQ(b.GetCapacity(), 128);
    EXPECT_EQ(b.GetHistoryLength(), 7);
    EXPECT_EQ(b.GetData(), Bytes(b.GetStorage()) + 7 * 16);
    EXPECT_EQ(b.Allocate(0, 0), -1);
    EXPECT_EQ(b.Allocate(8, -1), -1);
    EXPECT_EQ(b.GetCapacity(), 128);
}

}  // namespace
