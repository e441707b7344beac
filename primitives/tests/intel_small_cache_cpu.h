// A synthetic "GenuineIntel" processor whose largest cache is 512 KiB, named both by CPUID
// leaf 2 (descriptor 0x43) and by leaf 4, so that every large fill and clear path stores
// non-temporally. Install with ownSetCpuProbe(&kIntelWithSmallCache); null restores the
// processor itself.
#pragma once

#include <cstdint>
#include <cstring>

#include "primitives/cpu_features.h"

namespace {

inline void intelWithSmallCache(uint32_t leaf, uint32_t subleaf, uint32_t r[4]) {
    r[0] = r[1] = r[2] = r[3] = 0;
    if (leaf == 0) {
        r[0] = 4;
        std::memcpy(&r[1], "Genu", 4);
        std::memcpy(&r[3], "ineI", 4);
        std::memcpy(&r[2], "ntel", 4);
    } else if (leaf == 2) {
        r[0] = 0x00004301;  // run once; descriptor 0x43
    } else if (leaf == 4 && subleaf == 0) {
        r[0] = 3;                      // unified cache
        r[1] = (7u << 22) | (64 - 1);  // 8 ways of 64-byte lines
        r[2] = 1024 - 1;               // 1024 sets
    }
}

const VspCpuProbe kIntelWithSmallCache = {
    [] { return true; },
    intelWithSmallCache,
    [](uint32_t) -> uint64_t { return 0x7; },
};

}  // namespace
