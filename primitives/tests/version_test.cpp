/*
 * Calls each variant's version function directly and checks its record: the variant's two letters
 * and two zero bytes in cpuCode, the shared version numbers and texts, and a name text containing
 * the code.
 */
#include "primitives/version.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(VersionRecords, EveryBodyReturnsItsOwnRecordWithTheCommonFields) {
    struct Case {
        const LibVersionRecord* (*body)();
        const char* code;
    };
    const Case cases[] = {{pt_vspVersionInfo, "pt"}, {sa_vspVersionInfo, "sa"},
                          {sb_vspVersionInfo, "sb"}, {sm_vspVersionInfo, "sm"},
                          {sc_vspVersionInfo, "sc"}, {va_vspVersionInfo, "va"},
                          {vb_vspVersionInfo, "vb"}};
    for (const Case& c : cases) {
        const LibVersionRecord* r = c.body();
        ASSERT_NE(r, nullptr);
        // Only two bytes are compared here; the two bytes after them must be zero.
        EXPECT_EQ(std::memcmp(r->cpuCode, c.code, 2), 0) << c.code;
        EXPECT_EQ(r->cpuCode[2], 0);
        EXPECT_EQ(r->cpuCode[3], 0);
        EXPECT_EQ(r->major, 8);
        EXPECT_EQ(r->minor, 1);
        EXPECT_EQ(r->update, 1);
        EXPECT_EQ(r->build, 42291);
        EXPECT_STREQ(r->versionText, "8.1.1 (r42291)");
        EXPECT_STREQ(r->dateText, "Apr 10 2014");
        EXPECT_NE(std::strstr(r->nameText, c.code), nullptr) << r->nameText;
    }
}

}  // namespace
