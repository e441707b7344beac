// Version records of the library, one per processor variant.
#pragma once

#include <cstdint>

struct LibVersionRecord {
    int32_t major;
    int32_t minor;
    int32_t update;
    int32_t build;
    char cpuCode[4];  // the variant's two letters, then two zero bytes
    const char* nameText;
    const char* versionText;
    const char* dateText;
};

extern const LibVersionRecord own_vsp_LibVersion_PT;
extern const LibVersionRecord own_vsp_LibVersion_SA;
extern const LibVersionRecord own_vsp_LibVersion_SB;
extern const LibVersionRecord own_vsp_LibVersion_SM;
extern const LibVersionRecord own_vsp_LibVersion_SCPlus;
extern const LibVersionRecord own_vsp_LibVersion_SC;
extern const LibVersionRecord own_vsp_LibVersion_VA;
extern const LibVersionRecord own_vsp_LibVersion_VB;

extern "C" {
// The record of the chosen variant; the pt record until the selection has run.
const LibVersionRecord* vspVersionInfo();

const LibVersionRecord* pt_vspVersionInfo();
const LibVersionRecord* sa_vspVersionInfo();
const LibVersionRecord* sb_vspVersionInfo();
const LibVersionRecord* sm_vspVersionInfo();
const LibVersionRecord* sc_vspVersionInfo();  // the "+" record when SSE4.2 is enabled
const LibVersionRecord* va_vspVersionInfo();
const LibVersionRecord* vb_vspVersionInfo();
}
