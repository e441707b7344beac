// AVX body of the block conversion (see usb_block.h): the same doubles to the bit.
#pragma once

#include <cstdint>

// The conversion of ConvertUsbFrames into `out` (re, im pairs), I scaled by kUsbSampleScale
// and Q by qScale.
void va_ConvertUsbFrames(const std::uint8_t* frames, int count, double* out, double qScale);

// The portable body, which the AVX one runs for the frames of its tail.
void pt_ConvertUsbFrames(const std::uint8_t* frames, int count, double* out, double qScale);
