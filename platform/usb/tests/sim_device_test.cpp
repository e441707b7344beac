/*
 * Tests the simulated receiver device through the same entry points a host uses: vendor control
 * transfers to its loader, command packets to the running firmware, and reads of the replies those
 * commands queue. Running gives a device whose firmware is already started, skipping the loader.
 * Reply, Load, SendFpga and FpgaStatus wrap those entry points. Nearly every case builds a fresh
 * device, so no state carries from one case to the next. The last test feeds seeded random traffic
 * and checks only that lengths and internal buffers stay within their stated bounds.
 */
#include "platform/usb/sim_device.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/usb/sim_bitstreams.h"

namespace platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Two segments, 10 bytes at 0x0AC0 and 16 bytes at 0x07F0; the loader test shows that releasing
// the CPU asks for renumeration only once both are in RAM.
const SimFirmwareImage kImage = {{0x0AC0, Bytes(10, 0x5A)}, {0x07F0, Bytes(16, 0xC3)}};
// The identity block as the EEPROM holds it from address 8: the identity read of 12 bytes from
// 0x0008 returns exactly these bytes, and the wrapping read shows that addresses 0 to 7 and 0xFF
// read as 0xFF.
constexpr std::array<std::uint8_t, 12> kBlock = {0xD2, 0x04, 0, 0, 1, 0, 1, 2, 3, 4, 5, 6};

// Starts the firmware directly, so command tests need no loader sequence; the device is returned
// by value.
SimDevice Running() {
    SimDevice dev(&kImage, kBlock);
    dev.StartFirmware();
    return dev;
}

// An empty result stands for any status other than kOk, so callers cannot tell a missing reply
// from a failed read; 512 bytes holds every reply these tests expect.
Bytes Reply(SimDevice& dev) {
    Bytes buffer(512);
    std::size_t n = 0;
    if (dev.ReadReply(buffer, n) != UsbStatus::kOk) return {};
    buffer.resize(n);
    return buffer;
}

// A host-to-device vendor write (type 0x40, request 0xA0) with the RAM address as value and index
// 0; callers that pass no action get it written to a local.
UsbStatus Load(SimDevice& dev, std::uint16_t address, const Bytes& data, SimCpuAction* action = nullptr) {
    SimCpuAction ignored;
    return dev.Control(0x40, 0xA0, address, 0, data, action ? *action : ignored);
}

struct CommandCase {
    const char* what;
    Bytes sent;
    UsbStatus status;
    Bytes reply;  // empty: nothing queued
};

// The first byte is the command code. In the EEPROM read, the next two bytes are a little-endian
// address and the fourth is a count; the reply is the code, a status of 1, then the data. Commands
// with the wrong length stall with nothing queued, and the unknown code 0x77 is accepted with no
// reply.
const CommandCase kCommands[] = {
    {"front end", {0x64, 0x23}, UsbStatus::kOk, {}},
    {"control block, all 5", {0x53, 0x05, 0x78, 0x56, 0x34, 0x12}, UsbStatus::kOk, {0x53, 0x78, 0x56, 0x34, 0x12, 0x00}},
    {"control block, flags only", {0x53, 0x02}, UsbStatus::kOk, {0x53, 0x00}},
    {"control block, empty", {0x53}, UsbStatus::kOk, {0x53}},
    {"EEPROM identity block", {0x86, 0x08, 0x00, 0x0C}, UsbStatus::kOk,
     {0x86, 0x01, 0xD2, 0x04, 0, 0, 1, 0, 1, 2, 3, 4, 5, 6}},
    {"EEPROM, no bytes", {0x86, 0x08, 0x00, 0x00}, UsbStatus::kOk, {0x86, 0x01}},
    {"EEPROM wraps at its end", {0x86, 0xFF, 0x00, 0x0A}, UsbStatus::kOk,
     {0x86, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xD2}},
    {"close", {0xA8}, UsbStatus::kOk, {}},
    {"FPGA end with nothing loaded", {0x42}, UsbStatus::kOk, {0x42, 0x02}},
    {"unknown code is ignored", {0x77, 0x01}, UsbStatus::kOk, {}},
    {"front end too short", {0x64}, UsbStatus::kStall, {}},
    {"control block too long", {0x53, 1, 2, 3, 4, 5, 6}, UsbStatus::kStall, {}},
    {"EEPROM read too short", {0x86, 0x08, 0x00}, UsbStatus::kStall, {}},
    {"close with a byte", {0xA8, 0x00}, UsbStatus::kStall, {}},
    {"FPGA begin with a byte", {0x31, 0x00}, UsbStatus::kStall, {}},
    {"FPGA end with a byte", {0x42, 0x00}, UsbStatus::kStall, {}},
};

TEST(SimDevice, AnswersEachCommandAsTheFirmwareDoes) {
    for (const auto& c : kCommands) {
        SimDevice dev = Running();
        EXPECT_EQ(dev.Command(c.sent), c.status) << c.what;
        EXPECT_EQ(Reply(dev), c.reply) << c.what;
        // Refused and ignored commands leave a note in the log.
        if (c.status != UsbStatus::kOk || c.sent[0] == 0x77) {
            // Stalled commands and the unknown code both end the log with a kRejected entry.
            EXPECT_EQ(dev.Log().back().kind, SimLogKind::kRejected) << c.what;
        }
    }
}

TEST(SimDevice, FrontEndAndControlBlockSetTheState) {
    SimDevice dev = Running();
    // The high nibble picks the attenuator code and the low nibble the preselector band: 0x23
    // gives 20 dB and band 3, and 0x3A gives 30 dB and band 10.
    dev.Command(Bytes{0x64, 0x23});
    EXPECT_EQ(dev.AttenuatorLossDb(), 20);
    EXPECT_EQ(dev.PreselectorBand(), 3);
    dev.Command(Bytes{0x64, 0x3A});
    EXPECT_EQ(dev.AttenuatorLossDb(), 30);
    EXPECT_EQ(dev.PreselectorBand(), 10);
    dev.Command(Bytes{0x64, 0x5A});  // no such attenuator code: the loss stays
    EXPECT_EQ(dev.AttenuatorLossDb(), 30);

    // 14 MHz at an 80 MHz ADC clock: word = 14e6 / 80e6 * 2^32 = 751619276.8, truncated.
    dev.Command(Bytes{0x53, 0x06, 0xCC, 0xCC, 0xCC, 0x2C});
    // The four bytes after the flags form the tuning word, little-endian: CC CC CC 2C gives
    // 0x2CCCCCCC.
    EXPECT_EQ(dev.TuningWord(), 0x2CCCCCCCu);
    EXPECT_EQ(dev.Flags(), 0x06);
    EXPECT_TRUE(dev.PreamplifierOn());
    // The oscillator is word / 2^32 times the ADC clock: 751619276 / 4294967296 * 80e6 is just
    // under 14e6, within 0.02 Hz.
    EXPECT_NEAR(dev.LocalOscillatorHz(), 14e6, 0.02);
    dev.SetAdcHz(80.001e6);
    // Changing the ADC clock scales the oscillator in proportion, with the tuning word unchanged.
    EXPECT_NEAR(dev.LocalOscillatorHz(), 14e6 * 80.001 / 80, 0.02);
    // A shorter block replaces only the bytes it carries.
    dev.Command(Bytes{0x53, 0x00, 0x00});
    // The flags byte and only the lowest tuning byte are overwritten; the upper three stay 0xCC,
    // 0xCC, 0x2C.
    EXPECT_EQ(dev.TuningWord(), 0x2CCCCC00u);
    EXPECT_EQ(dev.Flags(), 0x00);
}

TEST(SimDevice, InvertedUnitExpectsTheInvertedCode) {
    SimDevice dev = Running();
    dev.WriteEeprom(8 + 4, Bytes{0xFF, 0xFF});
    ASSERT_TRUE(dev.AttenuatorInverted());
    // With the inverted attenuator, codes 0 to 3 map to 30, 20, 10 and 0 dB, the reverse of code
    // times 10; the low nibble 10 only sets the band.
    const int expected[4] = {30, 20, 10, 0};
    for (int code = 0; code < 4; ++code) {
        dev.Command(Bytes{0x64, static_cast<std::uint8_t>(code << 4 | 10)});
        EXPECT_EQ(dev.AttenuatorLossDb(), expected[code]) << code;
    }
}

TEST(SimDevice, InjectedRepliesAndLostReplies) {
    SimDevice dev = Running();
    dev.InjectEepromStatus(5);
    dev.Command(Bytes{0x86, 0x08, 0x00, 0x02});
    // The injected status replaces the status byte, and the two requested data bytes come back as
    // zeros.
    EXPECT_EQ(Reply(dev), (Bytes{0x86, 0x05, 0x00, 0x00}));
    dev.InjectEepromStatus(0);
    dev.InjectReplyTimeout();
    dev.Command(Bytes{0x86, 0x08, 0x00, 0x02});
    Bytes buffer(16);
    std::size_t n = 99;
    EXPECT_EQ(dev.ReadReply(buffer, n), UsbStatus::kTimeout);
    // On a timeout, n is reset to 0 even though it went in as 99.
    EXPECT_EQ(n, 0u);
    // A reply longer than the read: the start arrives, the read says overflow.
    dev.Command(Bytes{0x86, 0x08, 0x00, 0x0C});
    Bytes small(4);
    EXPECT_EQ(dev.ReadReply(small, n), UsbStatus::kOverflow);
    // The buffer receives the first four bytes of the 14-byte reply.
    EXPECT_EQ(small, (Bytes{0x86, 0x01, 0xD2, 0x04}));
    // The reply queue is bounded.
    for (int i = 0; i < 100; ++i) dev.Command(Bytes{0x53});
    int replies = 0;
    while (dev.ReadReply(buffer, n) == UsbStatus::kOk) ++replies;
    // Each bare 0x53 queues a reply, yet only kMaxQueuedReplies of the hundred can be read back.
    EXPECT_EQ(replies, static_cast<int>(SimDevice::kMaxQueuedReplies));
}

TEST(SimDevice, LoaderHoldsLoadsAndStartsOnlyTheRegisteredImage) {
    SimDevice dev(&kImage, kBlock);
    EXPECT_FALSE(dev.IsRunning());
    // Without StartFirmware, commands fail with kError, and RAM writes stall until the CPU is held
    // by writing 1 to its control address.
    EXPECT_EQ(dev.Command(Bytes{0x53}), UsbStatus::kError) << "no firmware runs yet";
    EXPECT_EQ(Load(dev, 0x0AC0, kImage[0].bytes), UsbStatus::kStall) << "RAM write while running";

    struct ControlCase {
        std::uint8_t type, request;
        std::uint16_t value, index;
        std::size_t length;
    };
    const ControlCase kRefused[] = {
        {0xC0, 0xA0, 0x0000, 0, 1},    // direction in
        {0x40, 0xA1, 0x0000, 0, 1},    // another request
        {0x40, 0xA0, 0x0000, 1, 1},    // index not 0
        {0x40, 0xA0, 0x3FF8, 0, 16},   // past the 16 KiB RAM
        {0x40, 0xA0, 0xFFFF, 0, 128},  // far past it
        {0x40, 0xA0, 0x0000, 0, 129},  // too long
        {0x40, 0xA0, 0xE600, 0, 2},    // CPU control is one byte
    };
    // Holds the CPU, so that each refusal below comes from the transfer itself and not from the
    // CPU running.
    Load(dev, SimDevice::kCpuControlAddress, Bytes{1});
    for (const auto& c : kRefused) {
        SimCpuAction action;
        EXPECT_EQ(dev.Control(c.type, c.request, c.value, c.index, Bytes(c.length, 7), action),
                  UsbStatus::kStall)
            << c.value << " " << c.length;
    }
    SimCpuAction action;
    EXPECT_EQ(dev.Control(0x40, 0xA0, 0, 0, {}, action), UsbStatus::kStall) << "no data";
    // RAM runs from 0x0000 to 0x3FFF: 16 bytes at 0x3FF0 fit, while 16 bytes at 0x3FF8 overrun it.
    EXPECT_EQ(Load(dev, 0x3FF0, Bytes(16, 1)), UsbStatus::kOk) << "last 16 bytes of RAM";

    // Half the image: the release leaves it silent.
    Load(dev, 0x0AC0, kImage[0].bytes);
    // Releasing with only the first segment loaded gives kNone, and the firmware does not start.
    Load(dev, SimDevice::kCpuControlAddress, Bytes{0}, &action);
    EXPECT_EQ(action, SimCpuAction::kNone);
    EXPECT_FALSE(dev.IsRunning());

    Load(dev, SimDevice::kCpuControlAddress, Bytes{1});
    Load(dev, 0x07F0, kImage[1].bytes);
    // The first segment is still in RAM after holding again, so loading the second completes the
    // image and the release asks for renumeration.
    Load(dev, SimDevice::kCpuControlAddress, Bytes{0}, &action);
    EXPECT_EQ(action, SimCpuAction::kRenumerate);

    // Every control transfer is in the log, in order.
    std::vector<std::uint16_t> addresses;
    for (const auto& e : dev.Log())
        if (e.kind == SimLogKind::kControl) addresses.push_back(e.address);
    ASSERT_GE(addresses.size(), 4u);
    EXPECT_EQ(addresses.front(), 0x0AC0);
    EXPECT_EQ(addresses.back(), SimDevice::kCpuControlAddress);
    // Every Control call is logged as kControl, refused ones too: the stalled first load, the
    // hold, 7 refused, the empty transfer, the 0x3FF0 write, and five loader steps make 16.
    EXPECT_EQ(addresses.size(), 1 + 1 + std::size(kRefused) + 1 + 1 + 1 + 1 + 1 + 1 + 1);
}

// Sends `bytes` as 0x20 packets of the given data sizes, cycling through them.
void SendFpga(SimDevice& dev, std::span<const std::uint8_t> bytes, std::vector<std::size_t> sizes) {
    // Packets take the sizes in turn, and the last is cut to what remains: sizes {1, 17, 63, 40}
    // send 1, 17, 63, 40, 1, 17 and so on.
    std::size_t at = 0;
    for (std::size_t i = 0; at < bytes.size(); ++i) {
        const std::size_t n = std::min(sizes[i % sizes.size()], bytes.size() - at);
        Bytes packet{0x20};
        packet.insert(packet.end(), bytes.begin() + at, bytes.begin() + at + n);
        dev.Command(packet);
        at += n;
    }
}

std::uint8_t FpgaStatus(SimDevice& dev) {
    dev.Command(Bytes{0x42});
    const Bytes reply = Reply(dev);
    // The end command replies with the code and a status byte; 0 stands for a missing or malformed
    // reply, since a real load reports 1, 2 or an injected value.
    return reply.size() == 2 && reply[0] == 0x42 ? reply[1] : 0;
}

TEST(SimDevice, FpgaAccumulatesAcrossPacketsAndAnswersEveryStatus) {
    for (int r = 0; r < 5; ++r) {
        SimDevice dev = Running();
        dev.Command(Bytes{0x31});
        SendFpga(dev, SimBitstream(r), {63});
        EXPECT_EQ(FpgaStatus(dev), 1) << r;
        EXPECT_TRUE(dev.FpgaConfigured());
        EXPECT_EQ(dev.RateIndex(), r);
        // Bitstream r sets rate index r and a sample rate of 125 kHz times 2^r, from 125 kHz to 2
        // MHz.
        EXPECT_EQ(dev.SampleRateHz(), 125000.0 * (1 << r));
    }

    const auto stream = SimBitstream(2);
    Bytes flipped(stream.begin(), stream.end());
    flipped[2000] ^= 0x01;
    Bytes reversed(stream.begin(), stream.end());
    for (auto& b : reversed) {
        std::uint8_t v = 0;
        for (int i = 0; i < 8; ++i) v |= ((b >> i) & 1) << (7 - i);
        b = v;
    }
    Bytes shortByOne(stream.begin(), stream.end() - 1);
    struct FpgaCase {
        const char* what;
        Bytes bytes;
        std::vector<std::size_t> sizes;
        int injected;
        std::uint8_t status;
    };
    // Only a bit-exact stream, whatever its packet sizes, gives status 1; an injected status is
    // reported as given, and any status other than 1 leaves the FPGA unconfigured.
    const FpgaCase kCases[] = {
        {"uneven packets", Bytes(stream.begin(), stream.end()), {1, 17, 63, 40}, 0, 1},
        {"one bit wrong", flipped, {63}, 0, 2},
        {"bit-reversed", reversed, {63}, 0, 2},
        {"one byte short", shortByOne, {63}, 0, 2},
        {"injected 17", Bytes(stream.begin(), stream.end()), {63}, 17, 17},
        {"injected 18", Bytes(stream.begin(), stream.end()), {63}, 18, 18},
        {"injected other", Bytes(stream.begin(), stream.end()), {63}, 9, 9},
    };
    for (const auto& c : kCases) {
        SimDevice dev = Running();
        if (c.injected) dev.InjectFpgaStatus(static_cast<std::uint8_t>(c.injected));
        dev.Command(Bytes{0x31});
        SendFpga(dev, c.bytes, c.sizes);
        EXPECT_EQ(FpgaStatus(dev), c.status) << c.what;
        EXPECT_EQ(dev.FpgaConfigured(), c.status == 1) << c.what;
    }

    // A packet without data or with 64 bytes marks the load bad, even if the rest is right.
    for (std::size_t bad : {std::size_t{0}, std::size_t{64}}) {
        SimDevice dev = Running();
        dev.Command(Bytes{0x31});
        // Data packets carry 1 to 63 bytes; an empty or 64-byte packet stalls and marks the load
        // bad until the next begin.
        EXPECT_EQ(dev.Command(Bytes(1 + bad, 0x20)), UsbStatus::kStall);
        EXPECT_TRUE(dev.FpgaLoadBad());
        SendFpga(dev, stream, {63});
        EXPECT_EQ(FpgaStatus(dev), 2) << bad;
        // Begin clears the accumulator and the bad mark.
        dev.Command(Bytes{0x31});
        SendFpga(dev, stream, {63});
        EXPECT_EQ(FpgaStatus(dev), 1) << bad;
    }

    // Begin after a good load unconfigures and stops the stream; close stops it and keeps
    // the configuration.
    SimDevice dev = Running();
    dev.Command(Bytes{0x31});
    SendFpga(dev, stream, {63});
    FpgaStatus(dev);
    dev.Command(Bytes{0x53, 0x01});
    Reply(dev);
    EXPECT_TRUE(dev.StreamEnabled());
    dev.Command(Bytes{0xA8});
    EXPECT_FALSE(dev.StreamEnabled());
    EXPECT_TRUE(dev.FpgaConfigured());
    dev.Command(Bytes{0x53, 0x01});
    dev.Command(Bytes{0x31});
    // A begin after a good load both stops the stream and clears the configuration, while close
    // (0xA8) kept the configuration.
    EXPECT_FALSE(dev.StreamEnabled());
    EXPECT_FALSE(dev.FpgaConfigured());
}

// Whatever arrives, the model answers with a status and stays within its memory (the
// sanitizer builds check the second half).
TEST(SimDevice, SurvivesArbitraryBytes) {
    std::uint64_t state = 12345;
    auto next = [&] {
        // A 64-bit linear congruential generator with a fixed seed, so every run sends the same
        // traffic; each call returns the top 31 bits of its state.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state >> 33);
    };
    const std::uint8_t kCodes[] = {0x64, 0x53, 0x86, 0xA8, 0x31, 0x20, 0x42, 0x00, 0xFF};
    for (int held = 0; held < 2; ++held) {
        SimDevice dev = Running();
        // The first pass runs with the CPU released (0) and the second with it held (1), so the
        // loader sees the random writes in both states.
        Load(dev, SimDevice::kCpuControlAddress, Bytes{static_cast<std::uint8_t>(held)});
        for (int i = 0; i < 20000; ++i) {
            Bytes bytes(next() % 200);
            for (auto& b : bytes) b = static_cast<std::uint8_t>(next());
            if (!bytes.empty() && next() % 2) bytes[0] = kCodes[next() % std::size(kCodes)];
            SimCpuAction action;
            if (next() % 4 == 0) {
                const auto address = static_cast<std::uint16_t>(next());
                // Writes that would land on the CPU control address go to 0 instead, so the held
                // or released state stays as set above.
                dev.Control(0x40, 0xA0, address == SimDevice::kCpuControlAddress ? 0 : address, 0, bytes, action);
            } else {
                dev.Command(bytes);
            }
            Bytes reply(next() % 300);
            std::size_t n = 0;
            // Buffers of 0 to 299 bytes test that a reply never reports more bytes than the buffer
            // can take.
            dev.ReadReply(reply, n);
            ASSERT_LE(n, reply.size());
        }
        EXPECT_LE(dev.FpgaBytes(), SimDevice::kMaxFpgaBytes);
        EXPECT_LE(dev.Log().size(), SimDevice::kMaxLogEntries);
    }
}

}  // namespace
}  // namespace platform
