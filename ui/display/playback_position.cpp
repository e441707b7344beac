/*
 * Follows the controller to its input and returns that input's playback position, or 0 when either
 * pointer is null.
 */
#include "ui/display/playback_position.h"

#include "engine/control/tolvane_dsp.h"
#include "engine/receiver/dsp_input.h"

namespace display {

std::int64_t PlaybackPosition(CTolvaneDsp* dsp) {
    CDspInput* input = dsp != nullptr ? dsp->GetInput() : nullptr;
    return input != nullptr ? input->GetPlaybackPosition() : 0;
}

}  // namespace display
