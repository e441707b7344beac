// The vector-mathematics error hook as the tests watch it: every call recorded, and the
// element it is shown overwritten, so a test can tell whether the kernel keeps what the hook
// leaves.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "primitives/vmath/vm_kernels.h"

namespace vmtest {

struct HookCall {
    VspStatus status;
    int32_t index;
    const double* arg1;
    const double* arg2;
    double* res1;
    double* res2;
    std::string name;
    uint64_t seenBits;  // what res1[index] held when the hook ran
};

// The hook writes this over the element it is shown; the kernel must keep what it finds.
inline constexpr double kHookMarker = -12345.5;
inline std::vector<HookCall> hookCalls;

inline void recordHook(VspStatus status, int32_t index, const double* arg1, const double* arg2,
                       double* res1, double* res2, const char* name) {
    uint64_t seen;
    std::memcpy(&seen, &res1[index], sizeof seen);
    hookCalls.push_back({status, index, arg1, arg2, res1, res2, name, seen});
    res1[index] = kHookMarker;
}

// Records every hook call of a test in hookCalls.
class HookRecordingTest : public ::testing::Test {
protected:
    void SetUp() override {
        hookCalls.clear();
        ownVmSetErrorObserver(recordHook);
    }
    void TearDown() override { ownVmSetErrorObserver(nullptr); }
};

}  // namespace vmtest
