/*
 * Tests FirmwareDownload. The built-in image is written record by record between holding and
 * releasing the receiver's CPU, after which the library waits for the receiver to come back and
 * opens it again. A HEX file is checked line by line: 0 means loaded and running, 1 a missing or
 * irregular file, 2 a receiver that never returns, 3 a malformed line and 4 a refused record type.
 * A backend named "libusb" makes the library withhold the built-in image and take the HEX path
 * from the options or from the settings file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/receiver/usblib/tests/library_fixture.h"
#include "platform/tests/config_home_fixture.h"
#include "testsupport/scratch_folder.h"

namespace tolvaneusb {
namespace {

using Bytes = std::vector<std::uint8_t>;
// The address the download writes 1 to before the image and 0 to after it, holding and then
// releasing the CPU.
constexpr std::uint16_t kCpuControl = 0xE600;

// One Intel HEX line with a correct checksum.
std::string HexLine(int type, std::uint16_t address, const Bytes& data, bool lower = false) {
    // Each byte is added to the sum as it is written. The checksum brings the low byte of the
    // whole sum to 0, so an end record at address 0 reads :00000001FF (sum 1, checksum 0xFF).
    std::string line = ":";
    unsigned sum = 0;
    auto put = [&](unsigned b) {
        char text[3];
        std::snprintf(text, sizeof text, lower ? "%02x" : "%02X", b & 0xFF);
        line += text;
        sum += b & 0xFF;
    };
    put(static_cast<unsigned>(data.size()));
    put(address >> 8);
    put(address & 0xFF);
    put(static_cast<unsigned>(type));
    for (auto b : data) put(b);
    put((0x100 - (sum & 0xFF)) & 0xFF);
    return line;
}

// The built-in image as HEX lines, in its stored order.
std::vector<std::string> ImageLines(bool lower = false) {
    std::vector<std::string> lines;
    for (const auto& r : kBuiltInFirmware)
        lines.push_back(HexLine(0, r.address, Bytes(r.data, r.data + r.count), lower));
    return lines;
}

class FirmwareDownload : public testing::LibraryTest {
protected:
    std::string WriteHex(const std::vector<std::string>& lines) {
        // A fresh name on each call, so cases within one test never overwrite each other's file.
        const auto path = scratch_.Path() / ("firmware-" + std::to_string(files_++) + ".hex");
        std::ofstream out(path, std::ios::binary);
        for (const auto& l : lines) out << l << '\n';
        return path.string();
    }

    testsupport::ScratchFolder scratch_{"tolvane-hex"};
    int files_ = 0;
};

TEST_F(FirmwareDownload, ImageRecordsLandInStoredOrderWhileTheCpuIsHeld) {
    Start();
    ASSERT_EQ(table_.Open(), 1);
    EXPECT_FALSE(sim_->State(0).running);
    ASSERT_EQ(table_.FirmwareDownload(nullptr), 0);
    const auto controls = Controls();
    // One control write per record, plus the hold and the release.
    ASSERT_EQ(controls.size(), kBuiltInFirmwareRecords + 2u);
    EXPECT_EQ(controls.front().address, kCpuControl);
    EXPECT_EQ(controls.front().bytes, Bytes{1});
    for (int i = 0; i < kBuiltInFirmwareRecords; ++i) {
        const auto& r = kBuiltInFirmware[i];
        ASSERT_EQ(controls[i + 1].address, r.address) << i;
        ASSERT_EQ(controls[i + 1].bytes, Bytes(r.data, r.data + r.count)) << i;
    }
    EXPECT_EQ(controls.back().address, kCpuControl);
    EXPECT_EQ(controls.back().bytes, Bytes{0});
    EXPECT_TRUE(sim_->State(0).running);
    // The download waits for the receiver to come back and opens it again, with no close command
    // in between.
    EXPECT_TRUE(sim_->State(0).open) << "re-opened after it came back";
    for (const auto& c : Commands()) EXPECT_NE(c, Bytes{0xA8}) << "no close command during the download";
    EXPECT_EQ(table_.SetAttenuator(1), 1) << "front-end commands now go out";
}

TEST_F(FirmwareDownload, ReceiverThatNeverComesBackGivesTwoAndStaysClosed) {
    LibraryOptions options;
    options.arrivalTimeoutMs = 100;
    Start(1, options);
    ASSERT_EQ(table_.Open(), 1);
    // The receiver drops away after the download and never returns; an arrivalTimeoutMs of 100
    // keeps the wait short.
    sim_->Inject(0, platform::SimFault::kNoReArrival);
    EXPECT_EQ(table_.FirmwareDownload(nullptr), 2);
    EXPECT_EQ(table_.SetAttenuator(1), 0);
    EXPECT_STREQ(table_.GetDeviceName(), "");
}

TEST_F(FirmwareDownload, HexFilesAreCheckedLineByLine) {
    const auto image = ImageLines();
    const std::string eof = HexLine(1, 0, {});
    // Copies the image and inserts the extra lines before index at, so each bad line sits among
    // good ones.
    auto with = [&](std::vector<std::string> extra, std::size_t at) {
        auto lines = image;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), extra.begin(), extra.end());
        return lines;
    };
    std::string shortLine = HexLine(0, 0x3000, {1, 2});
    shortLine.erase(9, 2);  // count 2, one data byte
    std::string badSum = HexLine(0, 0x3000, {1, 2});
    // Flipping the last digit between 0 and 1 always changes the checksum.
    badSum.back() = badSum.back() == '0' ? '1' : '0';
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        int result;
    };
    // Type 04 lines are passed over and still give 0, while types 02 and 03 are refused with 4.
    const Case cases[] = {
        {"the image", image, 0},
        {"lower case", ImageLines(true), 0},
        {"no colon", with({HexLine(0, 0x3000, {1}).substr(1)}, 0), 3},
        {"empty line", with({""}, 5), 3},
        {"count above 128", with({HexLine(0, 0x3000, Bytes(129, 7))}, 3), 3},
        {"a full 128-byte line", with({HexLine(0, 0x3000, Bytes(128, 7))}, 3), 0},
        {"too few digits", with({shortLine}, 3), 3},
        {"bad checksum", with({badSum}, 3), 3},
        {"type 04 skipped", with({HexLine(4, 0, {0, 0})}, 3), 0},
        {"type 02 refused", with({HexLine(2, 0, {0x10, 0})}, 3), 4},
        {"type 03 refused", with({HexLine(3, 0, {0, 0, 0, 0})}, 3), 4},
        {"lines after the end record are loaded", with({eof}, 100), 0},
    };
    for (const auto& c : cases) {
        // Start and TearDown bracket each case, so no case sees an earlier case's receiver or held
        // CPU.
        Start();
        ASSERT_EQ(table_.Open(), 1) << c.what;
        EXPECT_EQ(table_.FirmwareDownload(WriteHex(c.lines).c_str()), c.result) << c.what;
        const auto state = sim_->State(0);
        if (c.result == 0) {
            EXPECT_TRUE(state.running) << c.what;
        } else {
            EXPECT_TRUE(state.cpuHeld) << c.what << ": a partly loaded program must not run";
            table_.Close();
            EXPECT_EQ(Commands().back(), Bytes{0xA8}) << c.what << ": a later close is not muted";
        }
        TearDown();
    }
}

// A HEX file that is missing or not a regular file gives 1 at once: a FIFO is never waited
// on, /dev/zero never read. One that is there is named with what it is.
TEST_F(FirmwareDownload, MissingHexFileGivesOne) {
    Start();
    ASSERT_EQ(table_.Open(), 1);
    // The scratch file supplies a unique base name, and the FIFO beside it is removed once the
    // cases are done.
    const std::string fifo = WriteHex({}) + ".fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = std::filesystem::temp_directory_path().string();
    const struct {
        std::string path;
        std::string why;
    } kCases[] = {
        {folder, folder + " is not a regular file (a folder)"},
        {"/dev/zero", "/dev/zero is not a regular file (a character device)"},
        {fifo, fifo + " is not a regular file (a FIFO)"},
        {"/nonexistent/tolvane/firmware.hex", ""},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(table_.FirmwareDownload(c.path.c_str()), 1) << c.path;
        // FileError gives the reason text; a path that does not exist leaves it empty.
        EXPECT_EQ(FileError(), c.why) << c.path;
    }
    std::filesystem::remove(fifo);
    EXPECT_TRUE(Controls().empty()) << "the CPU is not touched";
}

// A backend the library takes for real hardware: the simulator under another name.
class RealLookingBackend final : public platform::UsbBackend {
public:
    explicit RealLookingBackend(std::shared_ptr<platform::UsbBackend> inner) : inner_(std::move(inner)) {}
    const char* Name() const override { return "libusb"; }
    std::vector<platform::UsbDeviceInfo> ListReceivers() override { return inner_->ListReceivers(); }
    platform::UsbStatus Open(const std::string& path, std::unique_ptr<platform::UsbDeviceHandle>& out) override {
        return inner_->Open(path, out);
    }
    void SetHotplugHandler(platform::UsbHotplugHandler handler) override {
        inner_->SetHotplugHandler(std::move(handler));
    }

private:
    std::shared_ptr<platform::UsbBackend> inner_;
};

TEST_F(FirmwareDownload, RealReceiverGetsTheConfiguredHexFileNeverTheBuiltInImage) {
    for (const bool configured : {false, true}) {
        platform::SimReceiverOptions simOptions;
        // A 1 ms renumeration delay lets the receiver come back well inside the 5000 ms arrival
        // timeout.
        simOptions.renumerationDelayMs = 1;
        simOptions.firmware = BuiltInFirmwareSegments();
        auto sim = std::make_shared<platform::SimReceiver>(simOptions);
        LibraryOptions options;
        // Wrapped this way, the simulator is taken for hardware, so the built-in image is not
        // offered.
        options.backend = std::make_shared<RealLookingBackend>(sim);
        options.tableName = "";
        options.arrivalTimeoutMs = 5000;
        options.firmwareHexPath = configured ? WriteHex(ImageLines()) : "";
        ASSERT_EQ(LibraryInit(options, &table_), 1);
        ASSERT_EQ(table_.Open(), 1);
        // Without a file the result is 1, as for a missing file, and the simulator's log stays
        // empty.
        EXPECT_EQ(table_.FirmwareDownload(nullptr), configured ? 0 : 1);
        EXPECT_EQ(sim->State(0).running, configured);
        if (!configured) {
            EXPECT_TRUE(sim->Log(0).empty()) << "nothing sent without a file";
        }
        // LibraryInit runs on every pass, so each pass frees the library before the next init.
        LibraryFree();
    }
}

TEST_F(FirmwareDownload, RealReceiversHexFileComesFromTheSettings) {
    platform::testing::ScopedConfigHome home;
    // The INI under the config home's company folder, named after the title, supplies the HEX path
    // through its Firmware section when LibraryOptions gives none.
    platform::testing::WriteFile(home.Path() / kSettingsCompany / (std::string(kSettingsTitle) + ".ini"),
                                 "[Firmware]\nHexFile=" + WriteHex(ImageLines()) + "\n");
    platform::SimReceiverOptions simOptions;
    simOptions.renumerationDelayMs = 1;
    simOptions.firmware = BuiltInFirmwareSegments();
    auto sim = std::make_shared<platform::SimReceiver>(simOptions);
    LibraryOptions options;
    options.backend = std::make_shared<RealLookingBackend>(sim);
    options.tableName = "";
    options.arrivalTimeoutMs = 5000;
    ASSERT_EQ(LibraryInit(options, &table_), 1);
    ASSERT_EQ(table_.Open(), 1);
    EXPECT_EQ(table_.FirmwareDownload(nullptr), 0);
    EXPECT_TRUE(sim->State(0).running);
    LibraryFree();
}

}  // namespace
}  // namespace tolvaneusb
