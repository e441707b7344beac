// The half-band stages and the per-class settings of the receive chain that the local and the
// server's controller build alike (the server's chain differs only at its ends).
#pragma once

#include "engine/control/dsp_tables.h"
#include "engine/control/local/tolvane_dsp_local.h"
#include "engine/dsp/filters/halfband_tables.h"

#include <memory>

class CNotifier;
class CSinCosTable;

namespace chainstages {

struct HalfBandStage {
    int outputBlockLength;
    int taps;
    const double* table;
};

// Zoom decimators Z0..Z7: each stage's design suits the stages that follow it.
inline const HalfBandStage kZoomStages[CLocalChainBlocks::kZoomDecimators] = {
    {16384, 7, HalfBand7A}, {8192, 7, HalfBand7B}, {4096, 7, HalfBand7C}, {2048, 11, HalfBand11},
    {1024, 15, HalfBand15}, {512, 19, HalfBand19}, {256, 27, HalfBand27}, {128, 91, HalfBand91},
};

// Channel decimators D0..D10. The output block lengths are the largest each stage is given
// (SetBandwidthIndex sets 512 x 2^(10 - t - k) on Dk).
inline const HalfBandStage kChannelStages[CLocalChainBlocks::kChannelDecimators] = {
    {8192, 7, HalfBand7A},  {8192, 7, HalfBand7A},  {8192, 7, HalfBand7A}, {8192, 7, HalfBand7A},
    {8192, 7, HalfBand7B},  {8192, 7, HalfBand7C},  {8192, 11, HalfBand11},
    {4096, 15, HalfBand15}, {2048, 19, HalfBand19}, {1024, 27, HalfBand27},
    {512, 91, HalfBand91},
};

// What a bandwidth class sets besides block lengths and the channel switch.
struct ClassSettings {
    double narrowBlankerCoeff;
    int preDemodPosition;   // 0 interpolate, 1 straight to the demodulator
    double fmGain;
    int postDemodPosition;  // 0 straight on, 1 decimate
    int interpolations;     // S1..S(interpolations) at 1, the others at 0 (local chain only)
};

// The demodulator sees 62.5 kS/s in class 0 (decimated behind it), 31.25 in class 1 and
// twice the IF rate above; the output interpolators bring every class to 31.25 kS/s. Class 1
// keeps the narrow blanker's construction coefficient.
inline constexpr ClassSettings kClassSettings[dsptables::kBandwidthClasses] = {
    {0.00125, 1, 0.5, 1, 0}, {0.0001, 1, 0.5, 0, 0}, {0.00125, 0, 1.0, 0, 0},
    {0.00125, 0, 1.0, 0, 1}, {0.0025, 0, 1.0, 0, 2}, {0.005, 0, 1.0, 0, 3},
    {0.01, 0, 1.0, 0, 4},
};


// Every block both chains share, created with its parameters (settings: VBFilterTaps;
// notifier: the recorder's): the first input shifter, the output interpolators, their
// switches and the output shifter stay null. The queues' workers are started.
std::unique_ptr<CLocalChainBlocks> CreateReceiveBlocks(CStatus& settings, CNotifier& notifier,
                                                       const CSinCosTable& table);

// Connects the shared part, under the chain's lock, from the spectrum switches and the
// tuning shifter down to `audioOut`, which the post-AGC switch's two ways feed; selects the
// initial positions (post-AGC switch by amPostAgc). The head's blocks (and the wideband
// spectrum switch's feed) are the caller's.
void ConnectReceivePath(CLocalChainBlocks& b, CDspConsumer* audioOut, int amPostAgc);

// Gives the chain the block lengths, channel-switch position, switch positions and constants
// of bandwidth class t (0..6) at rate index r (0..4); the interpolation switches only where
// they exist. The caller holds the input.
void ApplyBandwidthClass(CLocalChainBlocks& b, int r, int t);

}  // namespace chainstages
