/*
 * Tests that drive the server's acquisition board on the simulated receiver through the shared
 * fixture. Each test calls Init with the server's settings record, then Start, then either feeds
 * counting transfers by hand through the static OnUsbBlock callback or lets the simulator stream.
 * Converted blocks are read back from the capture consumer. Settings changed after Init but before
 * Start still take effect.
 */
#include <gtest/gtest.h>

#include "server/tests/acq_board_fixture.h"

namespace {

using acq_test::Raw24;
using server_acq_test::ServerBoardTest;

TEST_F(ServerBoardTest, ConvertsOnItsConsumerThreadSixteenBlocksPerTransferAtTheTopRate) {
    EXPECT_EQ(svr_->GetDelivery(), ::CAcqBoard::Delivery::kThroughRing);
    EXPECT_STREQ(svr_->GetName(), "CAcqBoard");
    ASSERT_EQ(svr_->Init(notifier_, &svrSettings_), 1);
    svrSettings_.DdcSamplingRateIdx = 4;
    ASSERT_EQ(svr_->Start(""), 1);  // no FPGA: only the transfer below arrives
    auto transfer = CountingTransfer(4);
    ::CAcqBoard::OnUsbBlock(transfer.data(), svr_.get());
    // At rate index 4 one transfer yields 16 blocks of 1024 samples.
    ASSERT_TRUE(svrCapture_.WaitFor(16));
    const auto blocks = svrCapture_.Blocks();
    ASSERT_EQ(blocks.size(), 16u);
    for (int b = 0; b < 16; ++b) EXPECT_EQ(Raw24(blocks[b][1023].real()), b * 1024 + 1023);
    EXPECT_EQ(svr_->GetOverruns(), 0u);
}

TEST_F(ServerBoardTest, ParksTheReceiverBetweenSessions) {
    svrSettings_.CenterFreq = 14000000;
    svrSettings_.Preselector = 0;
    ASSERT_EQ(svr_->Init(notifier_, &svrSettings_), 1);
    // The command count lets the test show that a repeated Init sends nothing.
    const std::size_t mark = Commands().size();
    EXPECT_EQ(svr_->Init(notifier_, &svrSettings_), 1);
    EXPECT_EQ(Commands().size(), mark) << "a second Init leaves the receiver alone";

    svrSettings_.AttenuatorIdx = 1;
    EXPECT_EQ(svr_->SetAttenuator(2), 1);
    EXPECT_EQ(sim_->State(0).attenuatorLossDb, 20);
    EXPECT_EQ(svrSettings_.AttenuatorIdx, 1) << "the server keeps its own attenuator setting";

    ASSERT_EQ(svr_->Start(""), 1);
    EXPECT_EQ(svr_->Stop(0), 1);
    EXPECT_EQ(sim_->State(0).attenuatorLossDb, 20) << "a plain stop leaves the front end";
    EXPECT_EQ(sim_->State(0).preselectorBand, 10);

    ASSERT_EQ(svr_->Start(""), 1);
    // Stop(1), unlike Stop(0), parks the receiver and also rewrites the record's centre frequency
    // and preselector.
    EXPECT_EQ(svr_->Stop(1), 1);
    const platform::SimDeviceState state = sim_->State(0);
    EXPECT_EQ(svr_->IsRunning(), 0);
    EXPECT_EQ(state.flags & 1, 0);
    EXPECT_EQ(state.attenuatorLossDb, 30);
    EXPECT_EQ(state.tuningWord, 0u);
    EXPECT_EQ(state.preselectorBand, 0);
    EXPECT_EQ(svrSettings_.CenterFreq, 0);
    EXPECT_EQ(svrSettings_.Preselector, 1);
}

TEST_F(ServerBoardTest, ANegativeConverterLoTunesTheMirroredFrequencyAndNegatesQ) {
    svrSettings_.SetDownConverter(-30000000, 0.0);
    svrSettings_.CenterFreq = 10000000;
    svrSettings_.DdcSamplingRateIdx = 0;
    ASSERT_EQ(svr_->Init(notifier_, &svrSettings_), 1);
    // The mirrored frequency is |10 − 30| MHz = 20 MHz, and the expected word is a quarter of
    // 2^32.
    EXPECT_EQ(sim_->State(0).tuningWord, 0x40000000u) << "20 MHz at the receiver";
    ASSERT_EQ(svr_->Start(""), 1);
    auto transfer = CountingTransfer(0);
    ::CAcqBoard::OnUsbBlock(transfer.data(), svr_.get());
    ASSERT_TRUE(svrCapture_.WaitFor(1));
    const auto block = svrCapture_.Blocks()[0];
    EXPECT_EQ(Raw24(block[7].real()), 7);
    // The counting transfer holds Q = -7 at frame 7, so reading 7 proves the negation.
    EXPECT_EQ(Raw24(block[7].imag()), 7) << "Q negated";
}

}  // namespace
