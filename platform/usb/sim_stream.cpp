#include "platform/usb/sim_stream.h"

#include <emmintrin.h>

#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>

namespace platform {
namespace {

constexpr std::int32_t kFullScale = 8388608;  // 2^23
constexpr std::int32_t kMax24 = kFullScale - 1;
constexpr std::int32_t kMin24 = -kFullScale;

void Put24(std::uint8_t* p, std::int32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
}

// Rounds the values of x (full scale 1.0, an even count) to 24-bit values in q, clipping;
// true when any clipped. Two at a time in SSE2, which every x86-64 processor has: the
// compiler leaves this loop scalar, with a branch per value, as it must keep the order of
// floating-point compares. The values are those of the scalar form: scale, clamp, then
// shifted positive so that truncation is floor, which rounds half up.
bool Quantise(std::span<const double> x, std::int32_t* q) {
    assert(x.size() % 2 == 0);
    const __m128d scale = _mm_set1_pd(kFullScale);
    const __m128d top = _mm_set1_pd(kMax24);
    const __m128d bottom = _mm_set1_pd(kMin24);
    const __m128d over = _mm_set1_pd(kMax24 + 0.5);
    const __m128d under = _mm_set1_pd(kMin24 - 0.5);
    const __m128d shift = _mm_set1_pd(kFullScale + 0.5);
    const __m128i unshift = _mm_set1_epi32(kFullScale);
    __m128d clipped = _mm_setzero_pd();
    for (std::size_t i = 0; i < x.size(); i += 2) {
        const __m128d v = _mm_mul_pd(_mm_loadu_pd(&x[i]), scale);
        clipped = _mm_or_pd(clipped, _mm_or_pd(_mm_cmpge_pd(v, over), _mm_cmplt_pd(v, under)));
        const __m128d held = _mm_min_pd(_mm_max_pd(v, bottom), top);
        const __m128i r = _mm_sub_epi32(_mm_cvttpd_epi32(_mm_add_pd(held, shift)), unshift);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(&q[i]), r);
    }
    return _mm_movemask_pd(clipped) != 0;
}

// Packs 24-bit values three bytes each, four values into twelve bytes with two stores
// (count a multiple of four).
void Pack24(const std::int32_t* q, std::size_t count, std::uint8_t* p) {
    static_assert(std::endian::native == std::endian::little);
    assert(count % 4 == 0);
    for (std::size_t i = 0; i < count; i += 4, p += 12) {
        const auto a = static_cast<std::uint64_t>(q[i] & 0xFFFFFF);
        const auto b = static_cast<std::uint64_t>(q[i + 1] & 0xFFFFFF);
        const auto c = static_cast<std::uint64_t>(q[i + 2] & 0xFFFFFF);
        const auto d = static_cast<std::uint32_t>(q[i + 3] & 0xFFFFFF);
        const std::uint64_t low = a | (b << 24) | (c << 48);
        const std::uint32_t high = static_cast<std::uint32_t>(c >> 16) | (d << 8);
        std::memcpy(p, &low, 8);
        std::memcpy(p + 8, &high, 4);
    }
}

}  // namespace

double SimFrontEnd::Gain() const {
    return std::pow(10.0, 0.05 * (-attenuatorLossDb + (preamplifier ? kSimPreamplifierDb : 0.0)));
}

SimSampleSource::SimSampleSource() = default;

void SimSampleSource::UseCounter() { scene_.reset(); }

void SimSampleSource::UseScene(const SimScene& scene, SimSceneRendering rendering) {
    scene_ = std::make_unique<SimSceneGenerator>(scene, rendering);
}

void SimSampleSource::Restart() {
    index_ = 0;
    overloadPending_ = false;
    if (scene_) scene_->Restart();
}

void SimSampleSource::SkipBlock(const SimFrontEnd& frontEnd) {
    if (scene_) scene_->Skip(kSimBlockSamples, frontEnd.rateHz, frontEnd.loHz);
    index_ += kSimBlockSamples;
}

void SimSampleSource::WriteBlock(std::span<std::uint8_t, kSimBlockBytes> out,
                                 const SimFrontEnd& frontEnd) {
    std::uint8_t* p = out.data();
    if (!scene_) {
        for (std::size_t i = 0; i < kSimBlockSamples; ++i, p += 6) {
            const auto v = static_cast<std::int32_t>((index_ + i) & (kFullScale - 1));
            Put24(p, v);
            Put24(p + 3, -v);
        }
        // The first index of a block is a multiple of 1024: its bit 0 is already clear.
        index_ += kSimBlockSamples;
        return;
    }
    scene_->Generate(work_, frontEnd.rateHz, frontEnd.loHz, frontEnd.Gain());
    // A complex<double> array is an array of its real and imaginary parts.
    std::array<std::int32_t, 2 * kSimBlockSamples> q;
    const bool clipped = Quantise({reinterpret_cast<const double*>(work_.data()), q.size()}, q.data());
    Pack24(q.data(), q.size(), p);
    out[0] = static_cast<std::uint8_t>((out[0] & 0xFE) | (overloadPending_ ? 1 : 0));
    overloadPending_ = clipped;
    index_ += kSimBlockSamples;
}

}  // namespace platform
