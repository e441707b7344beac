// The rows and entry points of every entry in primitives/entries.h.
#include "primitives/entries.h"

// Every public prototype, so that the compiler holds each entry to its documented signature.
#include "primitives/vsp.h"

VSP_PRIMITIVE_ENTRIES(VSP_DEFINE_ROW)

extern "C" {
VSP_PRIMITIVE_ENTRIES(VSP_DEFINE_ENTRY)
}  // extern "C"
