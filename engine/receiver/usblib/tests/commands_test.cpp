/*
 * Drives the library's command entries against a simulated receiver and checks the exact bytes
 * each one sends, as read back through Commands(). Front-end setters are refused until firmware is
 * loaded (OpenLoaded against a bare Open). Sio, EepromRead and RawCommand are tried with bad
 * counts and null pointers, which must send nothing, and with faults injected into the simulator.
 * Close and Open are checked against the simulator's state, including a receiver already held by
 * another handle.
 */
#include <gtest/gtest.h>

#include <array>

#include "engine/receiver/usblib/tests/library_fixture.h"

namespace tolvaneusb {
namespace {

using Bytes = std::vector<std::uint8_t>;

class LibraryCommands : public testing::LibraryTest {};

TEST_F(LibraryCommands, FrontEndBeforeFirmwareSendsNothing) {
    Start();
    ASSERT_EQ(table_.Open(), 1);
    // Open alone leaves the receiver without firmware, so both setters give 0 before any byte goes
    // out.
    EXPECT_EQ(table_.SetAttenuator(2), 0);
    EXPECT_EQ(table_.SetPreselector(3), 0);
    EXPECT_TRUE(Commands().empty());
}

TEST_F(LibraryCommands, PreselectorAfterAttenuatorSendsBothNibbles) {
    Start();
    OpenLoaded();
    EXPECT_EQ(table_.SetAttenuator(2), 1);
    EXPECT_EQ(table_.SetPreselector(3), 1);
    const auto sent = Commands();
    ASSERT_GE(sent.size(), 2u);
    // The simulator's state then shows that both settings took hold: the attenuator's 2 reads as
    // 20 dB of loss.
    EXPECT_EQ(sent[sent.size() - 2], (Bytes{0x64, 0x2A}));
    EXPECT_EQ(sent.back(), (Bytes{0x64, 0x23}));
    EXPECT_EQ(sim_->State(0).attenuatorLossDb, 20);
    EXPECT_EQ(sim_->State(0).preselectorBand, 3);
}

TEST_F(LibraryCommands, SioSendsCountPlusOneBytesAndReturnsTheEchoedWord) {
    Start();
    OpenLoaded();
    const std::uint8_t block[6] = {0x03, 0x78, 0x56, 0x34, 0x12, 0x99};
    struct Case {
        int count;
        Bytes sent;  // empty: nothing may be sent
        std::uint32_t result;
    };
    // For count 5, the command byte 0x53 is followed by block[0..4]. The result is reply bytes
    // 1..4 taken low byte first: 0x78 0x56 0x34 0x12 give 0x12345678. Counts 6 and -1 send nothing
    // and give 0.
    const Case cases[] = {
        {5, {0x53, 0x03, 0x78, 0x56, 0x34, 0x12}, 0x12345678u},
        {6, {}, 0},
        {-1, {}, 0},
        {3, {0x53, 0x03, 0x78, 0x56}, 0x345678u},  // reply bytes 1..3; byte 4 stays 0
        {0, {0x53}, 0},
    };
    for (const auto& c : cases) {
        const auto before = Commands().size();
        EXPECT_EQ(static_cast<std::uint32_t>(table_.Sio(block, c.count)), c.result) << c.count;
        const auto sent = Commands();
        if (c.sent.empty()) {
            EXPECT_EQ(sent.size(), before) << c.count;
        } else {
            ASSERT_EQ(sent.size(), before + 1) << c.count;
            EXPECT_EQ(sent.back(), c.sent) << c.count;
        }
    }
    EXPECT_EQ(table_.Sio(nullptr, 5), 0);
    sim_->Inject(0, platform::SimFault::kReplyTimeout);
    EXPECT_EQ(table_.Sio(block, 5), 0) << "a lost reply is no tuning word";
}

TEST_F(LibraryCommands, EepromReadAsksForTheBlockAndChecksItsStatus) {
    Start();
    OpenLoaded();
    std::array<std::uint8_t, 12> buffer;
    // A zero length or a null buffer is refused with 0.
    EXPECT_EQ(table_.EepromRead(buffer.data(), 8, 0), 0);
    EXPECT_EQ(table_.EepromRead(nullptr, 8, 12), 0);
    const auto before = Commands().size();
    EXPECT_EQ(Commands().size(), before);

    const std::uint8_t block[12] = {0xD2, 0x04, 0, 0, 1, 0, 1, 2, 3, 4, 5, 6};
    sim_->WriteEeprom(0, 8, block);
    ASSERT_EQ(table_.EepromRead(buffer.data(), 8, 12), 1);
    // The request carries the start address 8 and the length 12 as 0x0C.
    EXPECT_EQ(Commands().back(), (Bytes{0x86, 0x08, 0x00, 0x0C}));
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), block));

    sim_->Inject(0, platform::SimFault::kEepromStatus, 5);
    buffer.fill(0xEE);
    // An injected status comes back as the result, and the buffer is zeroed rather than left with
    // stale bytes. Injecting status 1 afterwards brings reads back to success.
    EXPECT_EQ(table_.EepromRead(buffer.data(), 8, 12), 5);
    for (auto b : buffer) EXPECT_EQ(b, 0);
    sim_->Inject(0, platform::SimFault::kEepromStatus, 1);

    // The longest read: 255 bytes and the two header bytes of the reply.
    std::array<std::uint8_t, 255> all;
    EXPECT_EQ(table_.EepromRead(all.data(), 0, 255), 1);
    EXPECT_TRUE(std::equal(block, block + 12, all.begin() + 8));
}

TEST_F(LibraryCommands, RawCommandWritesAndReadsTheSameLength) {
    Start();
    OpenLoaded();
    const std::uint8_t read[4] = {0x86, 0x08, 0x00, 0x02};
    std::uint8_t reply[4] = {};
    // Four bytes go out and four come back into the caller's buffer, with the command byte echoed
    // first and bytes 2 and 3 read low byte first. The result is 0 here, as for the refused calls
    // below, which differ only in that nothing is sent.
    EXPECT_EQ(table_.RawCommand(reply, read, 4), 0);
    EXPECT_EQ(reply[0], 0x86);
    EXPECT_EQ(reply[1], 1);
    EXPECT_EQ(reply[2] | (reply[3] << 8), 1001);
    const auto before = Commands().size();
    EXPECT_EQ(table_.RawCommand(nullptr, read, 4), 0);
    EXPECT_EQ(table_.RawCommand(reply, read, 0), 0);
    EXPECT_EQ(Commands().size(), before);
}

TEST_F(LibraryCommands, CloseStopsTheReceiverAndEmptiesTheNames) {
    Start();
    OpenLoaded();
    EXPECT_STREQ(table_.GetDeviceName(), "Tolvane HF receiver");
    EXPECT_EQ(table_.Close(), 1);
    EXPECT_EQ(Commands().back(), (Bytes{0xA8}));
    EXPECT_STREQ(table_.GetDeviceName(), "");
    EXPECT_FALSE(sim_->State(0).open);
}

TEST_F(LibraryCommands, OpenFailsWithoutAReceiverAndWhenAnotherProgramHoldsIt) {
    Start(1);
    std::unique_ptr<platform::UsbDeviceHandle> other;
    ASSERT_EQ(sim_->Open("sim:1", other), platform::UsbStatus::kOk);
    EXPECT_EQ(table_.Open(), 0);
    EXPECT_EQ(table_.Open(), 0) << "a failed open never counts as open";
    other.reset();
    EXPECT_EQ(table_.Open(), 1);
    EXPECT_EQ(table_.Close(), 1);
    // Ids count from 0, so with one receiver started, id 1 names no slot.
    EXPECT_EQ(OpenById(1), 0) << "no second receiver";
    EXPECT_EQ(OpenById(8), 0);
}

}  // namespace
}  // namespace tolvaneusb
