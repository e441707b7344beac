/*
 * Tests how ParseHexLine classifies single Intel HEX lines and how HexLineReader splits a stream
 * into lines. Data records are decoded into an address and bytes; end-of-file and zero
 * extended-linear-address records are skipped; segment address records are unsupported. Anything
 * with a bad checksum, wrong length, a non-hex digit or data past 64 KiB is malformed.
 */
#include "engine/receiver/usblib/hex_file.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace tolvaneusb {
namespace {

TEST(ParseHexLine, TakesOnlyWholeCorrectRecords) {
    struct Case {
        std::string line;
        HexLineStatus status;
    };
    // Checksum example: 03+00+30+00+02+33+7A sums to 0xE2, and 0x100-0xE2 gives 1E. Trailing CR or
    // spaces are accepted, and so are lowercase digits.
    const Case cases[] = {
        {":0300300002337A1E", HexLineStatus::kData},
        {":0300300002337a1e", HexLineStatus::kData},
        {":0300300002337A1E\r", HexLineStatus::kData},
        {":0300300002337A1E  ", HexLineStatus::kData},
        {":00000001FF", HexLineStatus::kSkipped},
        {":020000040000FA", HexLineStatus::kSkipped},
        {":020000021000EC", HexLineStatus::kUnsupported},
        {":0400000300003800C1", HexLineStatus::kUnsupported},
        {"", HexLineStatus::kMalformed},
        {"0300300002337A1E", HexLineStatus::kMalformed},
        {":0300300002337A1F", HexLineStatus::kMalformed},   // checksum
        {":0300300002337A", HexLineStatus::kMalformed},     // too short
        {":0300300002337A1E00", HexLineStatus::kMalformed}, // too long
        {":03003000023G7A1E", HexLineStatus::kMalformed},   // not a digit
        {":", HexLineStatus::kMalformed},
        {":02FFFF000102FD", HexLineStatus::kMalformed},     // runs past 64 KiB
    };
    for (const auto& c : cases) {
        HexRecord record;
        EXPECT_EQ(ParseHexLine(c.line, record), c.status) << '"' << c.line << '"';
    }
    HexRecord record;
    // Address 0x0030 with three bytes, from record type 00.
    ASSERT_EQ(ParseHexLine(":0300300002337A1E", record), HexLineStatus::kData);
    EXPECT_EQ(record.address, 0x0030);
    EXPECT_EQ(record.data, (std::vector<std::uint8_t>{0x02, 0x33, 0x7A}));
}

TEST(HexLineReader, HandsOutLinesAndCutsOverlongOnes) {
    // An end record, an empty line, a 100000-character line and a final line with no newline.
    std::istringstream in(":00000001FF\n\n" + std::string(100000, 'A') + "\nlast");
    HexLineReader reader(in);
    std::string_view line;
    ASSERT_TRUE(reader.Next(line));
    EXPECT_EQ(line, ":00000001FF");
    ASSERT_TRUE(reader.Next(line));
    // An empty line is handed out, not skipped.
    EXPECT_EQ(line, "");
    ASSERT_TRUE(reader.Next(line));
    // The overlong line is cut, and the rest of it is dropped: the next call returns "last".
    EXPECT_LE(line.size(), kHexMaxLineChars + 2);
    HexRecord record;
    EXPECT_EQ(ParseHexLine(line, record), HexLineStatus::kMalformed);
    ASSERT_TRUE(reader.Next(line));
    EXPECT_EQ(line, "last");
    // After the unterminated last line, Next reports the end.
    EXPECT_FALSE(reader.Next(line));
}

}  // namespace
}  // namespace tolvaneusb
