#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fft/fft.h"
#include "fft/tests/fft_record.h"
#include "primitives/aligned_memory.h"
#include "testsupport/guarded_buffer.h"
#include "testsupport/random_vectors.h"
#include "testsupport/reference_fft.h"
#include "testsupport/variants.h"

namespace {

using ffttest::bodiesOf;
using ffttest::FftRecord;
using ffttest::sameBits;
using testsupport::machineRunsVariant;

struct Signal {
    std::vector<Vsp64fc> x;
    std::vector<fftref::CxL> spectrum;
};

// Random input in [-1, 1) and its reference spectrum, once per order.
const Signal& signalOf(int32_t order) {
    static std::map<int32_t, Signal> cache;
    auto it = cache.find(order);
    if (it == cache.end()) {
        Signal s;
        s.x = testsupport::randomComplex(size_t{1} << order, 1000 + order);
        s.spectrum = fftref::referenceFft(s.x.data(), order);
        it = cache.emplace(order, std::move(s)).first;
    }
    return it->second;
}

// Runs a test once per variant, in its own process under ctest; variants this machine
// cannot run are skipped.
class FftVariant : public testing::TestWithParam<int> {
protected:
    void SetUp() override {
        if (!machineRunsVariant(GetParam())) GTEST_SKIP() << "this machine cannot run the variant";
    }
    int variant() const { return GetParam(); }
};

TEST(ReferenceFft, AgreesWithTheDirectSum) {
    for (int32_t order = 0; order <= 8; ++order) {
        const Signal& s = signalOf(order);
        const std::vector<fftref::CxL> direct = fftref::directDft(s.x.data(), order);
        const fftref::FftError e = fftref::compareWith(s.spectrum.data(), direct, 1.0L);
        EXPECT_LT(e.relativeRms, 1e-17) << order;
    }
}

// Every variant at orders 0..20 against the reference, unscaled and divided by N; the
// scaled result is exactly 2^-K times the unscaled one (every scaling is by a power of two).
// One test for all variants, so that the references are computed once.
TEST(FftForward, MatchesTheReferenceOnEveryVariant) {
    for (int32_t order = 0; order <= 20; ++order) {
        const Signal& s = signalOf(order);
        const long double n = std::ldexp(1.0L, order);
        for (int v = 0; v < kVspVariantCount; ++v) {
            if (!machineRunsVariant(v)) continue;
            const char* code = testsupport::variantCode(v);
            std::vector<Vsp64fc> unscaled = s.x, scaled = s.x;
            FftRecord plain(v, order, 8), divided(v, order, 1);
            ASSERT_EQ(plain.status(), vspStatusOk);
            ASSERT_EQ(divided.status(), vspStatusOk);
            ASSERT_EQ(plain.forwardInPlace(unscaled.data()), vspStatusOk);
            ASSERT_EQ(divided.forwardInPlace(scaled.data()), vspStatusOk);
            for (const auto& [got, scale] :
                 {std::pair{&unscaled, 1.0L}, std::pair{&scaled, 1 / n}}) {
                const fftref::FftError e = fftref::compareWith(got->data(), s.spectrum, scale);
                EXPECT_LE(e.relativeRms, 1e-15) << code << " order " << order;
                EXPECT_LE(e.worstBin, 5e-15) << code << " order " << order;
            }
            for (Vsp64fc& z : unscaled) z = {std::ldexp(z.re, -order), std::ldexp(z.im, -order)};
            EXPECT_TRUE(sameBits(scaled, unscaled)) << code << " order " << order;
        }
    }
}

// An impulse at 0 gives exactly normFactor (1 unscaled) in every bin, on every road.
TEST_P(FftVariant, ImpulseGivesAFlatSpectrumOfTheNormFactor) {
    for (int32_t order = 0; order <= 18; ++order) {
        for (int32_t flag : {1, 4, 8}) {
            FftRecord rec(variant(), order, flag);
            std::vector<Vsp64fc> x(size_t{1} << order, Vsp64fc{0.0, 0.0});
            x[0] = {1.0, 0.0};
            ASSERT_EQ(rec.forwardInPlace(x.data()), vspStatusOk);
            const double level = flag == 8 ? 1.0 : rec.spec()->normFactor;
            size_t wrong = 0;
            for (const Vsp64fc& z : x) wrong += (z.re != level || z.im != 0.0);
            EXPECT_EQ(wrong, 0u) << "order " << order << " flag " << flag;
        }
    }
}

// Out of place gives the in-place result bit for bit and leaves the source alone.
TEST_P(FftVariant, OutOfPlaceEqualsInPlace) {
    for (int32_t order : {0, 1, 5, 6, 7, 10, 11, 12, 13, 14, 15, 16, 17, 18}) {
        const Signal& s = signalOf(order);
        FftRecord rec(variant(), order, 1);
        std::vector<Vsp64fc> src = s.x, dst(s.x.size(), Vsp64fc{7.0, 7.0}), inPlace = s.x;
        ASSERT_EQ(rec.forward(src.data(), dst.data()), vspStatusOk);
        ASSERT_EQ(rec.forwardInPlace(inPlace.data()), vspStatusOk);
        EXPECT_TRUE(sameBits(dst, inPlace)) << "order " << order;
        EXPECT_TRUE(sameBits(src, s.x)) << "source changed, order " << order;
    }
}

// The caller's work buffer is used from its first 64-byte boundary, whatever its offset;
// without one the driver allocates its own. Both give the same result, and nothing outside
// the queried work size is touched.
TEST(FftForward, UsesWorkBuffersAtAnyOffset) {
    struct Case {
        int variant;
        int32_t order;
    };
    for (const Case c : {Case{kVspVariantPt, 12}, Case{kVspVariantPt, 14}, Case{kVspVariantSa, 8},
                         Case{kVspVariantSa, 16}, Case{kVspVariantSb, 14}, Case{kVspVariantSc, 18},
                         Case{kVspVariantSm, 14}, Case{kVspVariantVb, 18}}) {
        if (!machineRunsVariant(c.variant)) continue;
        FftRecord rec(c.variant, c.order, 1);
        ASSERT_GT(rec.workBytes(), 0);
        const Signal& s = signalOf(c.order);
        std::vector<Vsp64fc> expect = s.x;
        ASSERT_EQ(bodiesOf(c.variant).forwardInPlace(expect.data(), rec.spec(), nullptr),
                  vspStatusOk);
        for (size_t offset : {0, 1, 8, 33, 63}) {
            testsupport::CanaryBuffer work(rec.workBytes(), offset);
            std::vector<Vsp64fc> x = s.x;
            ASSERT_EQ(bodiesOf(c.variant).forwardInPlace(x.data(), rec.spec(), work.data()),
                      vspStatusOk);
            EXPECT_TRUE(sameBits(x, expect)) << c.variant << " offset " << offset;
            EXPECT_TRUE(work.intact()) << c.variant << " offset " << offset;
        }
    }
}

TEST_P(FftVariant, ChecksRecordBeforeData) {
    const int v = variant();
    const auto& b = bodiesOf(v);
    FftRecord rec(v, 8, 1);
    alignas(64) FftSpec_64fc rejected{};  // idCtx 0, as no completed set-up leaves it
    std::vector<Vsp64fc> x(256, Vsp64fc{1.0, 2.0});
    const std::vector<Vsp64fc> before = x;
    EXPECT_EQ(b.forwardInPlace(nullptr, nullptr, nullptr), vspStatusNullPointer);
    EXPECT_EQ(b.forwardInPlace(nullptr, &rejected, nullptr), vspStatusSpecMismatch);
    EXPECT_EQ(b.forwardInPlace(nullptr, rec.spec(), nullptr), vspStatusNullPointer);
    EXPECT_EQ(b.forward(nullptr, x.data(), rec.spec(), nullptr), vspStatusNullPointer);
    EXPECT_EQ(b.forward(x.data(), nullptr, rec.spec(), nullptr), vspStatusNullPointer);
    // A record is run only by the variant that built it.
    const int other = v == kVspVariantPt ? kVspVariantSa : kVspVariantPt;
    FftRecord foreign(other, 8, 1);
    EXPECT_EQ(b.forwardInPlace(x.data(), foreign.spec(), nullptr), vspStatusSpecMismatch);
    // A record whose order alone was overwritten is refused before any table is read.
    for (const int32_t order : {-1, 31, INT32_MIN, INT32_MAX, 28}) {
        FftRecord overwritten(v, 8, 1);
        const_cast<FftSpec_64fc*>(overwritten.spec())->order = order;
        EXPECT_EQ(b.forwardInPlace(x.data(), overwritten.spec(), nullptr), vspStatusSpecMismatch)
            << order;
    }
    EXPECT_TRUE(sameBits(x, before));
}

INSTANTIATE_TEST_SUITE_P(EveryVariant, FftVariant, testing::Range(0, kVspVariantCount),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(testsupport::variantCode(info.param));
                         });

int gAllocations = 0;
void* failingAllocate(size_t) {
    ++gAllocations;
    return nullptr;
}

TEST(FftForward, ReportsNoMemoryOnlyWhenItMustAllocate) {
    const VspMemHooks saved = own_vsp_MemHooks;
    struct Case {
        int variant;
        int32_t order;
        VspStatus expected;
    };
    for (const Case c :
         {Case{kVspVariantPt, 8, vspStatusOk}, Case{kVspVariantSm, 12, vspStatusOk},
          Case{kVspVariantPt, 12, vspStatusNoMemory}, Case{kVspVariantSa, 6, vspStatusNoMemory},
          Case{kVspVariantVb, 18, vspStatusNoMemory}}) {
        if (!machineRunsVariant(c.variant)) continue;
        FftRecord rec(c.variant, c.order, 1);
        std::vector<Vsp64fc> x = signalOf(c.order).x;
        gAllocations = 0;
        own_vsp_MemHooks.allocate = failingAllocate;
        const VspStatus status = bodiesOf(c.variant).forwardInPlace(x.data(), rec.spec(), nullptr);
        own_vsp_MemHooks = saved;
        EXPECT_EQ(status, c.expected) << c.variant << " order " << c.order;
        EXPECT_EQ(gAllocations, c.expected == vspStatusOk ? 0 : 1);
        if (status == vspStatusNoMemory) {
            EXPECT_TRUE(sameBits(x, signalOf(c.order).x));
        }
    }
}

// The dispatch entries run the selected variant's bodies, and refuse a record that another
// variant built.
TEST(FftForward, EntriesRunTheSelectedVariant) {
    testsupport::forEachRunnableVariant([](int v) {
        const int32_t order = 9;
        int32_t specBytes = 0, initBytes = 0, workBytes = 0;
        ASSERT_EQ(vspFftQuerySize_64fc(order, 1, 0, &specBytes, &initBytes, &workBytes),
                  vspStatusOk);
        std::vector<uint8_t> spec(specBytes), work(workBytes + 1);
        FftSpec_64fc* r = nullptr;
        ASSERT_EQ(vspFftSetup_64fc(&r, order, 1, 0, spec.data(), nullptr), vspStatusOk);
        EXPECT_EQ(r->variant, v);
        std::vector<Vsp64fc> x = signalOf(order).x;
        ASSERT_EQ(vspFftForward_64fc_I(x.data(), r, work.data()), vspStatusOk);
        EXPECT_LE(fftref::compareWith(x.data(), signalOf(order).spectrum, 1.0L / 512).relativeRms,
                  1e-15);
        r->variant = (v + 1) % kVspVariantCount;
        EXPECT_EQ(vspFftForward_64fc_I(x.data(), r, work.data()), vspStatusSpecMismatch);
    });
}

}  // namespace
