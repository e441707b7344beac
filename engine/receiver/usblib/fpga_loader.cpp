// FPGA configuration: begin (0x31), the bitstream in packets of 0x20 and up to 63 bytes,
// end (0x42) and its status. Bytes are descrambled with the key stream, which runs on
// across packet boundaries, and sent with their bit order reversed.

#include <algorithm>
#include <filesystem>
#include <utility>

#include "engine/receiver/usblib/device_context.h"
#include "engine/receiver/usblib/keygen48.h"
#include "platform/regular_file.h"

namespace tolvaneusb {
namespace {

constexpr std::uint8_t kCmdFpgaBegin = 0x31;
constexpr std::uint8_t kCmdFpgaData = 0x20;
constexpr std::uint8_t kCmdFpgaEnd = 0x42;
constexpr std::size_t kPacketDataBytes = 63;
constexpr std::uint8_t kFpgaConfigured = 1;
constexpr std::uint8_t kFpgaError17 = 17;
constexpr std::uint8_t kFpgaError18 = 18;
// The largest bitstream read: many times what a receiver's FPGA takes (a few hundred KiB).
constexpr std::uint64_t kMaxBitstreamBytes = std::uint64_t{16} << 20;

}  // namespace

int CUsbDeviceContext::ConfigureFpga(const char* name, const std::uint8_t* keyRecord) {
    fileError_.clear();
    if (!firmwareLoaded_) return 3;
    if (name == nullptr) return 1;
    const std::uint8_t begin[] = {kCmdFpgaBegin};
    WriteCommand(begin);
    fpgaConfigured_ = false;
    // Without a key record the seed is 0, whose key stream is all zeros: bit reversal only.
    CKeygen48 keys(keyRecord ? CKeygen48::SeedOf(std::span<const std::uint8_t, 8>(keyRecord, 8)) : 0);
    std::filesystem::path path = name;
    if (keyRecord) {
        if (env_.moduleFolder.empty()) return 1;
        path = env_.moduleFolder / (std::string(name) + ".sbs");
    }
    // A regular file only: a device or a FIFO in its place would be read for ever or waited on.
    // Result 1 either way; a file that is there but refused is named.
    platform::FileRead bitstream = platform::ReadRegularFile(path, kMaxBitstreamBytes);
    if (!bitstream.ok()) {
        fileError_ = std::move(bitstream.why);
        return 1;
    }
    std::array<std::uint8_t, 1 + kPacketDataBytes> packet;
    packet[0] = kCmdFpgaData;
    for (std::size_t at = 0; at < bitstream.bytes.size(); at += kPacketDataBytes) {
        const std::size_t n = std::min(kPacketDataBytes, bitstream.bytes.size() - at);
        for (std::size_t i = 0; i < n; ++i) {
            const auto b = static_cast<std::uint8_t>(bitstream.bytes[at + i]);
            packet[i + 1] = ReverseBits(static_cast<std::uint8_t>(b ^ keys.NextByte()));
        }
        if (!WriteCommand(std::span(packet).first(n + 1))) return 2;
    }
    const std::uint8_t end[] = {kCmdFpgaEnd};
    std::array<std::uint8_t, 2> status{};
    if (!WriteCommand(end) || !ReadReply(status)) return 2;
    switch (status[1]) {
    case kFpgaConfigured: {
        fpgaConfigured_ = true;
        // The receiver forgets attenuator and preselector when it is configured.
        const std::uint8_t frontEnd[] = {0x64, frontEnd_};
        WriteCommand(frontEnd);
        return 0;
    }
    case kFpgaError17: return 4;
    case kFpgaError18: return 5;
    default: return 2;
    }
}

}  // namespace tolvaneusb
