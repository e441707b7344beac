// The FFT entries before the selection: a process that has not chosen its variant plans and
// runs every transform with the portable bodies, and a record planned then belongs to them.
#include <gtest/gtest.h>

#include <vector>

#include "fft/fft.h"
#include "primitives/vsp.h"

namespace {

TEST(FftDispatchBeforeSelection, PlansAndRunsWithThePortableBodies) {
    ASSERT_EQ(own_vsp_CpuVariant.load(), kVspVariantPt);
    constexpr int32_t kOrder = 10;
    int32_t specBytes = 0, initBytes = 0, workBytes = 0;
    ASSERT_EQ(vspFftQuerySize_64fc(kOrder, 8, 0, &specBytes, &initBytes, &workBytes), vspStatusOk);
    int32_t ptSpec = 0, ptInit = 0, ptWork = 0;
    ASSERT_EQ(pt_vspFftQuerySize_64fc(kOrder, 8, 0, &ptSpec, &ptInit, &ptWork), vspStatusOk);
    EXPECT_EQ(specBytes, ptSpec);
    EXPECT_EQ(initBytes, ptInit);
    EXPECT_EQ(workBytes, ptWork);

    uint8_t* specMemory = vspAlloc_8u(specBytes);
    uint8_t* initBuffer = initBytes > 0 ? vspAlloc_8u(initBytes) : nullptr;
    FftSpec_64fc* spec = nullptr;
    ASSERT_EQ(vspFftSetup_64fc(&spec, kOrder, 8, 0, specMemory, initBuffer), vspStatusOk);

    // An impulse transforms to a flat spectrum; the record is the portable body's own.
    std::vector<Vsp64fc> data(1 << kOrder, Vsp64fc{0.0, 0.0});
    data[0] = {1.0, 0.0};
    ASSERT_EQ(vspFftForward_64fc_I(data.data(), spec, nullptr), vspStatusOk);
    for (const Vsp64fc& bin : data) {
        ASSERT_EQ(bin.re, 1.0);
        ASSERT_EQ(bin.im, 0.0);
    }
    EXPECT_EQ(pt_vspFftForward_64fc_I(data.data(), spec, nullptr), vspStatusOk);

    // Once another variant is chosen, the portable record is refused rather than misread.
    vspSelectCpuVariant();
    if (own_vsp_CpuVariant.load() != kVspVariantPt) {
        EXPECT_EQ(vspFftForward_64fc_I(data.data(), spec, nullptr), vspStatusSpecMismatch);
    }
    vspDealloc(initBuffer);
    vspDealloc(specMemory);
}

}  // namespace
