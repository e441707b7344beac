// Acceptance check 4 (attenuator and level): a carrier of known dBFS read on the S-meter
// across the attenuator's steps. The simulated receiver loses exactly 10 dB per step before
// its ADC and the meter's calibration adds the step's 10 dB back, so the reading depends on
// the carrier's level only: readings differ by the carriers' dBFS difference and not with
// the step. The carrier is steady and 50 dB or more above the 24-bit floor at every step, so
// the AGC's level detector settles to within a fraction of a dB in the second of signal the
// check waits from the stream's start: 0.5 dB. The preamplifier's gain and its calibration
// step cancel in the same way.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace acceptance
