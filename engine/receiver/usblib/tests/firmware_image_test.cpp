/*
 * Checks the built-in firmware table. Records are kept in stored order rather than address order.
 * Each holds 1 to 16 bytes in a 128-byte field that is zeroed past its count, and no two records
 * overlap. The 2680 bytes lie within 0x0000 to 0x0AE8, a 2792-byte span, so 112 addresses in it
 * are never written.
 */
#include "engine/receiver/usblib/firmware_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tolvaneusb {
namespace {

TEST(BuiltInFirmware, HasTheRecordLayoutAndExtent) {
    EXPECT_EQ(kBuiltInFirmware[0].address, 0x0AC0);
    EXPECT_EQ(kBuiltInFirmware[0].count, 10);
    EXPECT_EQ(kBuiltInFirmware[1].address, 0x07F0);
    EXPECT_EQ(kBuiltInFirmware[1].count, 16);
    int total = 0;
    int lowest = 0x10000;
    int end = 0;
    // One counter per 16-bit address, so any address written twice fails.
    std::vector<int> written(0x10000, 0);
    for (const auto& r : kBuiltInFirmware) {
        EXPECT_EQ(r.unused, 0);
        ASSERT_GE(r.count, 1);
        ASSERT_LE(r.count, 16);
        for (int i = r.count; i < 128; ++i) EXPECT_EQ(r.data[i], 0) << "bytes past the count are not part of it";
        total += r.count;
        lowest = std::min<int>(lowest, r.address);
        end = std::max<int>(end, r.address + r.count);
        for (int a = r.address; a < r.address + r.count; ++a) EXPECT_EQ(++written[a], 1) << "overlap at " << a;
    }
    EXPECT_EQ(total, 2680);
    EXPECT_EQ(lowest, 0x0000);
    EXPECT_EQ(end, 0x0AE8);
    const auto segments = BuiltInFirmwareSegments();
    ASSERT_EQ(segments.size(), static_cast<std::size_t>(kBuiltInFirmwareRecords));
    EXPECT_EQ(segments[1].address, 0x07F0);
}

}  // namespace
}  // namespace tolvaneusb
