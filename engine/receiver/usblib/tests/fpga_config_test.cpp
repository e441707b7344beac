/*
 * Checks what FpgaConfig returns and sends on the simulated receiver. A load before the firmware
 * gives 3, and a missing, non-regular or null file gives 1. Bytes the receiver refuses, or no
 * status at all, give 2, device statuses 17 and 18 give 4 and 5, and a good bitstream gives 0.
 * File bytes go out bit-reversed in command writes that start with 0x20 and carry at most 63 data
 * bytes each, and every load ends with the single byte 0x42.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/receiver/usblib/fpga_keys.h"
#include "engine/receiver/usblib/keygen48.h"
#include "engine/receiver/usblib/tests/library_fixture.h"
#include "testsupport/scratch_folder.h"

namespace tolvaneusb {
namespace {

using Bytes = std::vector<std::uint8_t>;

class FpgaConfig : public testing::LibraryTest {
protected:
    // Keeps the command writes that start with the data marker 0x20; Commands() holds no empty
    // writes, so c[0] always exists, and it includes refused writes.
    std::vector<Bytes> DataPackets() const {
        std::vector<Bytes> out;
        for (const auto& c : Commands())
            if (c[0] == 0x20) out.push_back(c);
        return out;
    }
};

TEST_F(FpgaConfig, BeforeFirmwareGivesThreeAndSendsNothing) {
    // The receiver is opened but gets no firmware, so the load stops before any command write.
    Start();
    ASSERT_EQ(table_.Open(), 1);
    EXPECT_EQ(table_.FpgaConfig(kFpgaBitstreamNames[0], kFpgaKeyRecords[0].data()), 3);
    EXPECT_TRUE(Commands().empty());
}

TEST_F(FpgaConfig, PlainFilesGoOutInPacketsOfAtMost63BitReversedBytes) {
    Start();
    OpenLoaded();
    const testsupport::ScratchFolder scratch("tolvane-fpga");
    const auto path = scratch.Path() / "bitstream";
    // Pairs of file size and expected packet count at 63 data bytes per packet: 64 bytes gives 63
    // then 1, and 127 gives 63, 63 then 1.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {63, 1}, {64, 2}, {127, 3}};
    for (auto [bytes, packets] : cases) {
        Bytes content(bytes);
        // Content 11, 48, 85 and so on as uint8, so most bytes differ from their bit reversal.
        for (int i = 0; i < bytes; ++i) content[i] = static_cast<std::uint8_t>(i * 37 + 11);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(content.data()), bytes);
        // The log grows over the loop, so only packets after this count belong to this case.
        const auto before = DataPackets().size();
        // The bytes match no bitstream: the receiver answers status 2.
        EXPECT_EQ(table_.FpgaConfig(path.c_str(), nullptr), 2) << bytes;
        const auto all = DataPackets();
        ASSERT_EQ(all.size() - before, static_cast<std::size_t>(packets)) << bytes;
        Bytes sent;
        for (auto p = all.begin() + static_cast<std::ptrdiff_t>(before); p != all.end(); ++p) {
            EXPECT_LE(p->size(), 64u);
            // Byte 0 is the 0x20 marker, so the payload is bytes 1 to the end.
            sent.insert(sent.end(), p->begin() + 1, p->end());
        }
        ASSERT_EQ(sent.size(), content.size());
        for (int i = 0; i < bytes; ++i) EXPECT_EQ(sent[i], ReverseBits(content[i])) << i;
        const auto sentAll = Commands();
        // Even a zero-byte file, which sends no data packet, ends with the 0x42 write.
        EXPECT_EQ(sentAll.back(), Bytes{0x42});
    }
    std::filesystem::remove(path);
    // The file was just removed, so the path is now missing.
    EXPECT_EQ(table_.FpgaConfig("/nonexistent/tolvane.sbs", nullptr), 1);
    EXPECT_EQ(table_.FpgaConfig("no-such-bitstream", kFpgaKeyRecords[0].data()), 1);
    EXPECT_EQ(table_.FpgaConfig(nullptr, nullptr), 1);
}

// A bitstream that is there but is no regular file gives 1, as a missing one does, and is
// named with what it is, never waited on (a FIFO) or read (/dev/zero). Each load's outcome
// replaces the last one's reason.
TEST_F(FpgaConfig, ABitstreamThatIsNotARegularFileGivesOneAndIsNamed) {
    Start();
    OpenLoaded();
    const testsupport::ScratchFolder scratch("tolvane-fpga");
    const std::string fifo = (scratch.Path() / "fifo").string();
    // A FIFO in the scratch folder; opening it for reading would block until a writer appears.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = std::filesystem::temp_directory_path().string();
    const struct {
        std::string path;
        std::string why;
    } kCases[] = {
        {fifo, fifo + " is not a regular file (a FIFO)"},
        {folder, folder + " is not a regular file (a folder)"},
        {"/dev/zero", "/dev/zero is not a regular file (a character device)"},
        {"/nonexistent/tolvane.sbs", ""},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(table_.FpgaConfig(c.path.c_str(), nullptr), 1) << c.path;
        // The last case proves that a missing file leaves the reason empty rather than keeping
        // /dev/zero's text.
        EXPECT_EQ(FileError(), c.why) << c.path;
    }
    std::filesystem::remove(fifo);
    // A successful load clears FileError as well.
    EXPECT_EQ(table_.FpgaConfig(kFpgaBitstreamNames[0], kFpgaKeyRecords[0].data()), 0);
    EXPECT_EQ(FileError(), "");
}

TEST_F(FpgaConfig, GeneratedBitstreamsConfigureEveryRateAndKeepTheFrontEnd) {
    Start();
    OpenLoaded();
    // The front-end settings are made before any load so each load can be seen to resend them.
    ASSERT_EQ(table_.SetAttenuator(1), 1);
    ASSERT_EQ(table_.SetPreselector(4), 1);
    // Counting down means each load changes rateIndex from the previous one, so a stale index
    // would fail.
    for (int rate = kFpgaRateCount - 1; rate >= 0; --rate) {
        EXPECT_EQ(table_.FpgaConfig(kFpgaBitstreamNames[rate], kFpgaKeyRecords[rate].data()), 0) << rate;
        const auto state = sim_->State(0);
        EXPECT_TRUE(state.fpgaConfigured) << rate;
        EXPECT_EQ(state.rateIndex, rate);
        // Two-byte command 0x64, 0x14, the same after every rate.
        EXPECT_EQ(Commands().back(), (Bytes{0x64, 0x14})) << "the front end is sent again";
    }
    // Another rate's key descrambles into bytes the receiver does not take.
    EXPECT_EQ(table_.FpgaConfig(kFpgaBitstreamNames[0], kFpgaKeyRecords[1].data()), 2);
    // The failed load clears the configured flag that the previous successful load set.
    EXPECT_FALSE(sim_->State(0).fpgaConfigured);
}

TEST_F(FpgaConfig, DeviceStatusesGiveTheirCodes) {
    Start();
    OpenLoaded();
    // Device status and expected result: 17 gives 4, 18 gives 5, and any other status, such as 5,
    // gives 2.
    const std::pair<int, int> cases[] = {{17, 4}, {18, 5}, {5, 2}};
    for (auto [status, result] : cases) {
        sim_->Inject(0, platform::SimFault::kFpgaStatus, status);
        EXPECT_EQ(table_.FpgaConfig(kFpgaBitstreamNames[2], kFpgaKeyRecords[2].data()), result) << status;
        EXPECT_FALSE(sim_->State(0).fpgaConfigured) << status;
    }
    // No reply at all is reported as 2, the same as a rejected bitstream.
    sim_->Inject(0, platform::SimFault::kReplyTimeout);
    EXPECT_EQ(table_.FpgaConfig(kFpgaBitstreamNames[2], kFpgaKeyRecords[2].data()), 2) << "no status";
}

}  // namespace
}  // namespace tolvaneusb
