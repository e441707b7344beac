// The splatter rejection against an interfering AM station: the interferer's carrier and
// sidebands go, a wanted signal beside it stays.
#include "engine/dsp/demod/am_splatter_rej.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/dsp/framework/tests/block_rig.h"
#include "engine/dsp/framework/tests/signal_ops.h"
#include "testsupport/dsp_measure.h"
#include "testsupport/signal_gen.h"

namespace {

using filtertest::BlockRig;

constexpr double kSplatterRateHz = 15625.0;

TEST(AMSplatterRej, RemovesTheInterfererAndKeepsTheWantedSignal) {
    struct Case {
        double setHz;      // where the user put the interferer
        double carrierHz;  // where it is
        double wantedHz;   // a wanted tone of amplitude 0.05
    };
    const Case cases[] = {
        {1000.0, 1000.0, -1500.0},
        {-2000.0, -2000.0, 500.0},
        {1000.0, 1015.0, -1500.0},  // clicked 15 Hz off: the loop pulls in
    };
    for (const Case& c : cases) {
        CDspAMSplatterRej rej;
        BlockRig rig(rej, kSplatterRateHz / 1000.0);
        rej.SetParam(c.setHz / kSplatterRateHz);
        const auto interferer = testsupport::amSignal(24000, kSplatterRateHz, c.carrierHz, 400.0, 0.6, 0.5);
        const auto wanted = testsupport::complexTone(24000, kSplatterRateHz, c.wantedHz, 0.05);
        const auto y = signalops::Piece(rig.Run(signalops::Add(interferer, wanted)), 8000);
        // Carrier (0.5) and both sidebands (0.15 each) at least 80 dB below the carrier.
        for (double hz : {c.carrierHz, c.carrierHz - 400.0, c.carrierHz + 400.0}) {
            EXPECT_LT(testsupport::levelAtDb(y, kSplatterRateHz, hz), -6.0 - 80.0)
                << c.carrierHz << " " << hz;
        }
        // The wanted tone at its own level, with its mirror about the carrier beside it.
        const double wantedDb = 20.0 * std::log10(0.05);
        EXPECT_NEAR(testsupport::levelAtDb(y, kSplatterRateHz, c.wantedHz), wantedDb, 0.01) << c.carrierHz;
        EXPECT_NEAR(testsupport::levelAtDb(y, kSplatterRateHz, 2.0 * c.carrierHz - c.wantedHz), wantedDb,
                    0.01)
            << c.carrierHz;
    }
}

TEST(AMSplatterRej, SettlesToNearZeroOnALoneCarrier) {
    CDspAMSplatterRej rej;
    BlockRig rig(rej, kSplatterRateHz / 1000.0);
    rej.SetParam(0.05);
    const auto y = rig.Run(testsupport::complexTone(12000, kSplatterRateHz, 0.05 * kSplatterRateHz, 0.5, 1.0));
    EXPECT_LT(testsupport::rms(signalops::Piece(y, 8000)), 0.5e-3);
}

}  // namespace
