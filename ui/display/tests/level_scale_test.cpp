/*
 * Checks the display's level scale: the calibration sum built from a status record, the conversion
 * of a level in dB to a screen row, and the clamping of out-of-range rows to int.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ui/display/level_scale.h"

namespace {

struct CalibrationCase {
    int attenuatorIdx;
    int adcPreamp;
    double converterGainDb;
    int preselector;
    int band;
    double expectedDb;
};
// 10 dB per attenuator step; -7.5 dB with the preamplifier, -4 dB without; minus the
// converter's gain; plus the preselector's loss in bands 0..9 while it is on.
const CalibrationCase kCalibration[] = {
    {0, 0, 0.0, 0, 0, -4.0},    {1, 0, 0.0, 0, 3, 6.0},     {3, 1, 0.0, 0, 9, 22.5},
    {0, 0, 12.5, 0, 0, -16.5},  {0, 1, 0.0, 1, 0, -6.9},    {2, 0, -3.0, 1, 6, 21.8},
    {0, 0, 0.0, 1, 9, -2.9},    {0, 0, 0.0, 1, 10, -4.0},  // band 10: preselector off
};

TEST(LevelScale, CalibrationAddsAttenuatorPreampConverterAndPreselector) {
    for (const auto& c : kCalibration) {
        CStatus s;
        s.AttenuatorIdx = c.attenuatorIdx;
        s.AdcPreamp = c.adcPreamp;
        // The offset is set to the value each preamplifier setting expects, and the expected sums
        // rely on it; e.g. {2, 0, -3.0, 1, 6} gives 2 x 10 - 4 + 3 + 2.8 = 21.8.
        s.SmeterCalOffset = c.adcPreamp != 0 ? -7.5 : -4.0;  // as the record keeps it
        s.ConverterGain = c.converterGainDb;
        s.Preselector = c.preselector;
        s.PreselectorBand = c.band;
        EXPECT_NEAR(display::CalibrationDb(s), c.expectedDb, 1e-12)
            << c.attenuatorIdx << " " << c.adcPreamp << " " << c.converterGainDb << " " << c.band;
    }
}

struct RowCase {
    int height;
    int refLevel;
    int refScaleIdx;
    double calibration;
    double level;
};
const RowCase kRows[] = {
    {249, 0, 3, -4.0, -100.0},   {249, 0, 0, -4.0, -10.0},  {249, -20, 1, 6.0, -50.3},
    {1070, 20, 2, 22.5, -120.0}, {249, 0, 4, -16.5, -500.0}, {147, -30, 3, 0.0, -29.9},
    {249, 0, 3, 0.0, 5.0},  // above the top edge: a negative row, not clamped
};

TEST(LevelScale, RowsFollowHeightDivisionsAndReferenceLevel) {
    constexpr int kDbPerDivision[] = {1, 2, 5, 10, 15};
    for (const auto& c : kRows) {
        // Example {249, 0, 3, -4.0, -100.0}: 10 dB per division gives 249 / 150 = 1.66 rows per
        // dB, times 0 - (-104) = 172.64, truncated to row 172.
        const double expected = std::trunc(c.height / (kDbPerDivision[c.refScaleIdx] * 15.0) *
                                           (c.refLevel - (c.calibration + c.level)));
        SpectrumTrace t;
        t.Resize(3);
        t.values = {c.level, c.level, c.level};
        display::LevelsToRows(t, c.calibration, c.height, c.refLevel, c.refScaleIdx);
        EXPECT_EQ(t.points[1].y, static_cast<int>(expected)) << c.height << " " << c.level;
        // The single-level conversion must agree with the row that the whole-trace conversion
        // gave.
        EXPECT_EQ(display::LevelToRow(c.level, c.calibration, c.height, c.refLevel, c.refScaleIdx), t.points[1].y);
    }
}

TEST(LevelScale, LevelsBeyondIntAndNotANumberStayDrawable) {
    // Huge levels clamp to plus or minus 16777216 instead of overflowing int, NaN maps to row 0,
    // and ordinary values truncate toward zero.
    EXPECT_EQ(display::TruncToInt(1e300), 16777216);
    EXPECT_EQ(display::TruncToInt(-1e300), -16777216);
    EXPECT_EQ(display::TruncToInt(std::nan("")), 0);
    EXPECT_EQ(display::TruncToInt(-2.9), -2);
}

}  // namespace
