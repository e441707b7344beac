/*
 * Checks how CreateUsbBackendFor picks a backend from a TOLVANE_USB value: which values lead to
 * the simulator, and which are refused with a message that names the variable.
 */
#include "platform/usb/usb_backend_factory.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/tests/config_home_fixture.h"

namespace platform {
namespace {

TEST(UsbBackendFactory, ChoosesTheSimulatorForSimAutoAndUnset) {
    // With no receiver identity listed, no real backend is ever tried, so auto and unset both fall
    // to the simulator.
    testing::ScopedConfigHome home;  // no receiver identity listed
    const SimFirmwareImage firmware = {{0x0000, {1, 2, 3}}};
    for (const char* choice : {"sim", "auto", "", static_cast<const char*>(nullptr)}) {
        std::string error;
        auto backend = CreateUsbBackendFor(choice, firmware, error);
        ASSERT_NE(backend, nullptr) << (choice ? choice : "(unset)");
        EXPECT_STREQ(backend->Name(), "sim");
        EXPECT_TRUE(error.empty());
        const auto list = backend->ListReceivers();
        ASSERT_EQ(list.size(), 1u);
        // The simulator lists one receiver, still under the loader identity.
        EXPECT_EQ(list[0].productId, kReceiverLoaderProductId);
    }
}

TEST(UsbBackendFactory, RefusesWhatItCannotGiveWithAMessage) {
    struct RefusedCase {
        const char* choice;
        const char* says;
    };
    // Names are matched exactly and case-sensitively, so "SIM" and "usb" are both refused.
    const RefusedCase kCases[] = {{"SIM", "not understood"}, {"usb", "not understood"}};
    for (const auto& c : kCases) {
        std::string error;
        EXPECT_EQ(CreateUsbBackendFor(c.choice, {}, error), nullptr) << c.choice;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_NE(error.find("TOLVANE_USB"), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace platform
