// The peer library that the benchmarks compare with. Its header takes std::complex<float> as
// its complex type when <complex> comes first, so the two must stay in this order.
#pragma once

// clang-format off
#include <complex>
#include <liquid/liquid.h>
// clang-format on
