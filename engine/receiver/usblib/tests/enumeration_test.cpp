/*
 * Checks how a slot's name is built from its EEPROM block. Also checks that EnumDevices probes
 * free receivers, leaves alone those held by another program or by the caller, and on later calls
 * copies its cached records unless forced.
 */
#include <gtest/gtest.h>

#include "engine/receiver/usblib/device_names.h"
#include "engine/receiver/usblib/tests/library_fixture.h"

namespace tolvaneusb {
namespace {

TEST(SlotNameFromEeprom, GivesSerialAndNameBytesOrPreProduction) {
    struct Case {
        std::array<std::uint8_t, 12> block;
        const char* name;
    };
    // Bytes 0 and 1 form a signed serial, low byte first, printed in five places: 0x04D2 gives
    // 01234 and 0xFFFE gives -0002. 0xFF 0xFF marks a pre-production unit. Bytes 6..11 give three
    // hex words, each pair low byte first, with the last pair printed first. Bytes 2..5 take no
    // part in the name.
    const Case cases[] = {
        {{0xFF, 0xFF, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6}, "Pre-production unit"},
        {{0xD2, 0x04, 0, 0, 0, 0, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06}, "01234-0605-0403-0201"},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "00000-0000-0000-0000"},
        {{0xFE, 0xFF, 0, 0, 0, 0, 0xAB, 0xCD, 0xEF, 0x10, 0x32, 0x54}, "-0002-5432-10EF-CDAB"},
    };
    for (const auto& c : cases) EXPECT_EQ(SlotNameFromEeprom(c.block), c.name);
}

class Enumeration : public testing::LibraryTest {};

TEST_F(Enumeration, NamesFreeReceiversAndLeavesHeldOnesAlone) {
    Start(3);
    const std::uint8_t preProduction[2] = {0xFF, 0xFF};
    sim_->WriteEeprom(1, 8, preProduction);
    const std::uint8_t named[12] = {0xD2, 0x04, 0, 0, 1, 0, 1, 2, 3, 4, 5, 6};
    sim_->WriteEeprom(2, 8, named);
    std::unique_ptr<platform::UsbDeviceHandle> otherProgram;
    // sim:1 is slot 0 here, so slot 0 stays held and unnamed while slots 1 and 2 are probed.
    ASSERT_EQ(sim_->Open("sim:1", otherProgram), platform::UsbStatus::kOk);

    TolvaneSlotRecord records[8];
    int count = 8;
    EXPECT_EQ(tolvaneusb::EnumDevices(records, &count, 0), 2);
    EXPECT_EQ(count, 2);
    EXPECT_STREQ(records[0].name, "");
    EXPECT_STREQ(records[1].name, "Pre-production unit");
    EXPECT_STREQ(records[2].name, "01234-0605-0403-0201");
    for (int s = 0; s < 8; ++s) EXPECT_EQ(records[s].index, s);
    EXPECT_TRUE(Controls(0).empty()) << "no firmware into a receiver another program holds";
    EXPECT_TRUE(sim_->State(1).running);
    EXPECT_FALSE(sim_->State(1).open) << "closed again";

    // Later calls copy without probing again, unless forced.
    const auto probes = Controls(1).size();
    // With count 2, only the first two slots are copied from the cache, and the result counts the
    // named ones among them.
    count = 2;
    EXPECT_EQ(tolvaneusb::EnumDevices(records, &count, 0), 1) << "slots 0 and 1 copied, one named";
    EXPECT_EQ(Controls(1).size(), probes);
    count = 8;
    EXPECT_EQ(tolvaneusb::EnumDevices(records, &count, 0x100), 2) << "only the force flag's low byte counts";
    EXPECT_EQ(Controls(1).size(), probes);
    EXPECT_EQ(tolvaneusb::EnumDevices(nullptr, &count, 0), 0);
    EXPECT_EQ(tolvaneusb::EnumDevices(records, nullptr, 0), 0);
}

TEST_F(Enumeration, SkipsTheCallersOpenSlot) {
    Start(2);
    ASSERT_EQ(table_.Open(), 1);
    TolvaneSlotRecord records[8];
    int count = 8;
    // Force flag 1 probes again, but the slot the caller has open is reported in use and is never
    // sent firmware.
    EXPECT_EQ(tolvaneusb::EnumDevices(records, &count, 1), 1);
    EXPECT_EQ(records[0].inUse, 1);
    EXPECT_STREQ(records[1].name, "01002-A198-7654-3210");
    EXPECT_TRUE(Controls(0).empty());
}

}  // namespace
}  // namespace tolvaneusb
