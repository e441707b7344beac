// The copy entries that read another entry's row; the others come from primitives/entries.h.
#include "primitives/copy.h"

extern "C" {

// Complex floats are 8-byte elements: the double bodies copy them unchanged.
VspStatus vspCopy_32fc(const Vsp32fc* src, Vsp32fc* dst, int32_t len) {
    return own_vsp_Dispatch_vspCopy_64f.selected()(reinterpret_cast<const double*>(src),
                                                   reinterpret_cast<double*>(dst), len);
}
VspStatus vspCopy_64sc(const Vsp64sc* src, Vsp64sc* dst, int32_t len) {
    return own_vsp_Dispatch_vspCopy_64fc.selected()(reinterpret_cast<const Vsp64fc*>(src),
                                                    reinterpret_cast<Vsp64fc*>(dst), len);
}

}  // extern "C"
