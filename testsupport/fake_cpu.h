// Synthetic processors for the library's processor queries: the CPUID leaves and XCR0 that
// the feature scan, the variant selection and the cache-size queries read.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct FakeCpu {
    bool hasCpuid = true;
    std::string vendor = "GenuineIntel";  // 12 characters
    uint32_t maxLeaf = 7;
    uint32_t maxExtLeaf = 0x80000001;
    uint32_t leaf1[4] = {0x000306C3, 0, 0, 0};
    uint32_t leaf7Ebx = 0;
    uint32_t ext1Ecx = 0;
    uint32_t leaf2[4] = {0, 0, 0, 0};
    std::vector<std::array<uint32_t, 4>> leaf4;  // subleaves in order; type 0 past the end
    uint32_t leaf20000001Edx = 0;
    uint64_t xcr0 = 0x7;

    // What the library asked of it. Leaves it does not model echo leaf and subleaf in EAX
    // and ECX.
    int xgetbvCalls = 0;
    std::vector<std::pair<uint32_t, uint32_t>> cpuidCalls;

    int callsOfLeaf(uint32_t leaf) const;
};

// One leaf-4 subleaf: cache type (1 data, 2 instruction, 3 unified), ways, line bytes, sets.
std::array<uint32_t, 4> cacheLeaf(uint32_t type, uint32_t ways, uint32_t lineBytes, uint32_t sets);

// A "GenuineIntel" processor whose largest cache is 512 KiB, named both by leaf 2
// (descriptor 0x43) and by leaf 4, so every large copy, fill and clear takes its
// non-temporal path from about that size.
FakeCpu intelWithSmallCache();

// Presents `cpu` to the library until destroyed, then the processor itself again. Either
// way the library forgets every answer it had cached. `cpu` must outlive the object.
class ScopedFakeCpu {
public:
    explicit ScopedFakeCpu(FakeCpu& cpu);
    ~ScopedFakeCpu();
    ScopedFakeCpu(const ScopedFakeCpu&) = delete;
    ScopedFakeCpu& operator=(const ScopedFakeCpu&) = delete;

    // After the fake's fields have changed: make the library ask again.
    void refresh();
};

}  // namespace testsupport
