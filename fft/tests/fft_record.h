// Test helpers: a record of one variant built in buffers of exactly the queried sizes, each
// ending at an inaccessible page, so that any access past a queried size faults; bit-exact
// comparison of complex arrays; bit reversal of an index.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "fft/fft.h"
#include "testsupport/guarded_buffer.h"

namespace ffttest {

// Equal to the bit, signed zeros and NaN payloads included.
inline bool sameBits(const Vsp64fc* a, const Vsp64fc* b, size_t n) {
    return std::memcmp(a, b, n * sizeof(Vsp64fc)) == 0;
}
inline bool sameBits(const std::vector<Vsp64fc>& a, const std::vector<Vsp64fc>& b) {
    return a.size() == b.size() && sameBits(a.data(), b.data(), a.size());
}

// The low `bits` bits of v in reverse order.
inline int64_t reversedBits(int64_t v, int32_t bits) {
    int64_t r = 0;
    for (int32_t b = 0; b < bits; ++b) r |= ((v >> b) & 1) << (bits - 1 - b);
    return r;
}

struct FftBodies {
    decltype(&pt_vspFftQuerySize_64fc) query;
    decltype(&pt_vspFftSetup_64fc) setup;
    decltype(&pt_vspFftForward_64fc) forward;
    decltype(&pt_vspFftForward_64fc_I) forwardInPlace;
};

inline const FftBodies& bodiesOf(int variant) {
#define TOLVANE_FFT_BODIES_OF(prefix, index)                                                 \
    {prefix##_vspFftQuerySize_64fc, prefix##_vspFftSetup_64fc, prefix##_vspFftForward_64fc, \
     prefix##_vspFftForward_64fc_I},
    static const FftBodies kBodies[kVspVariantCount] = {VSP_VARIANTS(TOLVANE_FFT_BODIES_OF)};
#undef TOLVANE_FFT_BODIES_OF
    return kBodies[variant];
}

class FftRecord {
public:
    FftRecord(int variant, int32_t order, int32_t flag) : variant_(variant) {
        const FftBodies& b = bodiesOf(variant);
        EXPECT_EQ(b.query(order, flag, 0, &specBytes_, &initBytes_, &workBytes_), vspStatusOk);
        spec_ = std::make_unique<testsupport::GuardedBuffer>(specBytes_);
        if (initBytes_ > 0) init_ = std::make_unique<testsupport::GuardedBuffer>(initBytes_);
        if (workBytes_ > 0) work_ = std::make_unique<testsupport::GuardedBuffer>(workBytes_);
        status_ = b.setup(&record_, order, flag, 0, spec_->data(), init_ ? init_->data() : nullptr);
        init_.reset();  // scratch during the set-up only
    }

    VspStatus status() const { return status_; }
    const FftSpec_64fc* spec() const { return record_; }
    int32_t workBytes() const { return workBytes_; }
    uint8_t* work() { return work_ ? work_->data() : nullptr; }

    VspStatus forward(const Vsp64fc* src, Vsp64fc* dst) {
        return bodiesOf(variant_).forward(src, dst, record_, work());
    }
    VspStatus forwardInPlace(Vsp64fc* data) {
        return bodiesOf(variant_).forwardInPlace(data, record_, work());
    }

private:
    int variant_;
    int32_t specBytes_ = 0, initBytes_ = 0, workBytes_ = 0;
    std::unique_ptr<testsupport::GuardedBuffer> spec_, init_, work_;
    FftSpec_64fc* record_ = nullptr;
    VspStatus status_ = vspStatusOk;
};

}  // namespace ffttest
