/*
 * Tests the IPv4 text helpers: IsDottedQuad accepts strictly four decimal parts of at most 255,
 * ParseDottedQuad's result prints back through Ipv4Text with leading zeros gone, and NetStartup
 * gives 1.
 */
#include "platform/net/ipv4.h"
#include "platform/net/net_startup.h"

#include <gtest/gtest.h>

namespace {

using platform::IsDottedQuad;

TEST(IsDottedQuad, AcceptsOnlyFourDecimalPartsUpTo255) {
    struct Case {
        const char* text;
        int expected;
    };
    const Case kCases[] = {
        {"192.168.1.10", 1},
        {"255.255.255.255", 1},
        {"0.0.0.0", 1},
        {"127.0.0.1", 1},
        {"010.001.000.9", 1},  // leading zeros are decimal
        {"256.1.1.1", 0},
        {"1.2.3.256", 0},
        {"1.2.3", 0},
        {"1.2.3.4.", 0},
        {"1.2.3.4 ", 0},
        {" 1.2.3.4", 0},
        {"1.2.3.4.5", 0},
        {"0000.1.1.1", 0},
        {"1..2.3", 0},
        {".1.2.3", 0},
        {"+1.2.3.4", 0},
        {"-1.2.3.4", 0},
        {"1.2.3.x", 0},
        {"0x7f.0.0.1", 0},
        {"", 0},
    };
    // The quoted text names the failing case, so surrounding spaces show.
    for (const Case& c : kCases) EXPECT_EQ(IsDottedQuad(c.text), c.expected) << '"' << c.text << '"';
}

TEST(IsDottedQuad, ParsedAddressIsInNetworkOrderAndPrintsBack) {
    const auto a = platform::ParseDottedQuad("010.1.2.255");
    ASSERT_TRUE(a);
    EXPECT_EQ(platform::Ipv4Text(*a), "10.1.2.255");
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&*a);
    EXPECT_EQ(bytes[0], 10);
    EXPECT_EQ(bytes[3], 255);
    EXPECT_EQ(platform::NetStartup(), 1);
}

}  // namespace
