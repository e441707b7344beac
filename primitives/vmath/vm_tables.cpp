// The kernel tables, the cost tables, the exported wrappers and the log10 dispatch entry.
//
// The tables are constant: a kernel table that any module could write would let it redirect
// every sine, cosine or log10 call of the program.
#include "primitives/vmath/log10_kernels.h"
#include "primitives/vmath/vm_kernels.h"

extern "C" {

// Each table has three slots, indexed the same way in the cost tables below; the PT tables hold
// the portable kernel in every slot, so any slot gives the same results.
const VspVmKernel own_vsp_dSin_PT_ttab[3] = {pt_ownVmSin, pt_ownVmSin, pt_ownVmSin};
// SA slots 0 and 1 both hold the SSE2 53-bit kernel; slot 2 holds the 26-bit one.
const VspVmKernel own_vsp_dSin_SA_ttab[3] = {sa_ownVmSin_A53, sa_ownVmSin_A53, sa_ownVmSin_A26};
const VspVmKernel own_vsp_dSin_SB_ttab[3] = {sb_ownVmSin_Slot0, sb_ownVmSin_A53, sb_ownVmSin_A26};
// The SC sine table repeats the SB one entry for entry; across the SC sine and cosine tables, only
// cosine slot 2 differs from SB.
const VspVmKernel own_vsp_dSin_SC_ttab[3] = {sb_ownVmSin_Slot0, sb_ownVmSin_A53, sb_ownVmSin_A26};
const VspVmKernel own_vsp_dSin_VA_ttab[3] = {va_ownVmSin_Slot0, va_ownVmSin_A53, va_ownVmSin_A26};
// The VF tables hold the vb kernels, which use fused multiply-add, so their last bits may differ
// from the VA entries'.
const VspVmKernel own_vsp_dSin_VF_ttab[3] = {vb_ownVmSin_Slot0, vb_ownVmSin_A53, vb_ownVmSin_A26};
const VspVmKernel own_vsp_dCos_PT_ttab[3] = {pt_ownVmCos, pt_ownVmCos, pt_ownVmCos};
const VspVmKernel own_vsp_dCos_SA_ttab[3] = {sa_ownVmCos_A53, sa_ownVmCos_A53, sa_ownVmCos_A26};
const VspVmKernel own_vsp_dCos_SB_ttab[3] = {sb_ownVmCos_Slot0, sb_ownVmCos_A53, sb_ownVmCos_A26};
// Slot 2 is the SC copy of the 26-bit cosine, with its own scalar routine; slots 0 and 1 are the
// SB kernels.
const VspVmKernel own_vsp_dCos_SC_ttab[3] = {sb_ownVmCos_Slot0, sb_ownVmCos_A53, sc_ownVmCos_A26};
const VspVmKernel own_vsp_dCos_VA_ttab[3] = {va_ownVmCos_Slot0, va_ownVmCos_A53, va_ownVmCos_A26};
const VspVmKernel own_vsp_dCos_VF_ttab[3] = {vb_ownVmCos_Slot0, vb_ownVmCos_A53, vb_ownVmCos_A26};
const VspVmKernel own_vsp_dLog10_PT_ttab[3] = {pt_ownVmLog10, pt_ownVmLog10, pt_ownVmLog10};
const VspVmKernel own_vsp_dLog10_SA_ttab[3] = {sa_ownVmLog10_A53, sa_ownVmLog10_A53,
                                               sa_ownVmLog10_A26};
// The SB and SC log10 tables have their own kernel only in slot 0; slots 1 and 2 reuse the SA
// kernels.
const VspVmKernel own_vsp_dLog10_SB_ttab[3] = {sb_ownVmLog10_Slot0, sa_ownVmLog10_A53,
                                               sa_ownVmLog10_A26};
const VspVmKernel own_vsp_dLog10_SC_ttab[3] = {sc_ownVmLog10_Slot0, sa_ownVmLog10_A53,
                                               sa_ownVmLog10_A26};
// The VA log10 table holds its Slot0 kernel in slot 2 as well, so the VA 26-bit log10 wrapper runs
// that kernel; its cost entries 0 and 2 agree.
const VspVmKernel own_vsp_dLog10_VA_ttab[3] = {va_ownVmLog10_Slot0, va_ownVmLog10_A53,
                                               va_ownVmLog10_Slot0};
const VspVmKernel own_vsp_dLog10_VF_ttab[3] = {vb_ownVmLog10_Slot0, vb_ownVmLog10_A53,
                                               vb_ownVmLog10_A26};

// Relative cost per element of each slot's kernel.
const float own_vsp_dSin_PT_ctab[3] = {72.1f, 72.1f, 72.1f};
// Within a table the costs compare the slots of one variant: SA sine slot 2 costs 32.0 against
// 35.9 for slots 0 and 1, so the 26-bit kernel is about 11% cheaper.
const float own_vsp_dSin_SA_ctab[3] = {35.9f, 35.9f, 32.0f};
const float own_vsp_dSin_SB_ctab[3] = {15.71f, 22.62f, 12.21f};
const float own_vsp_dSin_SC_ctab[3] = {15.3f, 21.88f, 11.61f};
const float own_vsp_dSin_VA_ctab[3] = {9.2f, 16.04f, 6.26f};
// Across variants, VF sine slot 2 at 2.97 is about 24 times cheaper per element than PT at 72.1.
const float own_vsp_dSin_VF_ctab[3] = {4.26f, 10.28f, 2.97f};
const float own_vsp_dCos_PT_ctab[3] = {72.55f, 72.55f, 72.55f};
const float own_vsp_dCos_SA_ctab[3] = {36.41f, 36.41f, 32.13f};
const float own_vsp_dCos_SB_ctab[3] = {16.29f, 23.92f, 12.65f};
const float own_vsp_dCos_SC_ctab[3] = {15.9f, 23.07f, 12.15f};
const float own_vsp_dCos_VA_ctab[3] = {8.99f, 16.23f, 6.42f};
const float own_vsp_dCos_VF_ctab[3] = {4.5f, 10.08f, 3.27f};
const float own_vsp_dLog10_PT_ctab[3] = {156.84f, 156.84f, 156.84f};
const float own_vsp_dLog10_SA_ctab[3] = {27.14f, 27.14f, 18.36f};
const float own_vsp_dLog10_SB_ctab[3] = {18.09f, 19.03f, 11.54f};
const float own_vsp_dLog10_SC_ctab[3] = {16.09f, 18.89f, 11.31f};
const float own_vsp_dLog10_VA_ctab[3] = {9.66f, 12.0f, 9.66f};
const float own_vsp_dLog10_VF_ctab[3] = {6.6f, 8.23f, 6.2f};

// Each wrapper calls slot 1 of its variant's table; sm uses the SB tables.
VspStatus pt_vspSin_64f_A53(const double* src, double* dst, int32_t len) {
    // Slot 1 holds the 53-bit class kernel in every variant except PT, so these wrappers bypass
    // the SB and SC polynomial kernel in slot 0.
    return own_vsp_dSin_PT_ttab[1](src, dst, len);
}
VspStatus sa_vspSin_64f_A53(const double* src, double* dst, int32_t len) {
    return own_vsp_dSin_SA_ttab[1](src, dst, len);
}
VspStatus sb_vspSin_64f_A53(const double* src, double* dst, int32_t len) {
    return own_vsp_dSin_SB_ttab[1](src, dst, len);
}
VspStatus sm_vspSin_64f_A53(const double* src, double* dst, int32_t len) {
    // sm reads the SB table, so it calls the same kernel as sb_vspSin_64f_A53.
    return own_vsp_dSin_SB_ttab[1](src, dst, len);
}
VspStatus sc_vspSin_64f_A53(const double* src, double* dst, int32_t len) {
    return own_vsp_dSin_SC_ttab[1](src, dst, len);
}
VspStatus va_vspSin_64f_A53(const double* src, double* dst, int32_t len) {
    return own_vsp_dSin_VA_ttab[1](src, dst, len);
}
VspStatus vb_vspSin_64f_A53(const double* src, double* dst, int32_t len) {
    // The vb wrappers read the VF-named tables.
    return own_vsp_dSin_VF_ttab[1](src, dst, len);
}
VspStatus pt_vspCos_64f_A53(const double* src, double* dst, int32_t len) {
    return own_vsp_dCos_PT_ttab[1](src, dst, len);
}
VspStatus sa_vspCos_64f_A53(const double* src, double* dst, int32_t len) {
    return own_vsp_dCos_SA_ttab[1](src, dst, len);
}
VspStatus sb_vspCos_64f_A53(const double* src, double* dst, int32_t len) {
    return own_vsp_dCos_SB_ttab[1](src, dst, len);
}
VspStatus sm_vspCos_64f_A53(const double* src, double* dst, int32_t len) {
    return own_vsp_dCos_SB_ttab[1](src, dst, len);
}
VspStatus sc_vspCos_64f_A53(const double* src, double* dst, int32_t len) {
    return own_vsp_dCos_SC_ttab[1](src, dst, len);
}
VspStatus va_vspCos_64f_A53(const double* src, double* dst, int32_t len) {
    return own_vsp_dCos_VA_ttab[1](src, dst, len);
}
VspStatus vb_vspCos_64f_A53(const double* src, double* dst, int32_t len) {
    return own_vsp_dCos_VF_ttab[1](src, dst, len);
}

// Each log10 wrapper calls slot 2 of its variant's table; sm uses the SB table.
VspStatus pt_vspLog10_64f_A26(const double* src, double* dst, int32_t len) {
    // Slot 2 is the A26 kernel for SA, SB, SC and VF; PT's slot 2 is again the portable kernel.
    return own_vsp_dLog10_PT_ttab[2](src, dst, len);
}
VspStatus sa_vspLog10_64f_A26(const double* src, double* dst, int32_t len) {
    return own_vsp_dLog10_SA_ttab[2](src, dst, len);
}
VspStatus sb_vspLog10_64f_A26(const double* src, double* dst, int32_t len) {
    return own_vsp_dLog10_SB_ttab[2](src, dst, len);
}
VspStatus sm_vspLog10_64f_A26(const double* src, double* dst, int32_t len) {
    return own_vsp_dLog10_SB_ttab[2](src, dst, len);
}
VspStatus sc_vspLog10_64f_A26(const double* src, double* dst, int32_t len) {
    return own_vsp_dLog10_SC_ttab[2](src, dst, len);
}
VspStatus va_vspLog10_64f_A26(const double* src, double* dst, int32_t len) {
    // VA's slot 2 is va_ownVmLog10_Slot0, so this runs the same kernel as VA slot 0.
    return own_vsp_dLog10_VA_ttab[2](src, dst, len);
}
VspStatus vb_vspLog10_64f_A26(const double* src, double* dst, int32_t len) {
    return own_vsp_dLog10_VF_ttab[2](src, dst, len);
}

}  // extern "C"
