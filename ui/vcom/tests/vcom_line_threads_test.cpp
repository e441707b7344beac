#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/tests/config_home_fixture.h"
#include "ui/vcom/tests/fake_vcom_owner.h"
#include "ui/vcom/tests/line_client.h"
#include "ui/vcom/tests/vcom_exchange.h"
#include "ui/vcom/vcom.h"
#include "ui/vcom/vcom_codes.h"

namespace {

using namespace ui::vcom;
using namespace ui::vcom::testing;

// What a client sees for a frequency read at 7055 kHz: its own frame echoed, then the answer.
Bytes FrequencyExchange() {
    Bytes e = Frame({0x03});
    const Bytes r = Frame({0x03, 0x00, 0x50, 0x05, 0x07, 0x00}, 0xE0, 0xE1);
    e.insert(e.end(), r.begin(), r.end());
    return e;
}

TEST(VComLine, AClientOfThePublishedPathSeesEchoThenReply) {
    platform::testing::ScopedConfigHome config;
    ScopedRuntimeFolder runtime;
    FakeVComOwner owner;
    VCom vcom(owner);
    const std::string name = VComPortName(10, "Tolvane V5");
    EXPECT_EQ(name, (runtime.Path() / "tolvane-vcom10").string());
    ASSERT_TRUE(vcom.Open(name));
    LineClient client(name);
    ASSERT_TRUE(client.IsOpen());
    EXPECT_EQ(client.Exchange(Frame({0x03}), FrequencyExchange().size()), FrequencyExchange());
    // A setting runs on the GUI thread and changes what the next read gives.
    const Bytes set = Frame({0x05, 0x00, 0x00, 0x10, 0x14, 0x00});
    Bytes setReply = set;
    const Bytes ok = Frame({kOk}, 0xE0, 0xE1);
    setReply.insert(setReply.end(), ok.begin(), ok.end());
    EXPECT_EQ(client.Exchange(set, setReply.size()), setReply);
    EXPECT_EQ(owner.tunedHz, 14100000);
    vcom.Close();
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(name)));
}

TEST(VComLine, CloseAndReopenLeaveExactlyOneReader) {
    platform::testing::ScopedConfigHome config;
    ScopedRuntimeFolder runtime;
    FakeVComOwner owner;
    VCom vcom(owner);
    const std::string name = VComPortName(3, "Tolvane V5");
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(vcom.Open(name)) << round;
        ASSERT_TRUE(vcom.Open(name)) << round;  // open over open closes first
        EXPECT_EQ(VCom::LiveReaders(), 1) << round;
        LineClient client(name);
        EXPECT_EQ(client.Exchange(Frame({0x03}), FrequencyExchange().size()), FrequencyExchange()) << round;
        vcom.Close();
        EXPECT_EQ(VCom::LiveReaders(), 0) << round;
    }
}

TEST(VComLine, AFrameIsAnsweredHoweverLongTheGuiThreadIsBusy) {
    platform::testing::ScopedConfigHome config;
    ScopedRuntimeFolder runtime;
    FakeVComOwner owner;
    VCom vcom(owner);
    const std::string name = VComPortName(5, "Tolvane V5");
    ASSERT_TRUE(vcom.Open(name));
    LineClient client(name);
    ASSERT_TRUE(client.Exchange(Frame({0x03}), 0, 0).empty());
    // This (the GUI) thread is held up for seconds; the frame runs once it is free, and is
    // answered.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(client.Collect(FrequencyExchange().size()), FrequencyExchange());
    vcom.Close();
}

TEST(VComLine, ClosingWhileAFrameWaitsForTheGuiThreadDropsIt) {
    platform::testing::ScopedConfigHome config;
    ScopedRuntimeFolder runtime;
    FakeVComOwner owner;
    VCom vcom(owner);
    const std::string name = VComPortName(4, "Tolvane V5");
    ASSERT_TRUE(vcom.Open(name));
    LineClient client(name);
    // The frame reaches the reader, which then waits for this (the GUI) thread however long
    // it takes; Close must end that wait, and the frame must not run.
    const Bytes set = Frame({0x05, 0x00, 0x00, 0x10, 0x14, 0x00});
    ASSERT_TRUE(client.Exchange(set, 0, 0).empty());
    vcom.Close();
    EXPECT_EQ(VCom::LiveReaders(), 0);
    // This thread never ran its events before Close set the stop flag, so the frame cannot
    // have run before it: it is dropped whichever side of the read it was.
    EXPECT_TRUE(owner.calls.empty());
    EXPECT_EQ(owner.tunedHz, 7055000);
}

TEST(VComLine, AConfiguredSerialDeviceIsOpenedInsteadOfALink) {
    platform::testing::ScopedConfigHome config;
    ScopedRuntimeFolder runtime;
    platform::testing::WriteFile(config.Path() / "Quillmarsh s.r.l." / "Tolvane V5.ini",
                                 "[VCom]\nSerialDevice=/dev/tolvane-no-such-port\n");
    EXPECT_EQ(VComPortName(10, "Tolvane V5"), "/dev/tolvane-no-such-port");
    FakeVComOwner owner;
    VCom vcom(owner);
    EXPECT_FALSE(vcom.Open(VComPortName(10, "Tolvane V5")));
    EXPECT_EQ(VCom::LiveReaders(), 0);
    // A setting outside /dev/ is not a device: the link is used.
    platform::testing::WriteFile(config.Path() / "Quillmarsh s.r.l." / "Tolvane V5.ini",
                                 "[VCom]\nSerialDevice=/home/x/link\n");
    EXPECT_EQ(VComPortName(10, "Tolvane V5"), (runtime.Path() / "tolvane-vcom10").string());
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(VComPortName(10, "Tolvane V5"), "");
    EXPECT_FALSE(vcom.Open(""));
}

}  // namespace
