// A program that knows the library only through tolvaneusb.h and libtolvaneusb.so, run on
// the simulated receiver (TOLVANE_USB=sim), with the bitstream files the build wrote next
// to this executable.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "engine/receiver/usblib/fpga_keys.h"
#include "engine/receiver/usblib/tolvaneusb.h"

namespace {

TEST(TolvaneUsbLibrary, DrivesTheSimulatedReceiverThroughItsCInterface) {
    setenv("TOLVANE_USB", "sim", 1);
    LibFunctionTable table;
    // The table is filled with a non-zero pattern, so the calls made through it below work only if
    // TolvaneLibInit wrote its entries.
    std::memset(&table, 0xA5, sizeof table);
    ASSERT_EQ(TolvaneLibInit(&table), 1);
    EXPECT_EQ(table.GetDLLVersion(), 0x3000Au);
    EXPECT_EQ(GetDLLVersion(), 0x3000Au);
    EXPECT_NE(table.StartAsyncInput, nullptr);
    EXPECT_NE(table.StopAsyncInput, nullptr);
    EXPECT_NE(table.GetInputData, nullptr);

    ASSERT_EQ(table.Open(), 1);
    EXPECT_STREQ(GetDeviceName(), "Tolvane HF receiver loader");
    // Front-end commands are refused while the loader firmware is on the device.
    EXPECT_EQ(table.SetAttenuator(1), 0) << "no front-end command before the firmware";
    // After the download the device reports itself as the receiver instead of the loader.
    ASSERT_EQ(table.FirmwareDownload(nullptr), 0);
    EXPECT_STREQ(GetDeviceName(), "Tolvane HF receiver");
    EXPECT_STREQ(GetFriendlyDeviceName(), "Tolvane Tolvane HF receiver");

    // Every rate's bitstream loads with its matching key record. An unknown bitstream name returns
    // 1 instead of 0.
    for (int rate = 0; rate < tolvaneusb::kFpgaRateCount; ++rate)
        EXPECT_EQ(table.FpgaConfig(tolvaneusb::kFpgaBitstreamNames[rate], tolvaneusb::kFpgaKeyRecords[rate].data()), 0)
            << rate;
    EXPECT_EQ(table.FpgaConfig("no-such-bitstream", tolvaneusb::kFpgaKeyRecords[0].data()), 1);

    unsigned char eeprom[12];
    ASSERT_EQ(table.EepromRead(eeprom, 8, 12), 1);
    // The serial is read from the first two EEPROM bytes, little-endian.
    EXPECT_EQ(eeprom[0] | (eeprom[1] << 8), 1001) << "the first simulated receiver's serial";
    EXPECT_EQ(table.EepromWrite(eeprom, 8, 12), -1);
    EXPECT_EQ(table.SetAttenuator(2), 1);
    EXPECT_EQ(table.SetPreselector(3), 1);
    const unsigned char block[5] = {0x02, 0x78, 0x56, 0x34, 0x12};
    // Sio returns bytes 1 to 4 of the block as a little-endian value, so 78 56 34 12 gives
    // 0x12345678.
    EXPECT_EQ(static_cast<unsigned>(table.Sio(block, 5)), 0x12345678u);
    unsigned char reply[2] = {};
    const unsigned char fpgaEnd[1] = {0x42};
    EXPECT_EQ(table.RawCommand(reply, fpgaEnd, 1), 0);

    // A second of the default scene at 125 kS/s, in real time, through the stream entries.
    ASSERT_EQ(table.FpgaConfig(tolvaneusb::kFpgaBitstreamNames[0], tolvaneusb::kFpgaKeyRecords[0].data()), 0);
    struct Counter {
        std::mutex mutex;
        std::condition_variable changed;
        int calls = 0;
    } counter;
    // The unary plus turns the capture-less lambda into a plain function pointer, which the C
    // interface requires.
    auto callback = +[](unsigned char*, void* context) -> int {
        auto& c = *static_cast<Counter*>(context);
        {
            std::lock_guard<std::mutex> hold(c.mutex);
            ++c.calls;
        }
        // The waiter is notified after the lock is released, so it wakes without having to wait
        // for the lock.
        c.changed.notify_all();
        return 0;
    };
    // 6144 bytes is one block of 1024 six-byte frames. At 125 kS/s that is about 122 blocks per
    // second, which is the count awaited below.
    ASSERT_EQ(table.StartAsyncInput(6144, callback, &counter), 1);
    const unsigned char streamOn[5] = {0x01, 0, 0, 0, 0};
    table.Sio(streamOn, 5);
    {
        std::unique_lock<std::mutex> lock(counter.mutex);
        // The 30 s limit only ends a run that hangs.
        EXPECT_TRUE(counter.changed.wait_for(lock, std::chrono::seconds(30), [&] { return counter.calls >= 122; }));
    }
    // The exported function is used here instead of the table entry, so both routes get exercised.
    EXPECT_EQ(StopAsyncInput(), 1);
    TolvaneStreamStatus status;
    ASSERT_EQ(GetStreamStatus(&status), 1);
    EXPECT_GE(status.delivered, 122u);
    EXPECT_EQ(status.streaming, 0);
    // A null status pointer is rejected with 0.
    EXPECT_EQ(GetStreamStatus(nullptr), 0);

    EXPECT_EQ(table.Close(), 1);
    EXPECT_STREQ(GetDeviceName(), "");
    EXPECT_EQ(TolvaneLibFree(), 1);
    // After TolvaneLibFree, opening fails.
    EXPECT_EQ(Open(), 0) << "freed";
}

}  // namespace
