#pragma once
// The input's answers that tuning by mouse needs, read in a unit without the toolkit's headers
// (the receiver's headers use a name the toolkit defines as a macro).

class CTolvaneDsp;

namespace display {

// True when the controller's input accepts hz; false without a controller or input.
bool InputAccepts(CTolvaneDsp* dsp, int hz);
// The input's span [lowHz, highHz]; false (and 0, 0) without a controller or input.
bool InputSpan(CTolvaneDsp* dsp, int& lowHz, int& highHz);

}  // namespace display
