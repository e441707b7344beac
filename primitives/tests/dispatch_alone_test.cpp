// The variant index is process-wide and the selection writes it once, so what the entries
// do before the selection is seen only in a process that has not run it.
#include <gtest/gtest.h>

#include "primitives/vsp.h"

namespace {

TEST(DispatchBeforeSelection, EveryEntryRunsThePortableBody) {
    ASSERT_EQ(own_vsp_CpuVariant.load(), kVspVariantPt);
    EXPECT_EQ(vspVersionInfo(), &own_vsp_LibVersion_PT);
    EXPECT_EQ(own_vsp_Dispatch_vspAlloc_8u.current(), pt_vspAlloc_8u);
    EXPECT_EQ(own_vsp_Dispatch_vspAlloc_16s.current(), pt_vspAlloc_16s);
    EXPECT_EQ(own_vsp_Dispatch_vspAlloc_32f.current(), pt_vspAlloc_32f);
    EXPECT_EQ(own_vsp_Dispatch_vspAlloc_64f.current(), pt_vspAlloc_64f);
    EXPECT_EQ(own_vsp_Dispatch_vspAlloc_64fc.current(), pt_vspAlloc_64fc);
    EXPECT_EQ(own_vsp_Dispatch_vspDealloc.current(), pt_vspDealloc);
    EXPECT_EQ(own_vsp_Dispatch_vspCopy_8u.current(), pt_vspCopy_8u);
    EXPECT_EQ(own_vsp_Dispatch_vspCopy_16s.current(), pt_vspCopy_16s);
    EXPECT_EQ(own_vsp_Dispatch_vspCopy_32f.current(), pt_vspCopy_32f);
    EXPECT_EQ(own_vsp_Dispatch_vspCopy_64f.current(), pt_vspCopy_64f);
    EXPECT_EQ(own_vsp_Dispatch_vspCopy_64fc.current(), pt_vspCopy_64fc);
    EXPECT_EQ(own_vsp_Dispatch_vspMove_64fc.current(), pt_vspMove_64fc);
    EXPECT_EQ(own_vsp_Dispatch_vspSet_64f.current(), pt_vspSet_64f);
    EXPECT_EQ(own_vsp_Dispatch_vspSet_64fc.current(), pt_vspSet_64fc);
    EXPECT_EQ(own_vsp_Dispatch_vspMul_64fc.current(), pt_vspMul_64fc);
    EXPECT_EQ(own_vsp_Dispatch_vspMulAccumulate_64fc.current(), pt_vspMulAccumulate_64fc);
    EXPECT_EQ(own_vsp_Dispatch_vspConj_64fc_I.current(), pt_vspConj_64fc_I);
    EXPECT_EQ(own_vsp_Dispatch_vspMagSquared_64fc.current(), pt_vspMagSquared_64fc);
    EXPECT_EQ(own_vsp_Dispatch_vspScale_64f_I.current(), pt_vspScale_64f_I);
    EXPECT_EQ(own_vsp_Dispatch_vspLog10_64f_A26.current(), pt_vspLog10_64f_A26);
    EXPECT_EQ(ownEnabledFeatures(), 0x3u);

    const VspStatus status = vspSelectCpuVariant();
    EXPECT_TRUE(status == vspStatusOk || status == vspStatusNotIntelCpu);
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
}

}  // namespace
