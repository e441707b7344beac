// What one record promises beyond a single serial call: concurrent transforms that share it,
// and the relation between the va and vb results.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "fft/tests/fft_record.h"
#include "testsupport/random_vectors.h"
#include "testsupport/variants.h"

namespace {

using ffttest::FftRecord;
using ffttest::sameBits;

// Four threads transform their own data with their own work buffers through one va or vb
// record, on every road; each result equals the serial one bit for bit.
TEST(FftSharedRecord, ThreadsGiveTheSerialResult) {
    constexpr int kThreads = 4;
    constexpr int kRepeats = 2;
    for (int v : {kVspVariantVa, kVspVariantVb}) {
        if (!testsupport::machineRunsVariant(v)) continue;
        for (int32_t order : {5, 6, 12, 17, 18}) {
            FftRecord rec(v, order, 1);
            ASSERT_EQ(rec.status(), vspStatusOk);
            const size_t n = size_t{1} << order;
            std::vector<std::vector<Vsp64fc>> inputs, serial;
            for (int t = 0; t < kThreads; ++t) {
                inputs.push_back(testsupport::randomComplex(n, 300 + 10 * order + t));
                serial.push_back(inputs.back());
                ASSERT_EQ(rec.forwardInPlace(serial.back().data()), vspStatusOk);
            }
            std::vector<std::vector<Vsp64fc>> results(kThreads);
            std::vector<std::vector<uint8_t>> work(kThreads,
                                                   std::vector<uint8_t>(rec.workBytes() + 1));
            std::vector<VspStatus> status(kThreads, vspStatusOk);
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t) {
                threads.emplace_back([&, t] {
                    for (int r = 0; r < kRepeats; ++r) {
                        results[t] = inputs[t];
                        const VspStatus s = ffttest::bodiesOf(v).forwardInPlace(
                            results[t].data(), rec.spec(), work[t].data());
                        if (s != vspStatusOk) status[t] = s;
                    }
                });
            }
            for (std::thread& th : threads) th.join();
            for (int t = 0; t < kThreads; ++t) {
                EXPECT_EQ(status[t], vspStatusOk);
                EXPECT_TRUE(sameBits(results[t], serial[t]))
                    << testsupport::variantCode(v) << " order " << order << " thread " << t;
            }
        }
    }
}

// va and vb compute orders 0..2 alike and differ in the last bits from order 3 on, where vb
// fuses products into sums; the scalar models of the kernel tests pin where.
TEST(FftSharedRecord, AvxVariantsDifferOnlyWhereVbFuses) {
    if (!testsupport::machineRunsVariant(kVspVariantVb)) GTEST_SKIP();
    for (int32_t order = 0; order <= 19; ++order) {
        FftRecord va(kVspVariantVa, order, 1), vb(kVspVariantVb, order, 1);
        std::vector<Vsp64fc> a = testsupport::randomComplex(size_t{1} << order, 500 + order);
        std::vector<Vsp64fc> b = a;
        ASSERT_EQ(va.forwardInPlace(a.data()), vspStatusOk);
        ASSERT_EQ(vb.forwardInPlace(b.data()), vspStatusOk);
        EXPECT_EQ(sameBits(a, b), order <= 2) << "order " << order;
    }
}

}  // namespace
