// The FFT entries before the selection, in a process whose main makes no start-up call: every
// row holds the portable bodies, an entry called then stops builds with assertions, and a
// record the portable bodies planned is refused once another variant is chosen.
#include <gtest/gtest.h>

#include <vector>

#include "fft/fft.h"
#include "primitives/vsp.h"

namespace {

TEST(FftDispatchBeforeSelection, EveryRowHoldsThePortableBodyInTheCurrentColumn) {
    ASSERT_EQ(own_vsp_CpuVariant.load(), kVspVariantPt);
#define TOLVANE_EXPECT_PORTABLE(name, ...) \
    EXPECT_EQ(own_vsp_Dispatch_##name.current(), pt_##name) << #name;
    VSP_FFT_ENTRIES(TOLVANE_EXPECT_PORTABLE)
#undef TOLVANE_EXPECT_PORTABLE
}

#ifndef NDEBUG
TEST(FftDispatchBeforeSelectionDeathTest, EntryCalledBeforeStartUpStops) {
    ASSERT_FALSE(own_vsp_VariantSelected.load());
    int32_t specBytes = 0, initBytes = 0, workBytes = 0;
    EXPECT_DEATH(vspFftQuerySize_64fc(10, 8, 0, &specBytes, &initBytes, &workBytes),
                 "before vspStartUp");
}
#endif

TEST(FftDispatchBeforeSelection, PortableRecordIsRefusedByAnotherVariant) {
    constexpr int32_t kOrder = 10;
    int32_t specBytes = 0, initBytes = 0, workBytes = 0;
    ASSERT_EQ(pt_vspFftQuerySize_64fc(kOrder, 8, 0, &specBytes, &initBytes, &workBytes),
              vspStatusOk);
    uint8_t* specMemory = pt_vspAlloc_8u(specBytes);
    uint8_t* initBuffer = initBytes > 0 ? pt_vspAlloc_8u(initBytes) : nullptr;
    FftSpec_64fc* spec = nullptr;
    ASSERT_EQ(pt_vspFftSetup_64fc(&spec, kOrder, 8, 0, specMemory, initBuffer), vspStatusOk);

    // An impulse transforms to a flat spectrum.
    std::vector<Vsp64fc> data(1 << kOrder, Vsp64fc{0.0, 0.0});
    data[0] = {1.0, 0.0};
    ASSERT_EQ(pt_vspFftForward_64fc_I(data.data(), spec, nullptr), vspStatusOk);
    for (const Vsp64fc& bin : data) {
        ASSERT_EQ(bin.re, 1.0);
        ASSERT_EQ(bin.im, 0.0);
    }

    // Once another variant is chosen, the portable record is refused rather than misread.
    vspStartUp();
    if (own_vsp_CpuVariant.load() != kVspVariantPt) {
        EXPECT_EQ(vspFftForward_64fc_I(data.data(), spec, nullptr), vspStatusSpecMismatch);
    } else {
        EXPECT_EQ(vspFftForward_64fc_I(data.data(), spec, nullptr), vspStatusOk);
    }
    pt_vspDealloc(initBuffer);
    pt_vspDealloc(specMemory);
}

}  // namespace
