#pragma once

// Intel HEX reading for the firmware loader: one record per text line,
//   ':' count(2 hex digits) address(4) type(2) data(count x 2) checksum(2)
// with upper- or lower-case digits. Every line is checked in full before anything of it is
// used: the colon, a count of at most 128, exactly count x 2 data digits, and a checksum
// that makes the sum of all bytes 0 mod 256. Trailing spaces and a CR are allowed.

#include <cstdint>
#include <istream>
#include <string_view>
#include <vector>

namespace tolvaneusb {

constexpr std::size_t kHexMaxDataBytes = 128;
// ':' + count + address + type + 128 data bytes + checksum.
constexpr std::size_t kHexMaxLineChars = 1 + 2 + 4 + 2 + 2 * kHexMaxDataBytes + 2;

enum class HexLineStatus {
    kData,         // type 0: `data` goes to `address`
    kSkipped,      // types 1 (end of file), 4, 5 and others the loader does not use
    kUnsupported,  // types 2 and 3 (segment addresses): the loader refuses the file
    kMalformed,    // anything that is not a whole, correct record
};

struct HexRecord {
    std::uint16_t address = 0;
    std::uint8_t type = 0;
    std::vector<std::uint8_t> data;
};

// Parses one line (without its newline).
HexLineStatus ParseHexLine(std::string_view line, HexRecord& record);

// Reads lines from `in` one at a time, keeping at most kHexMaxLineChars + 2 characters of
// a line so that no input can make it hold more; a longer line reads as malformed.
class HexLineReader {
public:
    explicit HexLineReader(std::istream& in) : in_(in) {}
    // False at the end of the input. `line` views the reader's buffer until the next call.
    bool Next(std::string_view& line);

private:
    std::istream& in_;
    std::string buffer_;
};

}  // namespace tolvaneusb
