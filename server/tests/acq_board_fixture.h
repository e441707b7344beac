// The server's acquisition on the simulated receiver: the receiver program's fixture with a
// server board and the server's settings record beside its own.
#pragma once

#include <memory>

#include "engine/receiver/tests/acq_board_fixture.h"
#include "server/acq_board.h"
#include "server/status.h"

namespace server_acq_test {

class ServerBoardTest : public acq_test::SimBoardTest {
protected:
    void SetUp() override {
        SimBoardTest::SetUp();
        svr_ = std::make_unique<server::CAcqBoard>();
        svr_->SetStreamStatusSource(&tolvaneusb::GetStreamStatus);
        svr_->Connect(&svrCapture_);
    }
    void TearDown() override {
        svr_.reset();
        SimBoardTest::TearDown();
    }

    // A transfer at `rateIndex` whose frame f of block b holds I = b x 1024 + f, Q = -I.
    static std::vector<std::uint8_t> CountingTransfer(int rateIndex) {
        std::vector<std::uint8_t> transfer(static_cast<std::size_t>(AcqTransferBytes(rateIndex)));
        for (std::size_t frame = 0; frame < transfer.size() / 6; ++frame) {
            const std::int32_t values[2] = {static_cast<std::int32_t>(frame), -static_cast<std::int32_t>(frame)};
            for (int v = 0; v < 2; ++v)
                for (int b = 0; b < 3; ++b) transfer[6 * frame + 3 * v + b] = static_cast<std::uint8_t>(values[v] >> (8 * b));
        }
        return transfer;
    }

    server::CStatus svrSettings_;
    acq_test::CCapture svrCapture_;
    std::unique_ptr<server::CAcqBoard> svr_;
};

}  // namespace server_acq_test
