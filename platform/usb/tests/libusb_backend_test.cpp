#include "platform/usb/libusb_backend.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/profile_store.h"
#include "platform/tests/config_home_fixture.h"
#include "platform/usb/usb_backend_factory.h"

namespace platform {
namespace {

// An identity from the open test range that no attached device uses.
constexpr UsbIdentity kAbsent{0x1209, 0xFFF3};

TEST(UsbIdentities, ParsesListsAndRefusesMalformedEntries) {
    struct Case {
        const char* text;
        bool ok;
        std::vector<UsbIdentity> ids;
    };
    const Case kCases[] = {
        {"", true, {}},
        {"  ,\t", true, {}},
        {"04b4:1002", true, {{0x04B4, 0x1002}}},
        {"04B4:1002, 4b4:1003\t1209:2", true, {{0x04B4, 0x1002}, {0x04B4, 0x1003}, {0x1209, 0x0002}}},
        {"04b4", false, {}},
        {"04b4:", false, {}},
        {":1002", false, {}},
        {"04b4:10020", false, {}},
        {"04b4:10g2", false, {}},
        {"04b4:1002 x", false, {}},
    };
    for (const auto& c : kCases) {
        std::string error;
        const auto parsed = ParseUsbIdentities(c.text, error);
        EXPECT_EQ(parsed.has_value(), c.ok) << c.text;
        if (parsed) {
            EXPECT_EQ(*parsed, c.ids) << c.text;
        }
        if (!c.ok) {
            EXPECT_FALSE(error.empty()) << c.text;
        }
    }
    EXPECT_EQ(FormatUsbIdentity({0x04B4, 0x1002}), "04b4:1002");
}

TEST(UsbIdentities, ComeFromTheSettingsFileAndAMalformedListCountsAsEmpty) {
    testing::ScopedConfigHome home;
    EXPECT_TRUE(ConfiguredUsbIdentities().empty());
    ProfileStore settings(kUsbSettingsCompany, kUsbSettingsTitle);
    settings.WriteProfileString(kUsbSettingsSection, kUsbReceiversEntry, "04b4:1002 04b4:1003");
    ASSERT_TRUE(settings.Save());
    EXPECT_EQ(ConfiguredUsbIdentities(), (std::vector<UsbIdentity>{{0x04B4, 0x1002}, {0x04B4, 0x1003}}));
    settings.WriteProfileString(kUsbSettingsSection, kUsbReceiversEntry, "04b4");
    ASSERT_TRUE(settings.Save());
    EXPECT_TRUE(ConfiguredUsbIdentities().empty());
}

// Without a listed receiver attached (or with no identity listed at all) the backend finds
// nothing, opens nothing and still starts and joins its event thread cleanly, in both
// arrival modes.
TEST(LibusbBackend, WithoutAReceiverListsNoneAndOpensNothing) {
    for (const bool pollOnly : {false, true}) {
        for (const auto& ids : {std::vector<UsbIdentity>{}, std::vector<UsbIdentity>{kAbsent}}) {
            std::string error;
            auto backend = LibusbBackend::Create(ids, error, pollOnly);
            ASSERT_NE(backend, nullptr) << error;
            EXPECT_STREQ(backend->Name(), "libusb");
            if (pollOnly) {
                EXPECT_FALSE(backend->HotplugSupported());
            }
            int notifications = 0;
            backend->SetHotplugHandler([&](const UsbDeviceInfo&, bool) { ++notifications; });
            EXPECT_TRUE(backend->ListReceivers().empty());
            std::unique_ptr<UsbDeviceHandle> handle;
            EXPECT_EQ(backend->Open("usb:1-1", handle), UsbStatus::kNotFound);
            EXPECT_EQ(handle, nullptr);
            backend->SetHotplugHandler({});
            EXPECT_EQ(notifications, 0);
        }
    }
}

// Without a listed receiver attached, "auto" takes the simulator; "libusb" takes the USB
// stack all the same once an identity is listed (a program then starts without a receiver,
// and one plugged in later is found), and is refused only with none listed.
TEST(UsbBackendFactory, AutoFallsBackToTheSimulatorWhenNoListedReceiverIsAttached) {
    testing::ScopedConfigHome home;
    for (const char* listed : {"", "1209:fff3"}) {
        ProfileStore settings(kUsbSettingsCompany, kUsbSettingsTitle);
        settings.WriteProfileString(kUsbSettingsSection, kUsbReceiversEntry, listed);
        ASSERT_TRUE(settings.Save());
        std::string error;
        auto backend = CreateUsbBackendFor("auto", {}, error);
        ASSERT_NE(backend, nullptr) << listed;
        EXPECT_STREQ(backend->Name(), "sim") << listed;

        error.clear();
        auto real = CreateUsbBackendFor("libusb", {}, error);
        if (*listed) {
            ASSERT_NE(real, nullptr) << error;
            EXPECT_STREQ(real->Name(), "libusb");
            EXPECT_TRUE(real->ListReceivers().empty());
            EXPECT_EQ(error, "");
        } else {
            EXPECT_EQ(real, nullptr);
            EXPECT_NE(error.find("no receiver identity is listed"), std::string::npos) << error;
        }
    }
}

}  // namespace
}  // namespace platform
