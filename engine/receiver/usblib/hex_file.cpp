#include "engine/receiver/usblib/hex_file.h"

#include <string>

namespace tolvaneusb {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The byte of two hex digits at `pos`, or -1.
int HexByte(std::string_view text, std::size_t pos) {
    if (pos + 2 > text.size()) return -1;
    const int hi = HexDigit(text[pos]);
    const int lo = HexDigit(text[pos + 1]);
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

}  // namespace

HexLineStatus ParseHexLine(std::string_view line, HexRecord& record) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    if (line.empty() || line[0] != ':' || line.size() > kHexMaxLineChars) return HexLineStatus::kMalformed;
    const int count = HexByte(line, 1);
    if (count < 0 || static_cast<std::size_t>(count) > kHexMaxDataBytes) return HexLineStatus::kMalformed;
    if (line.size() != 1 + 2 + 4 + 2 + 2 * static_cast<std::size_t>(count) + 2) return HexLineStatus::kMalformed;
    // Every byte after the colon, the checksum included, sums to 0 mod 256.
    unsigned sum = 0;
    for (std::size_t pos = 1; pos < line.size(); pos += 2) {
        const int b = HexByte(line, pos);
        if (b < 0) return HexLineStatus::kMalformed;
        sum += static_cast<unsigned>(b);
    }
    if ((sum & 0xFF) != 0) return HexLineStatus::kMalformed;
    record.address = static_cast<std::uint16_t>(HexByte(line, 3) * 256 + HexByte(line, 5));
    record.type = static_cast<std::uint8_t>(HexByte(line, 7));
    record.data.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) record.data[i] = static_cast<std::uint8_t>(HexByte(line, 9 + 2 * i));
    switch (record.type) {
    case 0:
        // A record running past the 64 KiB address space names no real place.
        if (record.address + record.data.size() > 0x10000) return HexLineStatus::kMalformed;
        return HexLineStatus::kData;
    case 2:
    case 3: return HexLineStatus::kUnsupported;
    default: return HexLineStatus::kSkipped;
    }
}

bool HexLineReader::Next(std::string_view& line) {
    buffer_.clear();
    std::streambuf* source = in_.rdbuf();
    if (source == nullptr) return false;
    bool any = false;
    bool overlong = false;
    for (;;) {
        const auto c = source->sbumpc();
        if (c == std::char_traits<char>::eof()) break;
        any = true;
        if (c == '\n') break;
        if (buffer_.size() < kHexMaxLineChars + 2) buffer_.push_back(static_cast<char>(c));
        else overlong = true;
    }
    // What was cut off is unknown, so the line cannot be a record: hand back one that
    // fails the colon test.
    if (overlong) buffer_.assign(1, '?');
    line = buffer_;
    return any;
}

}  // namespace tolvaneusb
