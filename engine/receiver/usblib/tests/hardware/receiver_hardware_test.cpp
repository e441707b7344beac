// The hardware checklist, run on a real receiver: open, names, EEPROM, firmware from the
// configured HEX file, the FPGA at every rate, ten seconds of stream at each, stop. A real
// receiver sends no counter, so "in order" is checked the way a real stream can be: every
// transfer complete, none failed or short, none missing against the time that passed.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "engine/receiver/usblib/firmware_image.h"
#include "engine/receiver/usblib/fpga_keys.h"
#include "engine/receiver/usblib/library.h"
#include "engine/receiver/usblib/stream_entries.h"
#include "platform/usb/usb_backend_factory.h"

namespace tolvaneusb {
namespace {

int CountTransfer(unsigned char*, void* context) {
    static_cast<std::atomic<std::uint64_t>*>(context)->fetch_add(1);
    return 0;
}

// The control block: stream on, local oscillator at 7.1 MHz with the 80 MHz ADC clock.
void StreamOn(const LibFunctionTable& table, bool on) {
    const std::uint32_t word = static_cast<std::uint32_t>(7.1e6 / 80e6 * 4294967296.0);
    const unsigned char block[5] = {static_cast<unsigned char>(on ? 1 : 0), static_cast<unsigned char>(word),
                                    static_cast<unsigned char>(word >> 8), static_cast<unsigned char>(word >> 16),
                                    static_cast<unsigned char>(word >> 24)};
    table.Sio(block, 5);
}

TEST(ReceiverHardware, RunsTheCheckSequenceOnARealReceiver) {
    std::string error;
    std::shared_ptr<platform::UsbBackend> backend =
        platform::CreateUsbBackendFor("libusb", BuiltInFirmwareSegments(), error);
    if (!backend) GTEST_SKIP() << "no real receiver: " << error;
    // The backend serves a listed receiver not yet attached as well.
    if (backend->ListReceivers().empty()) GTEST_SKIP() << "no listed receiver is attached";

    LibraryOptions options;
    options.backend = backend;
    LibFunctionTable table{};
    ASSERT_EQ(LibraryInit(options, &table), 1);
    ASSERT_EQ(table.Open(), 1) << "the receiver is held by another program, or the udev rule is missing";
    std::printf("device: %s / %s\n", GetDeviceName(), GetFriendlyDeviceName());
    EXPECT_NE(std::string(GetDeviceName()), "");

    ASSERT_EQ(table.FirmwareDownload(nullptr), 0)
        << "1: no HEX file configured ([Firmware] HexFile=) or it is missing; 2: the receiver did not "
           "come back (is its running identity listed?); 3, 4: the HEX file is malformed";
    unsigned char eeprom[12] = {};
    EXPECT_EQ(table.EepromRead(eeprom, 8, 12), 1);
    std::printf("serial: %u\n", eeprom[0] | (eeprom[1] << 8));

    for (int rate = 0; rate < kFpgaRateCount; ++rate) {
        ASSERT_EQ(table.FpgaConfig(kFpgaBitstreamNames[static_cast<std::size_t>(rate)],
                                   kFpgaKeyRecords[static_cast<std::size_t>(rate)].data()),
                  0)
            << kFpgaBitstreamNames[static_cast<std::size_t>(rate)] << ".sbs next to this executable";
        std::atomic<std::uint64_t> transfers{0};
        const int bytes = 6144 << rate;
        ASSERT_EQ(table.StartAsyncInput(bytes, CountTransfer, &transfers), 1);
        StreamOn(table, true);
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));  // the signal itself takes this long
        EXPECT_EQ(table.StopAsyncInput(), 1);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        StreamOn(table, false);
        TolvaneStreamStatus s{};
        tolvaneusb::GetStreamStatus(&s);
        const double expected = seconds * 125000.0 * (1 << rate) / (bytes / 6);
        std::printf("rate %d: %llu transfers of %.0f expected, short %llu, failed %llu\n", rate, s.delivered,
                    expected, s.shortTransfers, s.failed);
        EXPECT_EQ(s.shortTransfers, 0u) << rate;
        EXPECT_EQ(s.failed, 0u) << rate;
        EXPECT_EQ(s.fault, TOLVANE_STREAM_OK) << rate;
        EXPECT_EQ(s.delivered, transfers.load()) << rate;
        // The start takes a transfer or two; anything more is lost signal.
        EXPECT_GE(static_cast<double>(s.delivered), expected * 0.99 - 8) << rate;
    }
    EXPECT_EQ(table.Close(), 1);
    EXPECT_EQ(LibraryFree(), 1);
}

}  // namespace
}  // namespace tolvaneusb
