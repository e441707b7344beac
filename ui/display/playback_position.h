#pragma once
// The playback position of the controller's input, in bytes of the recording; 0 without a
// controller or input. Kept apart from the window code: the input's headers use names that
// the toolkit's headers define as macros.

#include <cstdint>

class CTolvaneDsp;

namespace display {
std::int64_t PlaybackPosition(CTolvaneDsp* dsp);
}
