#include "primitives/copy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "primitives/cpu_features.h"
#include "primitives/tests/byte_cases.h"
#include "testsupport/fake_cpu.h"
#include "testsupport/guarded_buffer.h"
#include "testsupport/variants.h"

namespace {

using bytecases::Destination;
using bytecases::Failures;
using bytecases::GuardedBytes;
using bytecases::offset64;

using ByteCopy = std::function<void(const uint8_t*, uint8_t*, size_t)>;

// Runs `body(name, copy, variant)` for vspCopy_8u as each variant this machine runs, and for
// the SSSE3 kernel that the sb FFT kernels call directly (the sb variant reaches it otherwise
// only with multiples of 16 bytes).
template <typename Body>
void forEachByteCopier(Body&& body) {
    testsupport::forEachRunnableVariant([&](int variant) {
        body(std::string("vspCopy_8u as ") + testsupport::variantCode(variant),
             ByteCopy([](const uint8_t* s, uint8_t* d, size_t n) {
                 ASSERT_EQ(vspCopy_8u(s, d, static_cast<int32_t>(n)), vspStatusOk);
             }),
             variant);
    });
    if (testsupport::machineRunsVariant(kVspVariantSb)) {
        body("sb_ownCopyBytesSsse3", ByteCopy([](const uint8_t* s, uint8_t* d, size_t n) {
                 sb_ownCopyBytesSsse3(s, d, static_cast<int32_t>(n));
             }),
             kVspVariantSb);
    }
}

// Copies n bytes from src into a canary-fenced destination `dstOffset` bytes past a 64-byte
// boundary. Empty when the destination holds what memcpy would have written (the source
// bytes) and nothing around it changed; else what went wrong.
std::string copyFault(const ByteCopy& copy, const uint8_t* src, size_t n, Destination& to,
                      size_t dstOffset) {
    uint8_t* dst = to.place(n, dstOffset);
    copy(src, dst, n);
    std::string fault;
    if (std::memcmp(dst, src, n) != 0) fault = "bytes differ from memcpy";
    if (!to.intact()) fault += fault.empty() ? "wrote outside" : ", wrote outside";
    if (fault.empty()) return fault;
    return fault + " (n " + std::to_string(n) + ", source at " + std::to_string(offset64(src)) +
           " and destination at " + std::to_string(dstOffset) + " mod 64)";
}

// The source and destination of a table of cases.
struct Buffers {
    Buffers(size_t capacity, uint64_t seed) : source(capacity, seed), destination(capacity) {}
    GuardedBytes source;
    Destination destination;
};

// Every case twice: once with the source ending `padAfter` bytes before an inaccessible page
// and once beginning `padBefore` bytes after one; a pad of 0 catches a read past that end.
void checkCopies(Buffers& buffers, const std::string& name, const ByteCopy& copy, size_t n,
                 size_t padAfter, size_t padBefore, size_t dstOffset, Failures& failures) {
    for (const uint8_t* src :
         {buffers.source.endingAtGuard(n, padAfter), buffers.source.startingAtGuard(padBefore)}) {
        const auto fence = buffers.source.fence(src, n);
        const std::string fault = copyFault(copy, src, n, buffers.destination, dstOffset);
        if (!fault.empty()) failures.add(name + ": " + fault);
    }
}

TEST(CopyBytes, MatchesMemcpyAtEveryShortLengthAndAlignment) {
    Buffers buffers(512, 1);
    forEachByteCopier([&](const std::string& name, const ByteCopy& copy, int) {
        Failures failures;
        // The source ending at the page takes every alignment as n runs through 1..300; the
        // source after the page moves with (n + 3 x destination offset) mod 64.
        for (size_t n = 1; n <= 300; ++n) {
            for (size_t dstOffset = 0; dstOffset < 64; ++dstOffset) {
                checkCopies(buffers, name, copy, n, 0, (n + 3 * dstOffset) % 64, dstOffset,
                            failures);
            }
        }
    });
}

// Lengths on both sides of the block sizes, the 256-byte and 16-KiB loop changes, the string
// moves from 32 KiB and the cache query above 128 KiB; several MiB as well, which on a
// processor without a known leaf-2 cache run through the ordinary loops.
TEST(CopyBytes, MatchesMemcpyAcrossPathBoundaries) {
    const size_t kLengths[] = {63,     64,      65,      127,     128,    129,    255,
                               256,    257,     0x3FFF,  0x4000,  0x4001, 0x7FFF, 0x8000,
                               0x8001, 0x1FFFF, 0x20000, 0x20001, 0x20010};
    const size_t kPads[] = {0, 4, 8, 12, 17};
    const size_t kDstOffsets[] = {0, 1, 4, 8, 16, 31, 32, 63};
    Buffers buffers(3 << 20, 2);
    forEachByteCopier([&](const std::string& name, const ByteCopy& copy, int) {
        Failures failures;
        for (size_t n : kLengths) {
            for (size_t pad : kPads) {
                for (size_t dstOffset : kDstOffsets) {
                    checkCopies(buffers, name, copy, n, pad, pad, dstOffset, failures);
                }
            }
        }
        checkCopies(buffers, name, copy, (3 << 20) - 17, 0, 0, 0, failures);
        checkCopies(buffers, name, copy, (3 << 20) - 17, 5, 5, 3, failures);
    });
}

constexpr uint32_t kIntel512KiB = 0x00004301;        // descriptor 0x43: 512 KiB, half is 0x40000
constexpr uint32_t kIntelNoLargeCache = 0x0000FF01;  // 0xFF: caches described by leaf 4 only

// A synthetic processor for the large paths: what matters is its vendor and its leaf-2
// cache descriptors.
class CopyOnFakeProcessor : public ::testing::Test {
protected:
    void present(const char* vendor, uint32_t leafTwoEax) {
        cpu = testsupport::FakeCpu{};
        cpu.vendor = vendor;
        cpu.leaf2[0] = leafTwoEax;
        if (fake) {
            fake->refresh();
        } else {
            fake.emplace(cpu);
        }
    }
    testsupport::FakeCpu cpu;
    std::optional<testsupport::ScopedFakeCpu> fake;
};

// With half the cache at 0x40000 bytes: sa streams from 0x40000 bytes, sb above it and sc
// from 1 MiB; streaming runs in 256-KiB blocks and then 16-byte pieces and a tail.
TEST_F(CopyOnFakeProcessor, StreamingPathsGiveTheSameBytes) {
    const size_t kLengths[] = {0x3FFFF, 0x40000,  0x40001,  0x40010,  0x8123B,
                               0xFFFFF, 0x100000, 0x100001, 0x100010, 0x14123B};
    const size_t kPads[] = {0, 4, 9};
    const size_t kDstOffsets[] = {0, 1, 40};
    Buffers buffers(0x150000, 3);
    present("GenuineIntel", kIntel512KiB);
    forEachByteCopier([&](const std::string& name, const ByteCopy& copy, int variant) {
        // The pt, va and vb kernels never stream.
        if (variant == kVspVariantPt || variant >= kVspVariantVa) return;
        Failures failures;
        for (size_t n : kLengths) {
            for (size_t pad : kPads) {
                for (size_t dstOffset : kDstOffsets) {
                    checkCopies(buffers, name, copy, n, pad, pad, dstOffset, failures);
                }
            }
        }
    });
}

TEST_F(CopyOnFakeProcessor, WithoutAKnownLargeCacheLargeCopiesTakeTheOrdinaryLoops) {
    struct Processor {
        const char* vendor;
        uint32_t leafTwoEax;
    };
    const Processor kProcessors[] = {{"AuthenticAMD", kIntel512KiB},
                                     {"GenuineIntel", kIntelNoLargeCache}};
    Buffers buffers(0x14123B, 4);
    for (const Processor& p : kProcessors) {
        present(p.vendor, p.leafTwoEax);
        forEachByteCopier([&](const std::string& name, const ByteCopy& copy, int) {
            Failures failures;
            checkCopies(buffers, std::string(p.vendor) + " " + name, copy, 0x14123B, 0, 0, 0,
                        failures);
            checkCopies(buffers, std::string(p.vendor) + " " + name, copy, 0x14123B - 5, 4, 4, 1,
                        failures);
        });
        EXPECT_EQ(ownDescriptorCacheSize(), -1) << p.vendor;
    }
}

// The query costs a CPUID, so copies up to 128 KiB never ask, and a process asks only once.
TEST_F(CopyOnFakeProcessor, AsksForTheCacheSizeOnceAndOnlyForLargeCopies) {
    GuardedBytes bytes(0x50000, 5);
    present("GenuineIntel", kIntel512KiB);
    testsupport::ScopedVariant sa(kVspVariantSa);
    testsupport::CanaryBuffer dst(0x50000, 0);
    const uint8_t* src = bytes.startingAtGuard(0);
    ASSERT_EQ(vspCopy_8u(src, dst.data(), 0x20000), vspStatusOk);
    EXPECT_EQ(cpu.callsOfLeaf(2), 0) << "0x20000 bytes to an aligned destination";
    ASSERT_EQ(vspCopy_8u(src, dst.data(), 0x20001), vspStatusOk);
    EXPECT_EQ(cpu.callsOfLeaf(2), 1) << "0x20001 bytes";
    ASSERT_EQ(vspCopy_8u(src, dst.data(), 0x50000), vspStatusOk);
    EXPECT_EQ(cpu.callsOfLeaf(2), 1) << "a second large copy";
    EXPECT_EQ(std::memcmp(dst.data(), src, 0x50000), 0);
    EXPECT_TRUE(dst.intact());
}

// Every entry, as every variant, copies len x element size bytes.
struct Entry {
    const char* name;
    size_t elementBytes;
    VspStatus (*copy)(const void* src, void* dst, int32_t len);
};

template <typename T, VspStatus (*kCopy)(const T*, T*, int32_t)>
VspStatus typed(const void* src, void* dst, int32_t len) {
    return kCopy(static_cast<const T*>(src), static_cast<T*>(dst), len);
}

const Entry kEntries[] = {
    {"vspCopy_8u", 1, typed<uint8_t, vspCopy_8u>},
    {"vspCopy_16s", 2, typed<int16_t, vspCopy_16s>},
    {"vspCopy_32f", 4, typed<float, vspCopy_32f>},
    {"vspCopy_32fc", 8, typed<Vsp32fc, vspCopy_32fc>},
    {"vspCopy_64f", 8, typed<double, vspCopy_64f>},
    {"vspCopy_64fc", 16, typed<Vsp64fc, vspCopy_64fc>},
    {"vspCopy_64sc", 16, typed<Vsp64sc, vspCopy_64sc>},
};

TEST(CopyEntries, CopyLenElementsOfEveryType) {
    Buffers buffers(0x20000, 6);
    testsupport::forEachRunnableVariant([&](int variant) {
        Failures failures;
        for (const Entry& e : kEntries) {
            std::vector<size_t> lengths;
            for (size_t len = 1; len <= 40; ++len) lengths.push_back(len);
            // Around the 0x4000- and 0x8000-byte changes of the va and vb kernels.
            for (size_t bytesAt : {0x4000, 0x8000}) {
                for (size_t len = bytesAt / e.elementBytes - 1; len <= bytesAt / e.elementBytes + 1;
                     ++len)
                    lengths.push_back(len);
            }
            for (size_t len : lengths) {
                const size_t n = len * e.elementBytes;
                for (size_t offset : {size_t{0}, e.elementBytes, size_t{8}}) {
                    uint8_t* dst = buffers.destination.place(n, offset);
                    const uint8_t* src = buffers.source.endingAtGuard(n, offset);
                    const auto fence = buffers.source.fence(src, n);
                    const VspStatus status = e.copy(src, dst, static_cast<int32_t>(len));
                    if (status != vspStatusOk || std::memcmp(dst, src, n) != 0 ||
                        !buffers.destination.intact()) {
                        failures.add(std::string(e.name) + " as " +
                                     testsupport::variantCode(variant) + ", len " +
                                     std::to_string(len) + ": status " + std::to_string(status));
                    }
                }
            }
        }
    });
}

TEST(CopyEntries, RejectBadArgumentsWithoutWriting) {
    struct BadCall {
        bool nullSrc;
        bool nullDst;
        int32_t len;
        VspStatus status;
    };
    const BadCall kCalls[] = {
        {true, false, 4, vspStatusNullPointer},        {false, true, 4, vspStatusNullPointer},
        {true, true, 0, vspStatusNullPointer},         {false, true, 0, vspStatusNullPointer},
        {false, false, 0, vspStatusBadLength},         {false, false, -1, vspStatusBadLength},
        {false, false, INT32_MIN, vspStatusBadLength},
    };
    const uint8_t src[64] = {1, 2, 3};
    testsupport::forEachRunnableVariant([&](int variant) {
        for (const Entry& e : kEntries) {
            for (const BadCall& c : kCalls) {
                testsupport::CanaryBuffer dst(64, 0);
                EXPECT_EQ(
                    e.copy(c.nullSrc ? nullptr : src, c.nullDst ? nullptr : dst.data(), c.len),
                    c.status)
                    << e.name << " as " << testsupport::variantCode(variant) << ", len " << c.len;
                EXPECT_TRUE(dst.intact() && dst.data()[0] == 0) << e.name;
            }
        }
    });
}

template <typename Fn>
std::vector<const void*> columns(const VspDispatchRow<Fn>& row) {
    std::vector<const void*> bodies;
    for (Fn* body : row.body) bodies.push_back(reinterpret_cast<const void*>(body));
    return bodies;
}

// sm shares the sb bodies except for 16-byte elements, where it keeps the SSE2 kernel; no
// other two columns share a body.
TEST(CopyEntries, SmRunsTheSbBodiesExceptFor16ByteElements) {
    const std::vector<const void*> rows[] = {
        columns(own_vsp_Dispatch_vspCopy_8u),   columns(own_vsp_Dispatch_vspCopy_16s),
        columns(own_vsp_Dispatch_vspCopy_32f),  columns(own_vsp_Dispatch_vspCopy_64f),
        columns(own_vsp_Dispatch_vspCopy_64fc),
    };
    for (size_t r = 0; r < std::size(rows); ++r) {
        const bool sixteenBytes = r == std::size(rows) - 1;
        EXPECT_EQ(rows[r][kVspVariantSm] == rows[r][kVspVariantSb], !sixteenBytes) << "row " << r;
        for (int a = 0; a < kVspVariantCount; ++a) {
            for (int b = a + 1; b < kVspVariantCount; ++b) {
                if (a == kVspVariantSb && b == kVspVariantSm) continue;
                EXPECT_NE(rows[r][a], rows[r][b]) << "row " << r << ", columns " << a << " " << b;
            }
        }
    }
}

}  // namespace
