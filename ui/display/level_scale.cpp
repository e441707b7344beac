/*
 * Turns dB levels into calibrated plot rows. CalibrationDb sums the front-end terms. LevelToRow
 * and LevelsToRows scale the distance below RefLevel by the plot height over the 15 divisions' dB
 * span, through TruncToInt.
 */
#include "ui/display/level_scale.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace display {

double CalibrationDb(const CStatus& s) {
    double db = 10.0 * s.AttenuatorIdx + s.SmeterCalOffset - s.ConverterGain;
    // A preselector band outside 0..9, such as 10, adds no loss. Attenuator 2, offset -4, gain 0
    // and band 1 switched on give 20 - 4 + 2.5 = 18.5 dB.
    if (s.Preselector != 0 && s.PreselectorBand >= 0 && s.PreselectorBand < static_cast<int>(kPreselectorLossDb.size()))
        db += kPreselectorLossDb[static_cast<size_t>(s.PreselectorBand)];
    return db;
}

LevelSettings LevelSettingsOf(const CStatus& s) {
    return {CalibrationDb(s), s.RefLevel, std::clamp(s.RefScaleIdx, 0, static_cast<int>(kDbPerDivision.size()) - 1)};
}

int DbPerDivision(int refScaleIdx) {
    assert(refScaleIdx >= 0 && refScaleIdx < static_cast<int>(kDbPerDivision.size()));
    return kDbPerDivision[static_cast<size_t>(refScaleIdx)];
}

int TruncToInt(double v) {
    constexpr double kLimit = 16777216.0;
    if (std::isnan(v)) return 0;
    if (v > kLimit) return static_cast<int>(kLimit);
    if (v < -kLimit) return -static_cast<int>(kLimit);
    return static_cast<int>(v);
}

int LevelToRow(double levelDb, double calibrationDb, int plotHeight, int refLevel, int refScaleIdx) {
    // A height of 147 at 10 dB per division gives 0.98 rows per dB; level -50 with calibration 0
    // and RefLevel 0 lands on row 49.
    const double rowsPerDb = static_cast<double>(plotHeight) / (DbPerDivision(refScaleIdx) * kDivisions);
    return TruncToInt(rowsPerDb * (refLevel - (calibrationDb + levelDb)));
}

void LevelsToRows(SpectrumTrace& trace, double calibrationDb, int plotHeight, int refLevel, int refScaleIdx) {
    const double rowsPerDb = static_cast<double>(plotHeight) / (DbPerDivision(refScaleIdx) * kDivisions);
    for (int i = 0; i < trace.Count(); ++i) {
        const auto k = static_cast<size_t>(i);
        trace.points[k].y = TruncToInt(rowsPerDb * (refLevel - (calibrationDb + trace.values[k])));
    }
}

}  // namespace display
