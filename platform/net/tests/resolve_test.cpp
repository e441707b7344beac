#include "platform/net/resolve.h"

#include <gtest/gtest.h>

#include "platform/net/ipv4.h"

namespace {

// Only names the resolver answers without a name server, so the test never waits on one.
TEST(ResolveIpv4, GivesTheAddressOfADottedQuadAndNothingForAnEmptyName) {
    const auto address = platform::ResolveIpv4("127.0.0.9");
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(platform::Ipv4Text(*address), "127.0.0.9");
    EXPECT_FALSE(platform::ResolveIpv4("").has_value());
}

}  // namespace
