// The bookkeeping tables every controller shares.
#include "engine/control/controller_tables.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/control/status.h"
#include "engine/dsp/filters/kaiser_filter.h"

namespace ct = controllertables;

namespace {

TEST(ControllerTables, GroupsAndIfRatesCoverTheirRangesOnly) {
    const int kGroups[] = {0, 0, 1, 2, 3, 3, 4, 5, 6};
    for (int m = 0; m < 9; ++m) EXPECT_EQ(ct::DemodulatorGroup(m), kGroups[m]) << m;
    EXPECT_EQ(ct::DemodulatorGroup(-1), -1);
    EXPECT_EQ(ct::DemodulatorGroup(9), -1);
    const double kRates[] = {62500, 31250, 15625, 7812.5, 3906.25, 1953.125, 976.5625};
    for (int b = 0; b < 7; ++b) EXPECT_EQ(ct::IfRateHz(b), kRates[b]) << b;
    EXPECT_EQ(ct::IfRateHz(-1), 0.0);
    EXPECT_EQ(ct::IfRateHz(7), 0.0);
}

struct ShiftCase {
    int mode;
    int cwReverse, rttyReverse;
    int hz, realOutput;
};

TEST(ControllerTables, ModeOutputShiftFollowsPitchesAndReverseFlags) {
    const ShiftCase kCases[] = {
        {0, 0, 0, 0, 1},     {1, 0, 0, 0, 1},     {2, 0, 0, 700, 1},  {2, 1, 0, -700, 1},
        {3, 0, 0, 2000, 1},  {3, 0, 1, -2000, 1}, {3, 1, 0, 2000, 1}, {4, 0, 0, 1500, 1},
        {5, 0, 0, -1500, 1}, {6, 0, 0, 0, 1},     {7, 0, 0, 8000, 1}, {8, 0, 0, 0, 0},
    };
    for (const auto& c : kCases) {
        CStatus s;
        s.CWPitch = 700;
        s.RTTYPitch = 2000;
        s.CwReverse = static_cast<std::uint8_t>(c.cwReverse);
        s.RttyReverse = static_cast<std::uint8_t>(c.rttyReverse);
        int hz = -1, real = -1;
        ASSERT_TRUE(ct::ModeOutputShift(s, c.mode, hz, real)) << c.mode;
        EXPECT_EQ(hz, c.hz) << c.mode;
        EXPECT_EQ(real, c.realOutput) << c.mode;
    }
    CStatus s;
    int hz = 0, real = 0;
    EXPECT_FALSE(ct::ModeOutputShift(s, 9, hz, real));
}

TEST(ControllerTables, PreselectorBandEdges) {
    const int kEdges[] = {1700000, 2100000,  3000000,  4200000,  6000000,
                          8400000, 12000000, 17000000, 24000000, 32000000};
    for (int band = 0; band < 10; ++band) {
        EXPECT_EQ(ct::PreselectorBand(kEdges[band] - 1, 1), band);
        EXPECT_EQ(ct::PreselectorBand(kEdges[band], 1), band + 1);
    }
    EXPECT_EQ(ct::PreselectorBand(0, 1), 0);
    EXPECT_EQ(ct::PreselectorBand(5000000, 0), 10);
}

TEST(ControllerTables, StorePassbandRefusesWhatItCannotStore) {
    CStatus s;
    s.DemIdx = 0;
    s.DemBwIdx.fill(0);
    s.FltFc[0][0] = 11;
    s.FltBw[0][0] = 22;
    EXPECT_EQ(ct::StorePassband(s, -0.05, 0.05, 0.0), 0);
    EXPECT_EQ(ct::StorePassband(s, std::nan(""), 0.05, 62500.0), 0);
    EXPECT_EQ(ct::StorePassband(s, -3e38, 0.05, 62500.0), 0);   // would overflow an int
    EXPECT_EQ(ct::StorePassband(s, -0.05, 0.05, 125000.0), 0);  // no IF is that fast
    EXPECT_EQ(s.FltFc[0][0], 11);
    EXPECT_EQ(s.FltBw[0][0], 22);
    EXPECT_EQ(ct::StorePassband(s, -0.05, 0.05, 62500.0), 6250);
    EXPECT_EQ(s.FltBw[0][0], 6250);
    // The widest passband the settings hold, 62.5 kHz, at the narrowest IF, 62500 / 2^6 Hz.
    EXPECT_EQ(ct::StorePassband(s, -64.0, 0.0, 62500.0 / 64), 62500);
    EXPECT_EQ(s.FltFc[0][0], -31250);
    double low = 0, high = 0;
    EXPECT_FALSE(ct::PassbandEdges(0, 1000, false, 0.0, low, high));
}

// A stored passband becomes edges the controllers apply, so the settings hold what the filter
// runs whatever the class: edges beyond half the IF rate move to it, and one with nothing
// inside the band takes the filter's initial passband.
TEST(ControllerTables, StoredPassbandsBecomeEdgesInsideTheBand) {
    struct Case {
        int centreHz, widthHz;
        bool lsb;
        double rateHz, low, high;
    };
    const double e = CDspKaiserBPFFir::kInitialEdge;
    const Case kCases[] = {
        {0, 6250, false, 62500.0, -0.05, 0.05},
        {1000, 2000, true, 62500.0, -0.032, 0.0},     // LSB mirrors the centre
        {0, 10000, false, 3906.25, -0.5, 0.5},        // wider than the IF: all of it
        {-31250, 62500, false, 3906.25, -0.5, 0.0},   // the low edge moves in
        {31250, 1000, false, 3906.25, -e, e},         // wholly above the band
        {0, 0, false, 62500.0, -e, e},                // no width
        {0, -3125, false, 62500.0, -e, e},            // reversed
    };
    for (const Case& c : kCases) {
        double low = 0, high = 0;
        ASSERT_TRUE(ct::PassbandEdges(c.centreHz, c.widthHz, c.lsb, c.rateHz, low, high));
        EXPECT_DOUBLE_EQ(low, c.low) << c.centreHz << " " << c.widthHz << " " << c.rateHz;
        EXPECT_DOUBLE_EQ(high, c.high) << c.centreHz << " " << c.widthHz << " " << c.rateHz;
        EXPECT_TRUE(ct::IsPassband(low, high));
    }
}

}  // namespace
