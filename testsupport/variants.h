// Running library code as each processor variant.
#pragma once

#include "primitives/vsp_types.h"

namespace testsupport {

const char* variantCode(int variant);  // "pt" .. "vb"

// Whether this machine has every instruction set that the variant's code uses.
bool machineRunsVariant(int variant);

// What the variant selection says of this machine: vspStatusOk on a "GenuineIntel" processor,
// vspStatusNotIntelCpu on any other, by the vendor the compiler's run-time library reads.
VspStatus machineSelectionStatus();

// Makes every dispatch entry run `variant` for the lifetime of the object, then restores
// the previous index. Tests that use it must not run concurrently with other tests.
class ScopedVariant {
public:
    explicit ScopedVariant(int variant);
    ~ScopedVariant();
    ScopedVariant(const ScopedVariant&) = delete;
    ScopedVariant& operator=(const ScopedVariant&) = delete;

private:
    int32_t previous_;
};

// Runs `body(variant)` for every variant this machine runs, under a ScopedVariant.
template <typename Body>
void forEachRunnableVariant(Body&& body) {
    for (int v = 0; v < kVspVariantCount; ++v) {
        if (!machineRunsVariant(v)) continue;
        ScopedVariant scoped(v);
        body(v);
    }
}

}  // namespace testsupport
