// A pass-through block: re-blocks complex doubles and serves as a tap point.
#pragma once

#include "engine/dsp/framework/dsp_block.h"

class CDspDummy : public CDsp {
public:
    explicit CDspDummy(int blockLength) : CDsp(kDspType64fc, 0, blockLength) {}

    int GetOutputType() const override { return kDspType64fc; }
    void ProcessBlock(void* output, void* input, int count) override;
    const char* GetName() const override { return "CDspDummy"; }
};
