/*
 * Answers the controller's input queries for mouse tuning, treating a missing controller or input
 * as a no: whether a frequency in Hz is accepted, and the span, zeroed before any lookup.
 */
#include "ui/display/input_queries.h"

#include "engine/control/tolvane_dsp.h"
#include "engine/receiver/dsp_input.h"

namespace display {

namespace {
CDspInput* InputOf(CTolvaneDsp* dsp) { return dsp != nullptr ? dsp->GetInput() : nullptr; }
}  // namespace

bool InputAccepts(CTolvaneDsp* dsp, int hz) {
    CDspInput* input = InputOf(dsp);
    return input != nullptr && input->IsFrequencyInRange(hz) != 0;
}

bool InputSpan(CTolvaneDsp* dsp, int& lowHz, int& highHz) {
    lowHz = highHz = 0;
    CDspInput* input = InputOf(dsp);
    if (input == nullptr) return false;
    input->GetSpan(lowHz, highHz);
    return true;
}

}  // namespace display
