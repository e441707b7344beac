// The accuracy sweeps at full size, through every kernel: every double nearest a multiple of
// pi/2 up to 2^18 with its neighbours and a million arbitrary finite bit patterns; and the
// doubles nearest the multiples of pi/2 up to 2^24, where the polynomial kernels' reduction
// by pi leaves its smallest remainders.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <numbers>
#include <vector>

#include "primitives/tests/vm_reference.h"
#include "primitives/vmath/vm_kernels.h"
#include "testsupport/random_vectors.h"
#include "testsupport/ulp.h"
#include "testsupport/variants.h"

namespace {

// Runs every kernel of a variant this machine runs over x and holds it to its class bound.
void sweep(const std::vector<double>& x) {
    std::vector<long double> exactSin, exactCos;
    for (double v : x) {
        exactSin.push_back(vmtest::exactSinCos(v, false));
        exactCos.push_back(vmtest::exactSinCos(v, true));
    }
    const int32_t n = static_cast<int32_t>(x.size());
    std::vector<double> y(x.size());
    for (const vmtest::SinCosKernel& k : vmtest::kSinCosKernels) {
        if (!testsupport::machineRunsVariant(k.variant)) continue;
        ASSERT_EQ(k.fn(x.data(), y.data(), n), vspStatusOk);
        double worst = 0.0, worstUlp = 0.0, worstAbs = 0.0, worstAt = 0.0;
        for (int32_t i = 0; i < n; ++i) {
            const long double exact = k.cosine ? exactCos[i] : exactSin[i];
            const double err = vmtest::classError(k.cls, y[i], exact);
            if (err > worst) {
                worst = err;
                worstAt = x[i];
            }
            worstUlp = std::max(worstUlp, testsupport::ulpError(y[i], exact));
            worstAbs = std::max(worstAbs, static_cast<double>(std::fabs(y[i] - exact)));
        }
        std::cout << k.name << ": " << n << " arguments, largest error " << worstUlp << " ulp, "
                  << worstAbs << " absolute, the class's measure largest at " << worstAt << "\n";
        EXPECT_LE(worst, vmtest::classBound(k.cls)) << k.name;
    }
}

TEST(VmSinCosSweep, EveryKernelStaysWithinItsClassBound) {
    std::vector<double> x = vmtest::finiteCorpus(1, 1, 100000);
    for (double v : testsupport::randomBitPatterns(1000000, 99)) {
        if (std::isfinite(v)) x.push_back(v);
    }
    sweep(x);
}

TEST(VmSinCosSweep, NearMultiplesOfHalfPiUpTo2To24) {
    std::vector<double> x;
    const int64_t last = static_cast<int64_t>(0x1p24 / (std::numbers::pi / 2));
    for (int64_t k = 1; k <= last; k += 4) {
        const double v = vmtest::nearestToHalfPiMultiple(k);
        x.push_back(v);
        x.push_back(-std::nextafter(v, 0.0));
    }
    sweep(x);
}

}  // namespace
