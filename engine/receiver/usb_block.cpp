#include "engine/receiver/usb_block.h"

#include <cstring>

#include "engine/receiver/usb_block_va.h"
#include "primitives/dispatch.h"

namespace {

// Little-endian 32-bit load (x86-64 is little-endian; the copy compiles to one load).
inline std::uint32_t Load32(const std::uint8_t* p) {
    std::uint32_t u;
    std::memcpy(&u, p, sizeof u);
    return u;
}

}  // namespace

void pt_ConvertUsbFrames(const std::uint8_t* frames, int count, double* out, double qScale) {
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* frame = frames + 6 * i;
        // Two loads that stay inside the 6-byte frame: bytes 0-3 shifted up leave I in the
        // top 24 bits; bytes 2-5 with the low byte cleared leave Q there. Either way the
        // 24-bit value x 256, sign included.
        const auto i32 = static_cast<std::int32_t>(Load32(frame) << 8);
        const auto q32 = static_cast<std::int32_t>(Load32(frame + 2) & 0xFFFFFF00u);
        out[2 * i] = i32 * kUsbSampleScale;
        out[2 * i + 1] = q32 * qScale;
    }
}

void ConvertUsbFrames(const std::uint8_t* frames, int count, std::complex<double>* out, bool negateQ) {
    const double qScale = negateQ ? -kUsbSampleScale : kUsbSampleScale;
    double* o = reinterpret_cast<double*>(out);
    // The AVX body gives the same doubles.
    if (ownCpuVariant() >= kVspVariantVa) {
        va_ConvertUsbFrames(frames, count, o, qScale);
    } else {
        pt_ConvertUsbFrames(frames, count, o, qScale);
    }
}

void ConvertUsbBlock(const std::uint8_t* block, std::complex<double>* out, bool negateQ) {
    ConvertUsbFrames(block, kUsbBlockFrames, out, negateQ);
}

bool UsbBlockOverloaded(const std::uint8_t* block, bool alternativeTest) {
    const bool mark = (block[0] & 1) != 0;
    if (!alternativeTest) return mark;
    return mark != ((block[2] & 0x80) != 0);
}
