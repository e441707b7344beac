// Vectors of 2 GiB and more, whose byte counts do not fit in 32 bits. Needs about 2.5 GiB of
// memory and some seconds per variant.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>
#include <string>

#include "primitives/copy.h"
#include "primitives/move.h"
#include "testsupport/variants.h"

namespace {

constexpr size_t kMarkerStride = size_t{64} << 20;

// Anonymous pages: the source is read mostly from the shared zero page, with markers every
// 64 MiB and in its last 64 bytes that differ for every variant, so bytes a copy left alone
// never pass for bytes it copied, even in a destination reused from the previous variant.
class Mapping {
public:
    explicit Mapping(size_t bytes) : bytes_(bytes) {
        void* m = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        data_ = m == MAP_FAILED ? nullptr : static_cast<uint8_t*>(m);
    }
    ~Mapping() {
        if (data_ != nullptr) munmap(data_, bytes_);
    }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    uint8_t* data() { return data_; }

private:
    size_t bytes_;
    uint8_t* data_;
};

void mark(uint8_t* src, size_t n, uint8_t value) {
    for (size_t at = 0; at < n; at += kMarkerStride) std::memset(src + at, value, 64);
    std::memset(src + n - 64, value, 64);
}

struct LongCall {
    const char* name;
    size_t bytes;
    VspStatus (*call)(const uint8_t* src, uint8_t* dst);
};

const LongCall kCalls[] = {
    {"vspCopy_64fc of 0x08000001", size_t{0x08000001} * 16,
     [](const uint8_t* s, uint8_t* d) {
         return vspCopy_64fc(reinterpret_cast<const Vsp64fc*>(s), reinterpret_cast<Vsp64fc*>(d),
                             0x08000001);
     }},
    {"vspCopy_16s of 0x40000000", size_t{0x40000000} * 2,
     [](const uint8_t* s, uint8_t* d) {
         return vspCopy_16s(reinterpret_cast<const int16_t*>(s), reinterpret_cast<int16_t*>(d),
                            0x40000000);
     }},
    {"vspMove_64fc of 0x08000001", size_t{0x08000001} * 16,
     [](const uint8_t* s, uint8_t* d) {
         return vspMove_64fc(reinterpret_cast<const Vsp64fc*>(s), reinterpret_cast<Vsp64fc*>(d),
                             0x08000001);
     }},
};

TEST(CopyLongVectors, EveryVariantCopiesAllOfAVectorOfTwoGiBOrMore) {
    constexpr size_t kCapacity = size_t{0x08000001} * 16;
    constexpr size_t kCanaryBytes = 64;
    Mapping src(kCapacity), dst(kCapacity + kCanaryBytes);
    ASSERT_TRUE(src.data() != nullptr && dst.data() != nullptr);
    uint8_t marker = 1;
    testsupport::forEachRunnableVariant([&](int variant) {
        for (const LongCall& c : kCalls) {
            mark(src.data(), c.bytes, ++marker);
            std::memset(dst.data() + c.bytes, 0xA5, kCanaryBytes);
            const std::string what =
                std::string(c.name) + " as " + testsupport::variantCode(variant);
            ASSERT_EQ(c.call(src.data(), dst.data()), vspStatusOk) << what;
            EXPECT_EQ(std::memcmp(dst.data(), src.data(), c.bytes), 0) << what;
            for (size_t i = 0; i < kCanaryBytes; ++i) {
                ASSERT_EQ(dst.data()[c.bytes + i], 0xA5) << what << ": wrote past the end";
            }
        }
    });
}

}  // namespace
