#include "engine/receiver/usb_block.h"

namespace {

// The 24-bit value at p, in the top 24 bits of a 32-bit integer.
inline std::int32_t Top24(const std::uint8_t* p) {
    const std::uint32_t u = (std::uint32_t{p[0]} << 8) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 24);
    return static_cast<std::int32_t>(u);
}

}  // namespace

void ConvertUsbBlock(const std::uint8_t* block, std::complex<double>* out, bool negateQ) {
    const double qScale = negateQ ? -kUsbSampleScale : kUsbSampleScale;
    for (int i = 0; i < kUsbBlockFrames; ++i) {
        const std::uint8_t* frame = block + 6 * i;
        out[i] = {Top24(frame) * kUsbSampleScale, Top24(frame + 3) * qScale};
    }
}

bool UsbBlockOverloaded(const std::uint8_t* block, bool alternativeTest) {
    const bool mark = (block[0] & 1) != 0;
    if (!alternativeTest) return mark;
    return mark != ((block[2] & 0x80) != 0);
}
