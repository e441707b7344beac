// Fuzz target for the firmware loader's Intel HEX reading: any bytes, read line by line as
// the loader reads a file. Beyond "no crash", every record handed out must be whole: at
// most 128 data bytes, type 0 records inside the 64 KiB address space, and lines no
// longer than the reader keeps.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "engine/receiver/usblib/hex_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    tolvaneusb::HexLineReader reader(in);
    tolvaneusb::HexRecord record;
    std::string_view line;
    while (reader.Next(line)) {
        if (line.size() > tolvaneusb::kHexMaxLineChars + 2) std::abort();
        switch (tolvaneusb::ParseHexLine(line, record)) {
        case tolvaneusb::HexLineStatus::kData:
            if (record.type != 0 || record.data.size() > tolvaneusb::kHexMaxDataBytes ||
                record.address + record.data.size() > 0x10000)
                std::abort();
            break;
        case tolvaneusb::HexLineStatus::kSkipped:
        case tolvaneusb::HexLineStatus::kUnsupported:
            if (record.data.size() > tolvaneusb::kHexMaxDataBytes) std::abort();
            break;
        case tolvaneusb::HexLineStatus::kMalformed: return 0;  // the loader stops here too
        }
    }
    return 0;
}
