// The decimal-logarithm accuracy sweep at full size: 400000 log-uniform arguments, as many
// in [1/2, 2] and as many subnormals, and the table-cell boundaries at many exponents,
// through every kernel.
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
    std::vector<double> y(x.size());
    for (const vmtest::Log10Kernel& k : vmtest::runnableLog10Kernels()) {
        ASSERT_EQ(k.fn(x.data(), y.data(), static_cast<int32_t>(x.size())), vspStatusOk) << k.name;
        const vmtest::Log10Errors errors = vmtest::log10Errors(k.bound, x, y, exact);
        std::cout << k.name << ": " << x.size() << " arguments, " << errors << "\n";
        EXPECT_LE(errors.ratio, 1.0) << k.name << ": " << errors;
    }
}

}  // namespace
