// Measurements of DSP block outputs as a radio engineer makes them: tone frequency and level,
// level at a given frequency, SINAD and the strongest spur.
//
// Every measurement windows the record with a 4-term Blackman-Harris window (side lobes
// below -92 dB, main lobe +-4 bins), finds the peak on a zero-padded spectrum and refines
// its frequency by maximising the windowed transform between the neighbouring bins, so a
// tone's frequency comes out to about 1e-8 of a bin and its level to about 1e-4 dB.
//
// Complex records are analytic: frequencies are signed, in [-rate/2, rate/2), and a level
// is the amplitude of the complex exponential. Real records report frequencies in
// [0, rate/2] and the amplitude of the cosine; components within a few bins of 0 or rate/2
// meet their own image there and are measured less well. Records need at least 64 samples;
// a bin is rateHz / size.
#pragma once

#include <span>

#include "primitives/vsp_types.h"

namespace testsupport {

struct ToneMeasurement {
    double frequencyHz;
    double amplitude;
    double levelDb;  // 20 log10(amplitude): 0 dB is an amplitude of 1
};

struct SpurMeasurement {
    double frequencyHz;
    double levelDbc;  // relative to the strongest tone
};

// The strongest component of the record.
ToneMeasurement measureTone(std::span<const Vsp64fc> x, double rateHz);
ToneMeasurement measureTone(std::span<const double> x, double rateHz);

// Level in dB of the component at exactly `hz` (stopband, image and sideband levels). What
// lies within the window's main lobe of `hz` adds to it.
double levelAtDb(std::span<const Vsp64fc> x, double rateHz, double hz);
double levelAtDb(std::span<const double> x, double rateHz, double hz);

// Signal + noise + distortion over noise + distortion, in dB, for the strongest tone: the
// tone is fitted at its measured frequency by least squares and everything else counts as
// noise and distortion. Real records are audio: their mean is fitted and left out as well.
double sinadDb(std::span<const Vsp64fc> x);
double sinadDb(std::span<const double> x);

// The strongest component once the strongest tone (and, for real records, the mean) has been
// fitted and removed, relative to that tone. With no spur this is the highest noise peak.
SpurMeasurement strongestSpur(std::span<const Vsp64fc> x, double rateHz);
SpurMeasurement strongestSpur(std::span<const double> x, double rateHz);

// Root-mean-square value (of |z| for complex records).
double rms(std::span<const Vsp64fc> x);
double rms(std::span<const double> x);

}  // namespace testsupport
