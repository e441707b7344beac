// Helpers of the acquisition tests: a consumer that keeps every block the board pushes, and
// a fixture that fills the program's library table from the library's own code on a
// simulated receiver of its own (unpaced: every read is filled as soon as it is submitted,
// so the stream goes as fast as the board takes it), with the firmware loaded.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/control/status.h"
#include "engine/receiver/acq_board.h"
#include "engine/receiver/lib_functions.h"
#include "engine/receiver/notifier.h"
#include "engine/receiver/usb_block.h"
#include "engine/receiver/usblib/firmware_image.h"
#include "engine/receiver/usblib/library.h"
#include "engine/receiver/usblib/stream_entries.h"
#include "platform/usb/sim_receiver.h"

namespace acq_test {

using Bytes = std::vector<std::uint8_t>;
constexpr auto kPatience = std::chrono::seconds(30);  // only matters when a test fails

// Keeps the first `keep` blocks of 1024 samples pushed into it (all by default) and counts
// every one. An unpaced stream or a player runs on until it is stopped, however late the
// test thread wakes: a bound on what is kept bounds the memory that costs.
class CCapture : public CDspConsumer {
public:
    explicit CCapture(std::size_t keep = SIZE_MAX) : CDspConsumer(kDspType64fc, 0, 1024), keep_(keep) {}
    void OnSampleRateChanged() override {}
    const char* GetName() const override { return "CCapture"; }
    void Consume() override {
        const auto* d = static_cast<const std::complex<double>*>(InputBuffer().GetData());
        {
            std::lock_guard hold(lock_);
            ++arrived_;
            if (blocks_.size() < keep_) blocks_.emplace_back(d, d + InputBuffer().GetBlockLength());
        }
        changed_.notify_all();
        CDspConsumer::Consume();
    }
    bool WaitFor(std::size_t count) {
        std::unique_lock hold(lock_);
        return changed_.wait_for(hold, kPatience, [&] { return arrived_ >= count; });
    }
    // Blocks pushed so far, kept or not.
    std::size_t Count() {
        std::lock_guard hold(lock_);
        return arrived_;
    }
    std::vector<std::vector<std::complex<double>>> Blocks() {
        std::lock_guard hold(lock_);
        return blocks_;
    }

private:
    const std::size_t keep_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::size_t arrived_ = 0;
    std::vector<std::vector<std::complex<double>>> blocks_;
};

// The 24-bit value a converted sample part came from.
inline std::int32_t Raw24(double part) { return static_cast<std::int32_t>(std::lround(part / kUsbSampleScale / 256.0)); }

class SimBoardTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = LibTable();
        platform::SimReceiverOptions sim;
        sim.renumerationDelayMs = 1;
        sim.paced = false;
        sim.firmware = tolvaneusb::BuiltInFirmwareSegments();
        sim_ = std::make_shared<platform::SimReceiver>(sim);
        tolvaneusb::LibraryOptions options;
        options.backend = sim_;
        options.tableName = "";
        options.transferTimeoutMs = 500;
        options.arrivalTimeoutMs = 5000;
        ASSERT_EQ(tolvaneusb::LibraryInit(options, &LibTable()), 1);
        ASSERT_EQ(LibOpen(), 1);
        ASSERT_EQ(LibFirmwareDownload(), 0);
        MakeBoard(CAcqBoard::Delivery::kOnStreamThread);
    }
    // A new board delivering as asked, feeding capture_.
    void MakeBoard(CAcqBoard::Delivery delivery) {
        board_.reset();
        board_ = std::make_unique<CAcqBoard>(delivery);
        board_->SetStreamStatusSource(&tolvaneusb::GetStreamStatus);
        board_->Connect(&capture_);
    }
    void TearDown() override {
        board_.reset();
        tolvaneusb::LibraryFree();
        LibTable() = saved_;
        sim_.reset();
    }

    // The command-pipe writes the receiver took, oldest first.
    std::vector<Bytes> Commands() const {
        std::vector<Bytes> out;
        for (const auto& e : sim_->Log(0))
            if (e.kind == platform::SimLogKind::kCommand && !e.bytes.empty()) out.push_back(e.bytes);
        return out;
    }
    // The commands sent since `from` (a count of Commands()).
    std::vector<Bytes> CommandsSince(std::size_t from) const {
        const auto all = Commands();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
    }

    std::shared_ptr<platform::SimReceiver> sim_;
    LibFunctionTable saved_{};
    CStatus settings_;
    CRecordingNotifier notifier_;
    CCapture capture_;
    std::unique_ptr<CAcqBoard> board_;
};

}  // namespace acq_test
