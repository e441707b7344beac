#pragma once
// From received dB levels to what a display shows: the level calibration of the front end,
// plot rows of the spectrum traces and colour indices of the waterfall.

#include <array>
#include <span>

#include "engine/control/status.h"
#include "ui/display/spectrum_trace.h"

namespace display {

// Horizontal grid divisions of every spectrum plot.
constexpr int kDivisions = 15;
// dB per division by RefScaleIdx 0..4.
constexpr std::array<int, 5> kDbPerDivision = {1, 2, 5, 10, 15};
// Loss of the preselector's bands 0..9 in dB; band 10 is the preselector switched off.
constexpr std::array<double, 10> kPreselectorLossDb = {0.6, 2.5, 2.4, 1.7, 1.1, 1.1, 2.8, 1.9, 1.5, 1.1};

// What is added to every received level, in dB, from the settings as they stand: the
// attenuator step (0, 10, 20, 30 dB), the preamplifier term (SmeterCalOffset: -7.5 dB with the
// ADC preamplifier on, -4 dB off), minus the down-converter's gain, plus the preselector's
// loss in its current band while it is on.
double CalibrationDb(const CStatus& s);

int DbPerDivision(int refScaleIdx);

// Plot row of a level: trunc(H / (dB per division x 15) x (RefLevel - (calibration + level))),
// rows growing downwards and not clamped to the plot (the plot clips).
int LevelToRow(double levelDb, double calibrationDb, int plotHeight, int refLevel, int refScaleIdx);

// The rows of every bin of the trace from its values.
void LevelsToRows(SpectrumTrace& trace, double calibrationDb, int plotHeight, int refLevel, int refScaleIdx);

// What a display's spectrum worker turns levels into rows with. The GUI thread writes the
// settings record at any time, so the worker never reads it: the display copies these from it
// on the GUI thread, under the plot's lock, and the worker reads the copy under the same lock.
struct LevelSettings {
    double calibrationDb = 0.0;
    int refLevel = 0;
    int refScaleIdx = 3;  // 0..4
};

// The copy of the settings as they stand, the scale index brought into 0..4.
LevelSettings LevelSettingsOf(const CStatus& s);

// trunc of v as an int, for a value that may be far outside int (a level of -1600 dB times a
// large scale) or not a number: clamped to +-2^24 first, which any plot or colour table clips
// the same way.
int TruncToInt(double v);

}  // namespace display
