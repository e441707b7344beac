// Which body a filter block's benchmark runs: 0 the SSE2 body every x86-64 processor runs,
// 1 the one the processor's variant selects (AVX where it has it). For as long as it lives.
#pragma once

#include <cstdint>
#include <optional>

#include "primitives/vsp_types.h"
#include "testsupport/variants.h"

namespace filterbench {

class KernelBody {
public:
    explicit KernelBody(int64_t body) {
        if (body == 0) sse2_.emplace(kVspVariantSa);
    }

private:
    std::optional<testsupport::ScopedVariant> sse2_;
};

}  // namespace filterbench
