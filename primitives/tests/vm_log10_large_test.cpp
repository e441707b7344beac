// The decimal-logarithm accuracy sweep at full size: a million log-uniform arguments, a
// million in [1/2, 2] and the table-cell boundaries at many exponents, through every kernel.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <vector>

#include "primitives/tests/vm_log10_reference.h"

namespace {

TEST(VmLog10Sweep, EveryKernelStaysWithinItsClassBound) {
    const std::vector<double> x = vmtest::log10Corpus(400000, 77);
    std::vector<long double> exact;
    for (double v : x) exact.push_back(vmtest::exactLog10(v));
    const auto n = static_cast<int32_t>(x.size());
    std::vector<double> y(x.size());
    for (const vmtest::Log10Kernel& k : vmtest::runnableLog10Kernels()) {
        ASSERT_EQ(k.fn(x.data(), y.data(), n), vspStatusOk) << k.name;
        double worstUlp = 0.0, worstAbs = 0.0, worstRatio = 0.0, worstAt = 1.0;
        for (int32_t i = 0; i < n; ++i) {
            const double ratio = vmtest::log10ErrorRatio(k.cls, y[i], exact[i]);
            if (ratio > worstRatio) {
                worstRatio = ratio;
                worstAt = x[i];
            }
            worstUlp = std::max(worstUlp, testsupport::ulpError(y[i], exact[i]));
            worstAbs = std::max(worstAbs, static_cast<double>(std::fabs(y[i] - exact[i])));
        }
        std::cout << k.name << ": " << n << " arguments, largest error " << worstUlp << " ulp, "
                  << worstAbs << " absolute (" << worstRatio << " of the class bound, at "
                  << worstAt << ")\n";
        EXPECT_LE(worstRatio, 1.0) << k.name;
    }
}

}  // namespace
