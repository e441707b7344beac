/*
 * Copies each block of complex doubles from input to output unchanged.
 */
#include "engine/dsp/framework/dsp_dummy.h"

#include "primitives/copy.h"

void CDspDummy::ProcessBlock(void* output, void* input, int count) {
    vspCopy_64fc(static_cast<const Vsp64fc*>(input), static_cast<Vsp64fc*>(output), count);
}
