// The variant index is process-wide and the selection writes it once, so what the entries
// do before the selection is seen only in a process that has not run it. This executable's
// main makes no start-up call.
#include <gtest/gtest.h>

#include "primitives/vsp.h"
#include "testsupport/variants.h"

namespace {

// Every row of the list, by construction: a new entry is covered here the moment it joins the
// list.
TEST(DispatchBeforeSelection, EveryRowHoldsThePortableBodyInTheCurrentColumn) {
    ASSERT_EQ(own_vsp_CpuVariant.load(), kVspVariantPt);
    EXPECT_EQ(vspVersionInfo(), &own_vsp_LibVersion_PT);
#define TOLVANE_EXPECT_PORTABLE(name, ...) \
    EXPECT_EQ(own_vsp_Dispatch_##name.current(), pt_##name) << #name;
    VSP_PRIMITIVE_ENTRIES(TOLVANE_EXPECT_PORTABLE)
#undef TOLVANE_EXPECT_PORTABLE
    EXPECT_EQ(ownEnabledFeatures(), 0x3u);
}

#ifndef NDEBUG
// Builds with assertions stop a dispatched call made before the start-up call.
TEST(DispatchBeforeSelectionDeathTest, EntryCalledBeforeStartUpStops) {
    ASSERT_FALSE(own_vsp_VariantSelected.load());
    double x[4] = {};
    EXPECT_DEATH(vspSet_64f(1.0, x, 4), "before vspStartUp");
}
#endif

TEST(DispatchBeforeSelection, StartUpSelectsTheVariantOfThisMachine) {
    const VspStatus status = vspStartUp();
    EXPECT_EQ(status, testsupport::machineSelectionStatus());
    EXPECT_TRUE(own_vsp_VariantSelected.load());
    const int variant = own_vsp_CpuVariant.load();
    const LibVersionRecord* const kRecords[] = {
        &own_vsp_LibVersion_PT,
        &own_vsp_LibVersion_SA,
        &own_vsp_LibVersion_SB,
        &own_vsp_LibVersion_SM,
        nullptr,
        &own_vsp_LibVersion_VA,
        &own_vsp_LibVersion_VB,
    };
    if (variant == kVspVariantSc) {
        EXPECT_EQ(vspVersionInfo()->cpuCode[0], 's');
        EXPECT_EQ(vspVersionInfo()->cpuCode[1], 'c');
    } else {
        EXPECT_EQ(vspVersionInfo(), kRecords[variant]);
    }
    double x[4] = {};
    EXPECT_EQ(vspSet_64f(1.0, x, 4), vspStatusOk);
}

}  // namespace
