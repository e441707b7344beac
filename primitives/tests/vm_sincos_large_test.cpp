// The accuracy sweep at full size: every double nearest a multiple of pi/2 up to 2^18 with its
// neighbours, and a million arbitrary finite bit patterns, through every kernel.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <vector>

#include "primitives/tests/vm_reference.h"
#include "primitives/vmath/vm_kernels.h"
#include "testsupport/random_vectors.h"
#include "testsupport/ulp.h"

namespace {

TEST(VmSinCosSweep, EveryKernelStaysWithinItsClassBound) {
    std::vector<double> x = vmtest::finiteCorpus(1, 1, 100000);
    for (double v : testsupport::randomBitPatterns(1000000, 99)) {
        if (std::isfinite(v)) x.push_back(v);
    }
    std::vector<long double> exactSin, exactCos;
    for (double v : x) {
        exactSin.push_back(vmtest::exactSinCos(v, false));
        exactCos.push_back(vmtest::exactSinCos(v, true));
    }
    const int32_t n = static_cast<int32_t>(x.size());
    std::vector<double> y(x.size());
    for (const vmtest::SinCosKernel& k : vmtest::kSinCosKernels) {
        ASSERT_EQ(k.fn(x.data(), y.data(), n), vspStatusOk);
        double worstUlp = 0.0, worstAbs = 0.0, worstAt = 0.0;
        for (int32_t i = 0; i < n; ++i) {
            const long double exact = k.cosine ? exactCos[i] : exactSin[i];
            const double ulps = testsupport::ulpError(y[i], exact);
            const double abs = static_cast<double>(std::fabs(y[i] - exact));
            if ((k.shortClass ? abs > worstAbs : ulps > worstUlp)) worstAt = x[i];
            worstUlp = std::max(worstUlp, ulps);
            worstAbs = std::max(worstAbs, abs);
        }
        std::cout << k.name << ": " << n << " arguments, largest error " << worstUlp << " ulp, "
                  << worstAbs << " absolute, at " << worstAt << "\n";
        if (k.shortClass) {
            EXPECT_LE(worstAbs, vmtest::kShortClassBound) << k.name;
        } else {
            EXPECT_LE(worstUlp, 1.0) << k.name;
        }
    }
}

}  // namespace
