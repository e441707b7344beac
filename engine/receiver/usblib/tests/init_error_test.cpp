// Why the library did not start: each reason in words for the user, with what to do about it,
// and nothing left over after a start that succeeds.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "engine/receiver/usblib/firmware_image.h"
#include "engine/receiver/usblib/library.h"
#include "engine/receiver/usblib/slot_table.h"
#include "platform/usb/sim_receiver.h"

namespace tolvaneusb {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUdevRule = "platform/usb/udev/60-tolvane-receiver.rules";

// TOLVANE_USB and a settings folder of the test's own, put back afterwards.
class LibraryInitError : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"TOLVANE_USB", "XDG_CONFIG_HOME"}) {
            const char* old = std::getenv(name);
            saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        }
        config_ = fs::temp_directory_path() / ("tolvaneusb-init-error-" + std::to_string(getpid()));
        fs::create_directories(config_);
        setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    }
    void TearDown() override {
        LibraryFree();
        for (const auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
        std::error_code ignored;
        fs::remove_all(config_, ignored);
    }
    // The library's own settings: the receivers it may open.
    void ListReceivers(const std::string& pairs) {
        const fs::path folder = config_ / kSettingsCompany;
        fs::create_directories(folder);
        std::ofstream(folder / (std::string(kSettingsTitle) + ".ini")) << "[Usb]\nReceivers=" << pairs << "\n";
    }

    fs::path config_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(LibraryInitError, NamesWhyNoBackendStartedAndTheUdevRuleForRealReceivers) {
    const struct {
        const char* choice;
        const char* receivers;  // null: none listed
        const char* says;
        bool udev;
    } cases[] = {
        {"libusb", nullptr, "TOLVANE_USB=libusb: no receiver identity is listed", true},
        {"sideways", nullptr, "TOLVANE_USB=sideways is not understood: use sim, libusb or auto", false},
    };
    for (const auto& c : cases) {
        setenv("TOLVANE_USB", c.choice, 1);
        if (c.receivers) ListReceivers(c.receivers);
        ASSERT_EQ(LibraryInit({}, nullptr), 0) << c.choice;
        const std::string why = InitError();
        EXPECT_EQ(why.rfind(c.says, 0), 0u) << why;
        EXPECT_EQ(why.find(kUdevRule) != std::string::npos, c.udev) << why;
        EXPECT_EQ(why.find('\n'), std::string::npos) << why;
        EXPECT_EQ(std::string(InitErrorText()), why);
    }
}

// Real receivers asked for and one listed that no device has: the library starts (the
// program goes on without a receiver) and the open finds none, at once.
TEST_F(LibraryInitError, AListedReceiverNotAttachedStartsTheLibraryAndFindsNone) {
    setenv("TOLVANE_USB", "libusb", 1);
    ListReceivers("1209:fff3");
    LibraryOptions options;
    options.tableName = "";  // a table of the test's own
    if (LibraryInit(options, nullptr) != 1) {
        // A machine whose USB stack does not start has no receivers to look for.
        ASSERT_EQ(InitError().rfind("TOLVANE_USB=libusb: the USB stack could not be started", 0), 0u) << InitError();
        GTEST_SKIP() << InitError();
    }
    EXPECT_EQ(InitError(), "");
    EXPECT_EQ(tolvaneusb::Open(), 0);
    TolvaneSlotRecord records[CUsbSlotTable::kSlots];
    int count = CUsbSlotTable::kSlots;
    EXPECT_EQ(tolvaneusb::EnumDevices(records, &count, 1), 0);
}

TEST_F(LibraryInitError, NamesTheSharedTableAndClearsAfterAStart) {
    platform::SimReceiverOptions sim;
    sim.firmware = BuiltInFirmwareSegments();
    LibraryOptions options;
    options.backend = std::make_shared<platform::SimReceiver>(sim);
    options.tableName = "/not/one/component";
    ASSERT_EQ(LibraryInit(options, nullptr), 0);
    const std::string why = InitError();
    EXPECT_EQ(why.rfind("the table of receivers in shared memory could not be had (", 0), 0u) << why;
    EXPECT_NE(why.find("/dev/shm/not/one/component"), std::string::npos) << why;

    options.tableName = "";
    ASSERT_EQ(LibraryInit(options, nullptr), 1);
    EXPECT_EQ(InitError(), "");
}

}  // namespace
}  // namespace tolvaneusb
