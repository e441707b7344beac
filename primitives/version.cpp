/*
 * Builds one version record per processor variant and the C accessors that return them.
 * vspVersionInfo calls through a dispatch row of seven variant accessors on every call, so it
 * returns whatever the accessor chosen by the row's current() returns. The sc accessor chooses
 * between two records itself, by checking whether SSE4.2 is enabled.
 */
#include "primitives/version.h"

#include "primitives/cpu_features.h"
#include "primitives/dispatch.h"

namespace {

// All records share the version numbers and the version and date texts; only the two code letters
// and the name differ, and the code's last two bytes are zero.
constexpr LibVersionRecord makeRecord(char a, char b, const char* name) {
    return {8, 1, 1, 42291, {a, b, 0, 0}, name, "8.1.1 (r42291)", "Apr 10 2014"};
}

const VspDispatchRow<const LibVersionRecord*()> kVersionInfoRow = {{
    pt_vspVersionInfo,
    sa_vspVersionInfo,
    sb_vspVersionInfo,
    sm_vspVersionInfo,
    sc_vspVersionInfo,
    va_vspVersionInfo,
    vb_vspVersionInfo,
}};

}  // namespace

const LibVersionRecord own_vsp_LibVersion_PT = makeRecord('p', 't', "dizED PT (pt)");
const LibVersionRecord own_vsp_LibVersion_SA = makeRecord('s', 'a', "dizED SSE2 (sa)");
const LibVersionRecord own_vsp_LibVersion_SB = makeRecord('s', 'b', "dizED SSSE3 (sb)");
const LibVersionRecord own_vsp_LibVersion_SM = makeRecord('s', 'm', "dizED Atom (sm)");
const LibVersionRecord own_vsp_LibVersion_SCPlus = makeRecord('s', 'c', "dizED SSE4.1/4.2 (sc)+");
const LibVersionRecord own_vsp_LibVersion_SC = makeRecord('s', 'c', "dizED SSE4.1/4.2 (sc)");
const LibVersionRecord own_vsp_LibVersion_VA = makeRecord('v', 'a', "dizED AVX (va)");
const LibVersionRecord own_vsp_LibVersion_VB = makeRecord('v', 'b', "dizED AVX2 (vb)");

extern "C" {

const LibVersionRecord* vspVersionInfo() { return kVersionInfoRow.current()(); }

const LibVersionRecord* pt_vspVersionInfo() { return &own_vsp_LibVersion_PT; }
const LibVersionRecord* sa_vspVersionInfo() { return &own_vsp_LibVersion_SA; }
const LibVersionRecord* sb_vspVersionInfo() { return &own_vsp_LibVersion_SB; }
const LibVersionRecord* sm_vspVersionInfo() { return &own_vsp_LibVersion_SM; }
const LibVersionRecord* sc_vspVersionInfo() {
    // The feature check runs on each call, so the one sc slot can return either the plus record or
    // the plain one.
    return ownFeaturesEnabled(static_cast<uint32_t>(vspFeature_SSE42), 0)
               ? &own_vsp_LibVersion_SCPlus
               : &own_vsp_LibVersion_SC;
}
const LibVersionRecord* va_vspVersionInfo() { return &own_vsp_LibVersion_VA; }
const LibVersionRecord* vb_vspVersionInfo() { return &own_vsp_LibVersion_VB; }

}  // extern "C"
