// The decimal-logarithm kernels: special values, statuses and hook calls in element order,
// accuracy by class against MPFR, exact powers of two, and every length and alignment of the
// vectors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "primitives/tests/vm_hook_recorder.h"
#include "primitives/tests/vm_log10_reference.h"
#include "testsupport/guarded_buffer.h"

namespace {

using vmtest::bitsOf;
using vmtest::fromBits;
using vmtest::Log10Family;
using vmtest::Log10Kernel;

using vmtest::HookCall;
using vmtest::hookCalls;
using vmtest::kHookMarker;

// Tests that inspect hookCalls use this fixture, which records each hook call; each case clears
// the list before calling the kernel.
class VmLog10 : public vmtest::HookRecordingTest {};

// Positive normal arguments of assorted sizes: every kernel takes them on its vector path.
std::vector<double> plainArguments(size_t n) {
    // Mantissas cycle over 0.6, 0.97, 1.34, 1.71 and 2.08, and exponents are (37i mod 200) - 100;
    // for i = 3 that gives 1.71 * 2^11.
    std::vector<double> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = std::ldexp(0.6 + 0.37 * static_cast<double>(i % 5),
                          static_cast<int>(i * 37 % 200) - 100);
    return x;
}

const double kQuietNaN = std::numeric_limits<double>::quiet_NaN();
// Exponent all ones with the quiet bit clear and a nonzero payload: a signalling NaN, which must
// come out quiet.
const double kLog10SignallingNaN = fromBits(0x7FF0000000000001);

struct SpecialCase {
    double x;
    VspStatus status;
    double result;  // NaN: a quiet NaN of any pattern
};

// Zero of either sign gives -inf and LogOfZero; any negative value, down to -inf and the smallest
// negative subnormal, gives a NaN and OutOfDomain; +inf and NaNs of either sign come back with
// status Ok.
const SpecialCase kSpecialCases[] = {
    {0.0, vspStatusLogOfZero, -INFINITY},        {-0.0, vspStatusLogOfZero, -INFINITY},
    {-1.0, vspStatusOutOfDomain, kQuietNaN},     {-INFINITY, vspStatusOutOfDomain, kQuietNaN},
    {-DBL_MIN, vspStatusOutOfDomain, kQuietNaN}, {-fromBits(1), vspStatusOutOfDomain, kQuietNaN},
    {INFINITY, vspStatusOk, INFINITY},           {kQuietNaN, vspStatusOk, kQuietNaN},
    {kLog10SignallingNaN, vspStatusOk, kQuietNaN},    {-kQuietNaN, vspStatusOk, kQuietNaN},
};

::testing::AssertionResult isResult(double got, double want) {
    if (std::isnan(want)) {
        // Bit 51 is the quiet bit, so a NaN result passes only if it is quiet, whatever its sign
        // and payload.
        if (std::isnan(got) && (bitsOf(got) & 0x0008000000000000ull) != 0) {
            return ::testing::AssertionSuccess();
        }
    } else if (bitsOf(got) == bitsOf(want)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "got " << got << " (0x" << std::hex << bitsOf(got) << "), want " << want;
}

// The source starts at an offset that changes with the length, so the special element also
// lands in head groups of every size.
TEST_F(VmLog10, SpecialElementAtEveryPositionGivesItsResultStatusAndOneHookCall) {
    for (const Log10Kernel& k : vmtest::runnableLog10Kernels()) {
        for (int32_t len = 1; len <= 20; ++len) {
            const std::vector<double> plain = plainArguments(len);
            std::vector<double> calm(len), source(len + 3);
            // calm holds the results without any special element; every other element of each
            // later run must match it bit for bit.
            ASSERT_EQ(k.fn(plain.data(), calm.data(), len), vspStatusOk) << k.name;
            // Starting len % 4 elements into a buffer of len + 3 shifts the source by 0 to 3
            // doubles as the length changes.
            double* const x = source.data() + len % 4;
            for (int32_t pos = 0; pos < len; ++pos) {
                for (const SpecialCase& c : kSpecialCases) {
                    std::copy(plain.begin(), plain.end(), x);
                    x[pos] = c.x;
                    // Prefilling with 7.0 makes an element the kernel never writes show up as a
                    // mismatch.
                    std::vector<double> y(len, 7.0);
                    hookCalls.clear();
                    const VspStatus status = k.fn(x, y.data(), len);
                    const std::string where = std::string(k.name) + " len " + std::to_string(len) +
                                              " pos " + std::to_string(pos) + " x " +
                                              std::to_string(c.x);
                    ASSERT_EQ(status, c.status) << where;
                    // A non-Ok status means exactly one hook call for the special element: its
                    // index, both argument and both result pointers as the vector bases, the
                    // kernel's hook name and the special result as the hook saw it.
                    if (c.status != vspStatusOk) {
                        ASSERT_EQ(hookCalls.size(), 1u) << where;
                        const HookCall& h = hookCalls[0];
                        EXPECT_EQ(h.status, c.status) << where;
                        EXPECT_EQ(h.index, pos) << where;
                        EXPECT_TRUE(h.arg1 == x && h.arg2 == x) << where;
                        EXPECT_TRUE(h.res1 == y.data() && h.res2 == y.data()) << where;
                        EXPECT_EQ(h.name, k.hookName) << where;
                        EXPECT_TRUE(isResult(fromBits(h.seenBits), c.result)) << where;
                        // The element ends as kHookMarker, not as the kernel's own result, so the
                        // hook's write comes after the kernel's.
                        EXPECT_EQ(y[pos], kHookMarker) << where;
                    } else {
                        ASSERT_TRUE(hookCalls.empty()) << where;
                        EXPECT_TRUE(isResult(y[pos], c.result)) << where;
                    }
                    // A special element must not disturb any neighbour in its group or elsewhere.
                    for (int32_t i = 0; i < len; ++i) {
                        if (i == pos) continue;
                        ASSERT_EQ(bitsOf(y[i]), bitsOf(calm[i])) << where << " at " << i;
                    }
                }
            }
        }
    }
}

struct StatusCase {
    std::vector<double> x;
    VspStatus status;
    std::vector<int32_t> hookIndices;
};

TEST_F(VmLog10, StatusIsThatOfTheLastSpecialElement) {
    std::vector<double> mixed(33, 2.0);
    mixed[3] = -1.0;
    mixed[17] = 0.0;
    mixed[30] = INFINITY;
    mixed[31] = fromBits(5);
    // Only zeros and negatives call the hook, each once in element order, and the status is that
    // of the last of them: {-1, 0} ends with LogOfZero, {0, -1} with OutOfDomain; in mixed, +inf
    // at 30 and the subnormal at 31 leave the status set at 17.
    const StatusCase cases[] = {
        {{-1.0, 0.0}, vspStatusLogOfZero, {0, 1}}, {{0.0, -1.0}, vspStatusOutOfDomain, {0, 1}},
        {{0.0, 0.0}, vspStatusLogOfZero, {0, 1}},  {{1e-30, 0.0, 5.0}, vspStatusLogOfZero, {1}},
        {mixed, vspStatusLogOfZero, {3, 17}},
    };
    for (const Log10Kernel& k : vmtest::runnableLog10Kernels()) {
        for (const StatusCase& c : cases) {
            const auto len = static_cast<int32_t>(c.x.size());
            std::vector<double> y(len);
            hookCalls.clear();
            EXPECT_EQ(k.fn(c.x.data(), y.data(), len), c.status) << k.name << " len " << len;
            std::vector<int32_t> indices;
            for (const HookCall& h : hookCalls) indices.push_back(h.index);
            EXPECT_EQ(indices, c.hookIndices) << k.name << " len " << len;
            for (int32_t i = 0; i < len; ++i) {
                // Only positive finite elements have an exact value to compare; the special ones
                // were covered above.
                if (!(c.x[i] > 0.0 && std::isfinite(c.x[i]))) continue;
                EXPECT_LE(vmtest::log10ErrorRatio(k.bound, y[i], vmtest::exactLog10(c.x[i])), 1.0)
                    << k.name << " len " << len << " at " << i;
            }
        }
    }
}

TEST(VmLog10Accuracy, EveryKernelStaysWithinItsClassBound) {
    // A fixed seed keeps the arguments, and so any printed worst case, the same from run to run.
    const std::vector<double> x = vmtest::log10Corpus(2000, 20240611);
    std::vector<long double> exact;
    for (double v : x) exact.push_back(vmtest::exactLog10(v));
    std::vector<double> y(x.size());
    for (const Log10Kernel& k : vmtest::runnableLog10Kernels()) {
        ASSERT_EQ(k.fn(x.data(), y.data(), static_cast<int32_t>(x.size())), vspStatusOk) << k.name;
        const vmtest::Log10Errors errors = vmtest::log10Errors(k.bound, x, y, exact);
        std::cout << k.name << ": " << x.size() << " arguments, " << errors << "\n";
        EXPECT_LE(errors.ratio, 1.0) << k.name << ": " << errors;
    }
}

// x = 2^k: the reduced argument is exact, the polynomial term zero, and the result is the
// exponent times each family's log10(2), rounded as the family rounds it.
double powerOfTwoResult(Log10Family family, int k) {
    const double e = k;
    switch (family) {
        case Log10Family::kPortable:  // E*L2HI exact, E*L2LO rounded, then the sum
            // Results are compared bit for bit, so each case multiplies and adds in the family's
            // own order; a different order or split of log10(2) can round to a neighbouring
            // double.
            return e * fromBits(0x3FD34413509F8000) + e * fromBits(0xBD380433B83B532A);
        case Log10Family::kTable257:  // exact: L2 lies on a grid of 2^-39
            return e * fromBits(0x3FD34413509F8000);
        case Log10Family::kTable513:
            return e * fromBits(0x3FD34413509F7800) + e * fromBits(0x3D1FEF311F12B358);
        case Log10Family::kReciprocal: return e * fromBits(0x3FD34413509F79FF);
        case Log10Family::kHiLo:  // both products exact, one rounding
            return e * fromBits(0x3FD34413509F0000) + e * fromBits(0x3D7E7FBCC47C0000);
    }
    // Reached only for a value outside the five families.
    return NAN;
}

TEST(VmLog10Accuracy, NormalPowersOfTwoGiveTheExponentTimesLog10Of2) {
    std::vector<double> x;
    for (int k = -1022; k <= 1023; ++k) x.push_back(std::ldexp(1.0, k));
    std::vector<double> y(x.size());
    for (const Log10Kernel& k : vmtest::runnableLog10Kernels()) {
        ASSERT_EQ(k.fn(x.data(), y.data(), static_cast<int32_t>(x.size())), vspStatusOk);
        for (size_t i = 0; i < x.size(); ++i) {
            const int power = static_cast<int>(i) - 1022;
            ASSERT_EQ(bitsOf(y[i]), bitsOf(powerOfTwoResult(k.family, power)))
                << k.name << " 2^" << power;
        }
        // Index 1022 is 2^0; a sum such as 0 * head + 0 * tail must give +0, not -0.
        EXPECT_EQ(bitsOf(y[1022]), bitsOf(0.0)) << k.name << ": log10(1) must be +0";
    }
}

// The element-by-element results of a kernel: each element alone, in a vector of one.
std::vector<double> oneByOne(const Log10Kernel& k, const std::vector<double>& x) {
    std::vector<double> y(x.size());
    // Each call gets a vector of one, so the result depends only on that element.
    for (size_t i = 0; i < x.size(); ++i) k.fn(&x[i], &y[i], 1);
    return y;
}

void expectSame(const double* got, const std::vector<double>& want, size_t len,
                const std::string& where) {
    for (size_t i = 0; i < len; ++i) {
        ASSERT_EQ(bitsOf(got[i]), bitsOf(want[i])) << where << " at " << i;
    }
}

// Whatever the length and the alignment, every element comes out as it does alone; nothing
// outside the vectors is read or written, and what lies after the source does not matter.
TEST(VmLog10Layout, EveryLengthAndAlignmentGivesTheElementwiseResults) {
    const std::vector<double> all = vmtest::log10Corpus(10, 7);
    const double kAfter[] = {0.0, -1.0, kQuietNaN, -INFINITY};
    for (const Log10Kernel& k : vmtest::runnableLog10Kernels()) {
        for (size_t len = 1; len <= 40; ++len) {
            // Slices start at 100 * len, so each length draws different arguments from the corpus.
            const std::vector<double> x(all.begin() + 100 * len, all.begin() + 100 * len + len);
            const std::vector<double> want = oneByOne(k, x);
            const std::string where = std::string(k.name) + " len " + std::to_string(len);
            const auto n = static_cast<int32_t>(len);
            const size_t bytes = len * sizeof(double);
            // Each vector is placed against the guard on one side, then on the other, so an access
            // one element past either end leaves the buffer.
            for (auto edge : {testsupport::GuardedBuffer::kGuardAfter,
                              testsupport::GuardedBuffer::kGuardBefore}) {
                testsupport::GuardedBuffer src(bytes, edge), dst(bytes, edge);
                std::memcpy(src.data(), x.data(), bytes);
                ASSERT_EQ(k.fn(src.as<double>(), dst.as<double>(), n), vspStatusOk) << where;
                expectSame(dst.as<double>(), want, len, where + " guarded");
            }
            for (size_t offset = 0; offset < 4; ++offset) {
                // The destination is filled with 9.0 around the written range, and after the
                // source come zero, -1, NaN and -inf: reading any of them would change the status
                // from Ok.
                std::vector<double> src(offset + len + 4), dst(offset + len + 4, 9.0);
                std::copy(x.begin(), x.end(), src.begin() + offset);
                std::copy(std::begin(kAfter), std::end(kAfter), src.begin() + offset + len);
                const std::string at = where + " offset " + std::to_string(offset);
                ASSERT_EQ(k.fn(src.data() + offset, dst.data() + offset, n), vspStatusOk) << at;
                expectSame(dst.data() + offset, want, len, at);
                for (size_t i = 0; i < dst.size(); ++i) {
                    if (i >= offset && i < offset + len) continue;
                    ASSERT_EQ(dst[i], 9.0) << at << " outside";
                }
                // Source and destination coincide here; each result must still match its element's
                // single-element result.
                ASSERT_EQ(k.fn(src.data() + offset, src.data() + offset, n), vspStatusOk) << at;
                expectSame(src.data() + offset, want, len, at + " in place");
            }
        }
    }
}

// The kernels that walk the source by its alignment load it without assuming any, so a source
// on an odd address gives the same results.
TEST_F(VmLog10, SourcesOnAnyByteAddressGiveTheSameResults) {
    std::vector<double> x = vmtest::log10Corpus(0, 3);
    x.resize(40);
    // From length 22 on the run meets -1.0 at index 21, so the expected status is taken from the
    // aligned run rather than assumed Ok.
    x[21] = -1.0;
    for (const Log10Kernel& k : vmtest::runnableLog10Kernels()) {
        // Only the reciprocal and head-tail families are run, as the comment above restricts the
        // test to them.
        if (k.family != Log10Family::kReciprocal && k.family != Log10Family::kHiLo) continue;
        for (int32_t len = 1; len <= 40; ++len) {
            std::vector<double> want(len), y(len);
            const VspStatus status = k.fn(x.data(), want.data(), len);
            for (size_t shift = 1; shift < 8; ++shift) {
                // Sixteen spare bytes leave room for shifts of 1 to 7, none of which is a multiple
                // of a double's size.
                std::vector<unsigned char> bytes(len * sizeof(double) + 16);
                unsigned char* at = bytes.data() + shift;
                std::memcpy(at, x.data(), len * sizeof(double));
                EXPECT_EQ(k.fn(reinterpret_cast<const double*>(at), y.data(), len), status)
                    << k.name;
                EXPECT_EQ(std::memcmp(y.data(), want.data(), len * sizeof(double)), 0)
                    << k.name << " len " << len << " shift " << shift;
            }
        }
    }
}

}  // namespace
