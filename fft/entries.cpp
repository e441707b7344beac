// The rows and entry points of every entry in fft/entries.h.
#include "fft/entries.h"

// The public prototypes, so that the compiler holds each entry to its documented signature.
#include "fft/fft.h"

VSP_FFT_ENTRIES(VSP_DEFINE_ROW)

extern "C" {
VSP_FFT_ENTRIES(VSP_DEFINE_ENTRY)
}  // extern "C"
