// The clear bodies by variant column. They have no dispatch entry: code of one variant
// calls its own variant's body directly, and so do the tests.
#pragma once

#include <array>

#include "primitives/fill.h"

namespace {

constexpr std::array<VspStatus (*)(uint8_t*, int32_t), kVspVariantCount> kClearBytes = {
    pt_vspClear_8u, sa_vspClear_8u, sb_vspClear_8u, sm_vspClear_8u,
    sc_vspClear_8u, va_vspClear_8u, vb_vspClear_8u,
};

constexpr std::array<VspStatus (*)(double*, int32_t), kVspVariantCount> kClearDoubles = {
    pt_vspClear_64f, sa_vspClear_64f, sb_vspClear_64f, sm_vspClear_64f,
    sc_vspClear_64f, va_vspClear_64f, vb_vspClear_64f,
};

}  // namespace
