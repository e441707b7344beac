// Acceptance check 4 (attenuator and level): a carrier of known dBFS read on the S-meter
// across the attenuator's steps. The simulated receiver loses exactly 10 dB per step before
// its ADC and the meter's calibration adds the step's 10 dB back, so the reading depends on
// the carrier's level only: readings differ by the carriers' dBFS difference and not with
// the step. The carrier is steady and 50 dB or more above the 24-bit floor at every step, so
// the AGC's level detector settles to within a fraction of a dB in the second of signal the
// check waits from the stream's start: 0.5 dB. The preamplifier's gain and its calibration
// step cancel in the same way.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/acceptance/tests/acceptance_rig.h"
#include "engine/dsp/demod/demodulator.h"

namespace acceptance {
namespace {

double Reading(double carrierDbfs, int attenuatorIdx, bool preamplifier = false) {
    platform::SimScene scene;
    scene.carriers.push_back({14001000.0, carrierDbfs});  // 1 kHz into the USB passband
    AcceptanceRig rig(&scene);
    HarnessSetup setup;
    setup.centerHz = 14000000;
    setup.mode = CDspDemodulator::kUsb;
    setup.attenuatorIdx = attenuatorIdx;
    setup.preamplifier = preamplifier;
    EXPECT_EQ(rig.harness->Start(setup), 1) << rig.harness->FailedStep();
    EXPECT_EQ(rig.sim->State(0).attenuatorLossDb, 10 * attenuatorIdx);
    EXPECT_EQ((rig.sim->State(0).flags & 4) != 0, preamplifier);  // the preamplifier's flag
    // A second of signal, then the meter's periodic update.
    EXPECT_TRUE(rig.harness->WaitForAudio(31250));
    EXPECT_EQ(rig.harness->Dsp().UpdateSMeter(), 1);
    return rig.window.sMeter.levelDbm;
}

TEST(SMeter, ReadsTheCarrierLevelAtEveryAttenuatorStep) {
    const double reference = Reading(-40.0, 0);
    struct Case { double dbfs; int attenuator; };
    const Case cases[] = {{-40, 1}, {-40, 2}, {-40, 3}, {-60, 0}, {-60, 3}, {-20, 0}};
    for (const Case& c : cases) {
        EXPECT_NEAR(Reading(c.dbfs, c.attenuator) - reference, c.dbfs + 40.0, 0.5)
            << c.dbfs << " dBFS, step " << c.attenuator;
    }
}

// The preamplifier adds 3.5 dB before the ADC (kSimPreamplifierDb) and its calibration
// (SmeterCalOffset -7.5 dB instead of -4.0) takes the same 3.5 dB off, so a carrier reads the
// same with it on as off, at any attenuator step: 0 +- 0.5 dB (the settling of check 4).
TEST(SMeter, PreamplifierLeavesTheReadingUnchanged) {
    const double reference = Reading(-40.0, 0);
    for (int step : {0, 3}) {
        EXPECT_NEAR(Reading(-40.0, step, true) - reference, 0.0, 0.5) << "step " << step;
    }
    EXPECT_NEAR(Reading(-60.0, 0, true) - reference, -20.0, 0.5);
}

// The reading in dBm, from the calibration sum. A carrier at L dBFS (the complex line's
// amplitude, full scale 1.0 at the converter's 2^23) reaches the chain at 2^31 / 1 074 000 000
// = 1.99955 times that amplitude (the converter's 24 bits placed in the top of 32, scaled by
// 1 / 1 074 000 000): L + 6.0186 dB. At the middle of the passband (1500 Hz above the tuned
// frequency in USB, the IF's zero) every stage before the AGC passes it at unit gain: the
// shifters' tables have unit magnitude, the half-band decimators' taps sum to 1 within 1e-7
// and the band-pass is normalised to unit gain at its centre. The AGC's level is the smoothed
// power of that line, and the meter adds the attenuator's loss (the simulated receiver loses
// the same 10 dB per step before its converter) and the calibration, -4.0 dB (-7.5 with the
// preamplifier, whose 3.5 dB the simulated receiver adds). So every case reads
// L + 6.0186 - 4.0 dBm with the preselector off. With it on the meter also adds the
// preselector's loss in the band of 14 MHz (band 7, 12 to 17 MHz: 1.9 dB), which the
// simulated receiver does not have: 1.9 dB more. Tolerance: the level's smoothing (time constant 0.15 s at the AGC's
// fast default) has left e^(-13) of its start after the two seconds of signal waited for,
// and the 24-bit quantisation adds noise 80 dB or more below the weakest line: 0.02 dB.
double ReadingAfter(double carrierDbfs, int attenuatorIdx, bool preamplifier, bool preselector, double seconds) {
    platform::SimScene scene;
    scene.carriers.push_back({14001500.0, carrierDbfs});
    AcceptanceRig rig(&scene);
    HarnessSetup setup;
    setup.centerHz = 14000000;
    setup.mode = CDspDemodulator::kUsb;
    setup.attenuatorIdx = attenuatorIdx;
    setup.preamplifier = preamplifier;
    setup.preselector = preselector;
    EXPECT_EQ(rig.harness->Start(setup), 1) << rig.harness->FailedStep();
    EXPECT_TRUE(rig.harness->WaitForAudio(static_cast<std::size_t>(seconds * 31250)));
    EXPECT_EQ(rig.harness->Dsp().UpdateSMeter(), 1);
    return rig.window.sMeter.levelDbm;
}

TEST(SMeter, ReadsTheAbsoluteLevelTheCalibrationImplies) {
    const double converterDb = 20.0 * std::log10(2147483648.0 / 1074000000.0);
    EXPECT_NEAR(converterDb, 6.0186, 1e-4);
    struct Case { double dbfs; int attenuator; bool preamplifier; bool preselector; };
    const Case cases[] = {
        {-20, 0, false, false}, {-40, 0, false, false}, {-60, 0, false, false}, {-40, 1, false, false},
        {-30, 3, false, false}, {-40, 0, true, false},  {-20, 2, true, false},  {-40, 0, false, true},
    };
    for (const Case& c : cases) {
        const double expected = c.dbfs + converterDb - 4.0 + (c.preselector ? 1.9 : 0.0);
        EXPECT_NEAR(ReadingAfter(c.dbfs, c.attenuator, c.preamplifier, c.preselector, 2.0), expected, 0.02)
            << c.dbfs << " dBFS, step " << c.attenuator << (c.preamplifier ? ", preamplifier" : "")
            << (c.preselector ? ", preselector" : "");
    }
}

}  // namespace
}  // namespace acceptance
