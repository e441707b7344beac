#pragma once
// The tables behind the main window's span and scale labels.

#include <array>

namespace ui::mainwnd {

// dB per division by RefScaleIdx.
inline constexpr std::array<int, 5> kScaleSteps = {1, 2, 5, 10, 15};

// The main spectrum's bin width in millihertz by rate index (125, 250, 500, 1000, 2000 kS/s)
// and MainFFTIdx (262144 .. 1024 points); 0 outside the table.
int BinWidthMilliHz(int rateIdx, int fftIdx);

}  // namespace ui::mainwnd
