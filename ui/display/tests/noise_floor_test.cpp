#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/display/noise_floor.h"

namespace {

// count levels at each of the given dB values, in order.
std::vector<double> Levels(std::initializer_list<std::pair<int, double>> groups) {
    std::vector<double> v;
    for (auto [count, db] : groups) v.insert(v.end(), static_cast<size_t>(count), db);
    return v;
}

struct FloorCase {
    std::string name;
    int wfAgc;
    bool network;
    std::vector<std::vector<double>> spectra;  // estimated in turn; the last one's result counts
    double expectedDb;
};

const std::vector<FloorCase>& Cases() {
    static const std::vector<FloorCase> cases = {
        // Brightness 20, contrast 2: 20/3 + 40 x 200/255 - 160.
        {"fixed", 0, false, {Levels({{10, -90.0}})}, 20.0 / 3.0 + 40.0 * 200.0 / 255.0 - 160.0},
        // Median bin of one spectrum, 3 dB below.
        {"median", 1, false, {Levels({{60, -120.0}, {40, -80.0}})}, -123.0},
        {"median forgets", 1, false, {Levels({{100, -60.0}}), Levels({{60, -120.0}, {40, -80.0}})}, -123.0},
        // Accumulated: 100 at -100 then 200 at -60 -> median at -60.
        {"accumulated", 2, false, {Levels({{100, -100.0}}), Levels({{100, -60.0}}), Levels({{100, -60.0}})}, -63.0},
        {"accumulated tie", 2, false, {Levels({{100, -100.0}}), Levels({{100, -60.0}})}, -103.0},
        // Everything above -0.5 dB falls into the top bin.
        {"top bin", 1, false, {Levels({{5, 3.0}})}, -3.25},
        // On the network WFAgc 200 reads the histogram without filling it: empty, k = 1024.
        {"network, empty", 200, true, {Levels({{5, -100.0}})}, 0.0},
        // Local: the controller's noise floor, 10 log10(1e-13).
        {"controller", 200, false, {Levels({{5, -100.0}})}, -130.0},
        {"other", 7, false, {Levels({{5, -100.0}})}, -130.0},
        {"other on network", 3, true, {Levels({{5, -100.0}})}, -130.0},
    };
    return cases;
}

TEST(NoiseFloor, ReferenceByWfAgc) {
    for (const auto& c : Cases()) {
        NoiseFloorHistogram h;
        NoiseFloorHistogram::Inputs in;
        in.wfAgc = c.wfAgc;
        in.network = c.network;
        in.dspNoiseFloor = 1e-13;
        double r = 0.0;
        for (const auto& s : c.spectra) r = h.Estimate(s, in);
        EXPECT_NEAR(r, c.expectedDb, 1e-9) << c.name;
    }
}

TEST(NoiseFloor, NetworkReferenceNeedsHalfTheLevelsAndARisingCount) {
    // Fill the histogram with WFAgc 1: 30 at bin 544, 20 at 545, 50 at 546. Bin 545 reaches
    // half of 100 but holds fewer than 544, so the reference is bin 546's level.
    NoiseFloorHistogram h;
    NoiseFloorHistogram::Inputs fill;
    fill.wfAgc = 1;
    h.Estimate(Levels({{30, -120.0}, {20, -119.75}, {50, -119.5}}), fill);
    ASSERT_EQ(h.Count(544), 30.0f);
    ASSERT_EQ(h.Count(545), 20.0f);
    NoiseFloorHistogram::Inputs in;
    in.wfAgc = 200;
    in.network = true;
    EXPECT_DOUBLE_EQ(h.Estimate(Levels({{100, -50.0}}), in), -119.5);
    EXPECT_EQ(h.Count(784), 0.0f);  // untouched by WFAgc 200
}

TEST(NoiseFloor, AccumulationIsRescaledToStayNear80000) {
    NoiseFloorHistogram h;
    NoiseFloorHistogram::Inputs in;
    in.wfAgc = 2;
    const auto quiet = Levels({{700, -110.0}, {300, -70.0}});
    bool rescaled = false;
    for (int k = 0; k < 300; ++k) {
        const std::int64_t before = h.Total();
        const double r = h.Estimate(quiet, in);
        rescaled = rescaled || h.Total() < before + 1000;
        ASSERT_LE(h.Total(), 80000 + 1000) << k;
        ASSERT_NEAR(r, -113.0, 1e-9) << k;
    }
    EXPECT_TRUE(rescaled);
    EXPECT_GE(h.Total(), 79000);
    // A new band takes over once it outweighs the scaled history.
    const auto loud = Levels({{1000, -40.0}});
    int spectra = 0;
    while (h.Estimate(loud, in) < -50.0 && spectra < 200) ++spectra;
    EXPECT_GT(spectra, 10);
    EXPECT_LT(spectra, 200);
}

TEST(NoiseFloor, ASpectrumLargerThanTheTargetTotalNeverMakesCountsNegative) {
    NoiseFloorHistogram h;
    NoiseFloorHistogram::Inputs in;
    in.wfAgc = 2;
    const auto big = Levels({{100000, -90.0}});
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(h.Estimate(big, in), -93.0, 1e-9);
    for (int b = 0; b < NoiseFloorHistogram::kBins; ++b) ASSERT_GE(h.Count(b), 0.0f) << b;
    EXPECT_EQ(h.Total(), 100000);
}

TEST(NoiseFloor, BinsOfQuarterDecibels) {
    EXPECT_EQ(NoiseFloorHistogram::BinOf(-0.4), 1023);
    EXPECT_EQ(NoiseFloorHistogram::BinOf(-0.5), 1022);
    EXPECT_EQ(NoiseFloorHistogram::BinOf(40.0), 1023);
    EXPECT_EQ(NoiseFloorHistogram::BinOf(-100.0), 624);
    EXPECT_EQ(NoiseFloorHistogram::BinOf(-256.0), 0);
    EXPECT_EQ(NoiseFloorHistogram::BinOf(-1600.0), 0);
}

}  // namespace
