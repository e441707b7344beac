#pragma once

// Test helper: the library in this process on a simulated receiver of its own, with short
// timeouts and a slot table no other process sees.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/receiver/usblib/firmware_image.h"
#include "engine/receiver/usblib/library.h"
#include "platform/usb/sim_receiver.h"

namespace tolvaneusb::testing {

class LibraryTest : public ::testing::Test {
protected:
    void TearDown() override {
        LibraryFree();
        sim_.reset();
    }

    // Starts a simulator of `devices` receivers that re-arrive 1 ms after their firmware
    // starts, and the library on it.
    void Start(int devices = 1, LibraryOptions options = {}) {
        platform::SimReceiverOptions sim;
        sim.deviceCount = devices;
        sim.renumerationDelayMs = 1;
        sim.firmware = BuiltInFirmwareSegments();
        sim_ = std::make_shared<platform::SimReceiver>(sim);
        if (!options.backend) options.backend = sim_;
        if (!options.tableName) options.tableName = "";
        options.transferTimeoutMs = 200;
        if (options.arrivalTimeoutMs == LibraryOptions{}.arrivalTimeoutMs) options.arrivalTimeoutMs = 5000;
        ASSERT_EQ(LibraryInit(options, &table_), 1);
    }

    // Opens the receiver and loads the built-in firmware.
    void OpenLoaded() {
        ASSERT_EQ(table_.Open(), 1);
        ASSERT_EQ(table_.FirmwareDownload(nullptr), 0);
    }

    // The command-pipe writes device `device` took, oldest first (refused ones included).
    std::vector<std::vector<std::uint8_t>> Commands(int device = 0) const {
        std::vector<std::vector<std::uint8_t>> out;
        for (const auto& e : sim_->Log(device))
            if (e.kind != platform::SimLogKind::kControl && !e.bytes.empty() &&
                (e.kind == platform::SimLogKind::kCommand || e.note == "no firmware runs"))
                out.push_back(e.bytes);
        return out;
    }

    std::vector<platform::SimLogEntry> Controls(int device = 0) const {
        std::vector<platform::SimLogEntry> out;
        for (const auto& e : sim_->Log(device))
            if (e.kind == platform::SimLogKind::kControl) out.push_back(e);
        return out;
    }

    std::shared_ptr<platform::SimReceiver> sim_;
    LibFunctionTable table_{};
};

}  // namespace tolvaneusb::testing
