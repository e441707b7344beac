#include <gtest/gtest.h>

#include <future>

#include "server/tests/acq_board_fixture.h"

namespace {

using server_acq_test::ServerBoardTest;

// Held, the board drops what the stream thread brings without waiting; released, it takes
// transfers again.
TEST_F(ServerBoardTest, AHeldBoardDropsTransfersAndResumesOnUnlock) {
    ASSERT_EQ(svr_->Init(notifier_, &svrSettings_), 1);
    svrSettings_.DdcSamplingRateIdx = 1;
    ASSERT_EQ(svr_->Start(""), 1);  // no FPGA: only the transfers below arrive
    auto transfer = CountingTransfer(1);
    svr_->Lock();
    auto held = std::async(std::launch::async, [&] {
        for (int i = 0; i < 3; ++i) ::CAcqBoard::OnUsbBlock(transfer.data(), svr_.get());
    });
    const bool returned = held.wait_for(acq_test::kPatience) == std::future_status::ready;
    svr_->Unlock();
    ASSERT_TRUE(returned) << "the stream thread waited for the hold";
    EXPECT_EQ(svr_->GetHeldDrops(), 3u);
    std::async(std::launch::async, [&] { ::CAcqBoard::OnUsbBlock(transfer.data(), svr_.get()); }).get();
    ASSERT_TRUE(svrCapture_.WaitFor(2));
    EXPECT_EQ(svr_->Stop(), 1);
    EXPECT_EQ(svrCapture_.Count(), 2u);
}

// The stop ends the library's stream, then joins the consumer: nothing is pushed after it.
TEST_F(ServerBoardTest, StopJoinsTheConsumerWhileTheStreamRuns) {
    ASSERT_EQ(svr_->Init(notifier_, &svrSettings_), 1);
    svrSettings_.DdcSamplingRateIdx = 4;
    svrSettings_.CurrentRateKsps = 2000.0;
    ASSERT_EQ(svr_->ConfigureFpga(4), 0);
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(svr_->Start(""), 1);
        ASSERT_TRUE(svrCapture_.WaitFor(svrCapture_.Count() + 64));
        EXPECT_EQ(svr_->Stop(1), 1);
        const std::size_t after = svrCapture_.Count();
        EXPECT_EQ(svr_->GetStreamStatus().streaming, 0);
        EXPECT_EQ(svr_->IsRunning(), 0);
        EXPECT_EQ(svrCapture_.Count(), after);
        ASSERT_EQ(svr_->ConfigureFpga(4), 0) << "a parked receiver still loads";
    }
}

}  // namespace
