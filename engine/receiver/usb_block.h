// The receiver's sample block as complex doubles: the conversion that live blocks and played
// recordings share. A block is 1024 frames of 24-bit little-endian I then Q (6144 bytes).
#pragma once

#include <complex>
#include <cstdint>

// Full scale of the converter: a 24-bit value placed in the top of 32 bits (value x 256)
// is multiplied by 1 / 1 074 000 000, so -8388608 gives about -1.9995.
constexpr double kUsbSampleScale = 9.310986964618249e-10;
constexpr int kUsbBlockFrames = 1024;

// Writes the block's 1024 samples (real I, imaginary Q) to `out`; Q is negated when a
// down-converter with a negative LO offset mirrors the band.
void ConvertUsbBlock(const std::uint8_t* block, std::complex<double>* out, bool negateQ);
// The same for `count` frames starting at `frames` (6 bytes each).
void ConvertUsbFrames(const std::uint8_t* frames, int count, std::complex<double>* out, bool negateQ);

// The converter's overload mark, carried by the first I of a block: its lowest bit, or with
// the alternative test (older recordings) that bit differing from the value's sign.
bool UsbBlockOverloaded(const std::uint8_t* block, bool alternativeTest);
