#pragma once

// Floating-point mode of single threads. A real-time thread (the stream, playback, network
// and spectrum threads) calls SetRealTimeFloatingPointMode once where it starts: with
// flush-to-zero and denormals-are-zero set, subnormal numbers (below 2.2e-308) are taken and
// produced as zero, so a long silence or a subnormal input cannot make the processing a
// hundred times slower. The mode is the thread's own (the x86-64 MXCSR register), so other
// threads keep theirs. The vector library saves and restores the mode around each call that
// depends on it, so its results do not change.

namespace platform {

// Sets flush-to-zero and denormals-are-zero on the calling thread.
void SetRealTimeFloatingPointMode();

// True when both are set on the calling thread.
bool IsRealTimeFloatingPointMode();

}  // namespace platform
