/*
 * Answers the library's processor queries from a FakeCpu. ScopedFakeCpu points the file-wide
 * current at a FakeCpu and installs kFakeProbe, whose three functions read that fake and log each
 * CPUID leaf and XGETBV call on it. current must stay set for as long as the probe is installed.
 */
#include "testsupport/fake_cpu.h"

#include <algorithm>
#include <cstring>

#include "primitives/cpu_features.h"

namespace testsupport {

namespace {

FakeCpu* current = nullptr;

void fakeCpuid(uint32_t leaf, uint32_t subleaf, uint32_t r[4]) {
    FakeCpu& cpu = *current;
    cpu.cpuidCalls.emplace_back(leaf, subleaf);
    std::fill(r, r + 4, 0);
    if (leaf == 0) {
        r[0] = cpu.maxLeaf;
        // Pads with spaces and cuts to 12 characters, then lays them out in CPUID vendor order:
        // bytes 0-3 in EBX, 4-7 in EDX, 8-11 in ECX.
        const std::string v = (cpu.vendor + std::string(12, ' ')).substr(0, 12);
        std::memcpy(&r[1], v.data() + 0, 4);
        std::memcpy(&r[3], v.data() + 4, 4);
        std::memcpy(&r[2], v.data() + 8, 4);
    } else if (leaf == 1) {
        std::copy(cpu.leaf1, cpu.leaf1 + 4, r);
    } else if (leaf == 2) {
        std::copy(cpu.leaf2, cpu.leaf2 + 4, r);
    } else if (leaf == 4) {
        // A subleaf past the list keeps the zeroed registers, whose type 0 ends the cache list.
        if (subleaf < cpu.leaf4.size())
            std::copy(cpu.leaf4[subleaf].begin(), cpu.leaf4[subleaf].end(), r);
    } else if (leaf == 7 && subleaf == 0) {
        r[1] = cpu.leaf7Ebx;
    } else if (leaf == 0x80000000u) {
        r[0] = cpu.maxExtLeaf;
    } else if (leaf == 0x80000001u) {
        r[2] = cpu.ext1Ecx;
    } else if (leaf == 0x20000001u) {
        r[3] = cpu.leaf20000001Edx;
    } else {
        r[0] = leaf;
        r[2] = subleaf;
    }
}

const VspCpuProbe kFakeProbe = {
    [] { return current->hasCpuid; },
    fakeCpuid,
    [](uint32_t) {
        ++current->xgetbvCalls;
        return current->xcr0;
    },
};

}  // namespace

int FakeCpu::callsOfLeaf(uint32_t leaf) const {
    // Counts calls of the leaf whatever their subleaf.
    return static_cast<int>(std::count_if(cpuidCalls.begin(), cpuidCalls.end(),
                                          [leaf](const auto& c) { return c.first == leaf; }));
}

std::array<uint32_t, 4> cacheLeaf(uint32_t type, uint32_t ways, uint32_t lineBytes, uint32_t sets) {
    // Leaf-4 fields hold one less than the count: cacheLeaf(3, 8, 64, 1024) gives EBX (7 << 22) |
    // 63 and ECX 1023, that is 8 × 64 × 1024 = 512 KiB.
    return {type, ((ways - 1) << 22) | (lineBytes - 1), sets - 1, 0};
}

FakeCpu intelWithSmallCache() {
    FakeCpu cpu;
    cpu.maxLeaf = 4;
    cpu.leaf2[0] = 0x00004301;  // run once; descriptor 0x43
    cpu.leaf4 = {cacheLeaf(3, 8, 64, 1024)};
    return cpu;
}

ScopedFakeCpu::ScopedFakeCpu(FakeCpu& cpu) {
    // current is set before the probe goes in, and the destructor clears it only after the probe
    // is taken out, so the probe never reads a null fake.
    current = &cpu;
    ownSetCpuProbe(&kFakeProbe);
}

ScopedFakeCpu::~ScopedFakeCpu() {
    ownSetCpuProbe(nullptr);
    current = nullptr;
}

void ScopedFakeCpu::refresh() { ownSetCpuProbe(&kFakeProbe); }

}  // namespace testsupport
