/*
 * Models the receiver's hardware: EEPROM, RAM, a CPU that can be held, the FPGA load and the
 * front-end registers. While the CPU is held, Control writes vendor control requests into RAM.
 * Releasing the CPU with the accepted firmware in RAM sets a renumerate action, which the caller
 * acts on. Once firmware is alive, Command parses bulk commands, updates state and queues replies
 * that ReadReply hands back oldest first. Every step is logged in a bounded log, and injected
 * faults can swallow a reply or override a status.
 */
#include "platform/usb/sim_device.h"

#include <algorithm>
#include <cstdio>

#include "platform/usb/sim_bitstreams.h"

namespace platform {
namespace {

// The first byte of a bulk command selects its case in Command.
constexpr std::uint8_t kCmdFrontEnd = 0x64;
constexpr std::uint8_t kCmdSio = 0x53;
constexpr std::uint8_t kCmdEepromRead = 0x86;
constexpr std::uint8_t kCmdClose = 0xA8;
constexpr std::uint8_t kCmdFpgaBegin = 0x31;
constexpr std::uint8_t kCmdFpgaData = 0x20;
constexpr std::uint8_t kCmdFpgaEnd = 0x42;
// A data packet carries at most 63 bytes after its code byte.
constexpr std::size_t kMaxFpgaPacketData = 63;
// The control block: the flags byte plus the four bytes of the tuning word.
constexpr std::size_t kMaxSioBytes = 5;

// FPGA end statuses: 1 configured, 2 no match; 17 and 18 are the two configuration errors.
constexpr std::uint8_t kFpgaConfigured = 1;
constexpr std::uint8_t kFpgaNoMatch = 2;
constexpr std::uint8_t kEepromOk = 1;

// Formats a byte as "0x" and two uppercase hex digits, for example 0xA8 gives "0xA8".
std::string Hex(std::uint8_t b) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", b);
    return text;
}

}  // namespace

// The EEPROM starts erased to 0xFF except for the 12-byte block, and PowerOn then zeroes RAM.
SimDevice::SimDevice(const SimFirmwareImage* acceptedFirmware,
                     std::span<const std::uint8_t, 12> eepromBlock)
    : acceptedFirmware_(acceptedFirmware) {
    eeprom_.fill(0xFF);
    std::copy(eepromBlock.begin(), eepromBlock.end(), eeprom_.begin() + kEepromBlockAddress);
    PowerOn();
}

void SimDevice::PowerOn() {
    ram_.fill(0);
    Reset();
    running_ = false;
    firmwareIntact_ = false;
}

// Unlike PowerOn, this keeps RAM, so the loaded firmware image stays in place.
void SimDevice::StartFirmware() {
    Reset();
    running_ = true;
    firmwareIntact_ = true;
}

// Clears the CPU hold, FPGA and front-end state and any unread replies, but not RAM, the EEPROM or
// the injected fault fields.
void SimDevice::Reset() {
    cpuHeld_ = false;
    fpgaBytes_.clear();
    fpgaLoadBad_ = false;
    fpgaConfigured_ = false;
    rateIndex_ = 0;
    flags_ = 0;
    tuningWord_ = 0;
    attenuatorLossDb_ = 0;
    preselectorBand_ = kBypassBand;
    replies_.clear();
}

void SimDevice::WriteEeprom(std::uint16_t address, std::span<const std::uint8_t> bytes) {
    // Addresses wrap modulo kEepromBytes, so a write that starts at the last byte continues at
    // address 0.
    for (std::size_t i = 0; i < bytes.size(); ++i) eeprom_[(address + i) % kEepromBytes] = bytes[i];
}

bool SimDevice::AttenuatorInverted() const {
    // Both bytes are 0xFF when this part of the block is erased.
    return eeprom_[kEepromBlockAddress + 4] == 0xFF && eeprom_[kEepromBlockAddress + 5] == 0xFF;
}

double SimDevice::LocalOscillatorHz() const {
    // The tuning word is a fraction of the ADC rate in units of 2^-32: a word of 2^30 at 64 MHz
    // gives 16 MHz.
    return static_cast<double>(tuningWord_) * adcHz_ / 4294967296.0;
}

bool SimDevice::FirmwareInRam() const {
    // Without an accepted image nothing matches, so releasing the CPU never renumerates.
    if (acceptedFirmware_ == nullptr || acceptedFirmware_->empty()) return false;
    for (const auto& segment : *acceptedFirmware_) {
        // A segment that would reach past RAM counts as a mismatch instead of being compared out
        // of range.
        if (segment.address + segment.bytes.size() > kRamBytes) return false;
        if (!std::equal(segment.bytes.begin(), segment.bytes.end(), ram_.begin() + segment.address))
            return false;
    }
    return true;
}

void SimDevice::Record(SimLogKind kind, std::uint16_t address, std::span<const std::uint8_t> bytes,
                       std::string note) {
    // The log is bounded, and the oldest entry makes room for the newest.
    if (log_.size() == kMaxLogEntries) log_.pop_front();
    log_.push_back({kind, address, {bytes.begin(), bytes.end()}, std::move(note)});
}

UsbStatus SimDevice::Reject(std::span<const std::uint8_t> bytes, std::string note) {
    Record(SimLogKind::kRejected, 0, bytes, std::move(note));
    return UsbStatus::kStall;
}

void SimDevice::QueueReply(std::vector<std::uint8_t> reply) {
    // An injected timeout swallows exactly one reply, so the host's next reply read finds nothing.
    if (loseNextReply_) {
        loseNextReply_ = false;
        Record(SimLogKind::kRejected, 0, reply, "reply lost (injected timeout)");
        return;
    }
    // When the queue is full, the new reply is dropped and the older ones are kept.
    if (replies_.size() == kMaxQueuedReplies) {
        Record(SimLogKind::kRejected, 0, reply, "reply queue full: reply dropped");
        return;
    }
    replies_.push_back(std::move(reply));
}

UsbStatus SimDevice::Control(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                             std::uint16_t index, std::span<const std::uint8_t> data,
                             SimCpuAction& action) {
    // Reset first, so the caller sees kRenumerate only from a release that found firmware.
    action = SimCpuAction::kNone;
    Record(SimLogKind::kControl, value, data, "");
    auto refuse = [&](const char* why) {
        Record(SimLogKind::kRejected, value, data, why);
        return UsbStatus::kStall;
    };
    if (requestType != kUsbVendorOutRequestType || request != kUsbFirmwareLoadRequest || index != 0)
        return refuse("unknown control request");
    if (data.empty() || data.size() > kUsbMaxControlBytes) return refuse("bad control length");
    // One byte: 1 holds the CPU and marks the firmware as no longer intact, 0 releases it. A
    // release while the CPU already runs does nothing and still returns kOk.
    if (value == kCpuControlAddress) {
        if (data.size() != 1 || data[0] > 1) return refuse("bad CPU control");
        const bool hold = data[0] == 1;
        if (hold) {
            cpuHeld_ = true;
            firmwareIntact_ = false;
            flags_ = 0;
        } else if (cpuHeld_) {
            cpuHeld_ = false;
            if (FirmwareInRam()) action = SimCpuAction::kRenumerate;
            else Record(SimLogKind::kRejected, value, data, "released without firmware: silent");
        }
        return UsbStatus::kOk;
    }
    // The range check comes before the hold check, so an out-of-range write is refused even while
    // the CPU is held.
    if (static_cast<std::size_t>(value) + data.size() > kRamBytes) return refuse("write past RAM");
    if (!cpuHeld_) return refuse("RAM write while the CPU runs");
    std::copy(data.begin(), data.end(), ram_.begin() + value);
    return UsbStatus::kOk;
}

UsbStatus SimDevice::Command(std::span<const std::uint8_t> bytes) {
    // Without live firmware the command is not logged as a command and fails with kError instead
    // of stalling.
    if (!FirmwareAlive()) {
        Record(SimLogKind::kRejected, 0, bytes, "no firmware runs");
        return UsbStatus::kError;
    }
    Record(SimLogKind::kCommand, 0, bytes, "");
    if (bytes.empty()) {
        Record(SimLogKind::kRejected, 0, bytes, "empty command ignored");
        return UsbStatus::kOk;
    }
    const std::size_t n = bytes.size();
    switch (bytes[0]) {
    case kCmdFrontEnd:
        if (n != 2) return Reject(bytes, "front end: wrong length");
        FrontEnd(bytes[1]);
        return UsbStatus::kOk;
    case kCmdSio:
        // Accepts 1 to 6 bytes. A lone code byte changes nothing but still queues a one-byte
        // reply.
        if (n > 1 + kMaxSioBytes) return Reject(bytes, "control block: wrong length");
        Sio(bytes);
        return UsbStatus::kOk;
    case kCmdEepromRead:
        if (n != 4) return Reject(bytes, "EEPROM read: wrong length");
        EepromRead(bytes);
        return UsbStatus::kOk;
    case kCmdClose:
        if (n != 1) return Reject(bytes, "close: wrong length");
        StopStream();
        return UsbStatus::kOk;
    // Starting a load discards any partial one and stops the stream.
    case kCmdFpgaBegin:
        if (n != 1) return Reject(bytes, "FPGA begin: wrong length");
        fpgaBytes_.clear();
        fpgaLoadBad_ = false;
        fpgaConfigured_ = false;
        StopStream();
        return UsbStatus::kOk;
    case kCmdFpgaData:
        // After one bad packet the load stays bad until the next begin, even though later good
        // packets are still appended.
        if (n < 2 || n > 1 + kMaxFpgaPacketData || fpgaBytes_.size() + n - 1 > kMaxFpgaBytes) {
            fpgaLoadBad_ = true;
            return Reject(bytes, "FPGA data: bad packet, load marked bad");
        }
        fpgaBytes_.insert(fpgaBytes_.end(), bytes.begin() + 1, bytes.end());
        return UsbStatus::kOk;
    case kCmdFpgaEnd:
        if (n != 1) return Reject(bytes, "FPGA end: wrong length");
        FpgaEnd();
        return UsbStatus::kOk;
    // Unknown codes are logged but still succeed.
    default:
        Record(SimLogKind::kRejected, 0, bytes, "unknown command " + Hex(bytes[0]) + " ignored");
        return UsbStatus::kOk;
    }
}

void SimDevice::FrontEnd(std::uint8_t value) {
    // The high nibble is the attenuator code. With an inverted attenuator, code 1 becomes 2 (20 dB
    // instead of 10), while codes 4 to 15 stay at 4 or above and are ignored. The low nibble sets
    // the band either way.
    int code = value >> 4;
    if (AttenuatorInverted()) code ^= 3;
    if (code <= 3) attenuatorLossDb_ = 10 * code;
    else Record(SimLogKind::kRejected, 0, {}, "attenuator code " + std::to_string(code) + " ignored");
    preselectorBand_ = value & 0x0F;
    Record(SimLogKind::kCommand, 0, {}, "preselector band " + std::to_string(preselectorBand_));
}

void SimDevice::Sio(std::span<const std::uint8_t> bytes) {
    // The control block is the flags byte and the tuning word, little-endian; a shorter
    // command replaces only the bytes it carries.
    std::array<std::uint8_t, kMaxSioBytes> block = {flags_,
                                                   static_cast<std::uint8_t>(tuningWord_),
                                                   static_cast<std::uint8_t>(tuningWord_ >> 8),
                                                   static_cast<std::uint8_t>(tuningWord_ >> 16),
                                                   static_cast<std::uint8_t>(tuningWord_ >> 24)};
    // count is 0 to 5. For example, 53 07 replaces only the flags, and its reply is 0x53 followed
    // by the tuning word's low byte. A five-byte block yields six bytes, and the last one stays 0.
    const std::size_t count = bytes.size() - 1;
    std::copy(bytes.begin() + 1, bytes.end(), block.begin());
    flags_ = block[0];
    tuningWord_ = block[1] | (block[2] << 8) | (block[3] << 16) | (static_cast<std::uint32_t>(block[4]) << 24);
    // count + 1 bytes back: the command code, then the tuning word's bytes.
    std::vector<std::uint8_t> reply(count + 1, 0);
    reply[0] = kCmdSio;
    for (std::size_t i = 1; i <= count && i <= 4; ++i) reply[i] = block[i];
    QueueReply(std::move(reply));
}

void SimDevice::EepromRead(std::span<const std::uint8_t> bytes) {
    // The address is bytes 1 and 2, little-endian, and the length is byte 3 (0 to 255). The reply
    // is the code, the status, then length bytes, which stay zero unless the status is OK.
    const std::uint16_t address = static_cast<std::uint16_t>(bytes[1] | (bytes[2] << 8));
    const std::size_t length = bytes[3];
    const std::uint8_t status = eepromStatus_ != 0 ? eepromStatus_ : kEepromOk;
    std::vector<std::uint8_t> reply(length + 2, 0);
    reply[0] = kCmdEepromRead;
    reply[1] = status;
    if (status == kEepromOk)
        for (std::size_t i = 0; i < length; ++i) reply[2 + i] = eeprom_[(address + i) % kEepromBytes];
    QueueReply(std::move(reply));
}

void SimDevice::FpgaEnd() {
    std::uint8_t status = kFpgaNoMatch;
    int matched = -1;
    if (!fpgaLoadBad_) {
        // Every rate's bitstream is compared, and the last one that matches decides the rate.
        for (int r = 0; r < kSimRateCount; ++r) {
            const auto stream = SimBitstream(r);
            if (std::equal(fpgaBytes_.begin(), fpgaBytes_.end(), stream.begin(), stream.end())) {
                matched = r;
                status = kFpgaConfigured;
            }
        }
    }
    // An injected status is used once and then cleared. An injected success with no matching
    // bitstream selects rate 0.
    if (fpgaStatus_ != 0) {
        status = fpgaStatus_;
        fpgaStatus_ = 0;
    }
    if (status == kFpgaConfigured) {
        fpgaConfigured_ = true;
        rateIndex_ = matched < 0 ? 0 : matched;
    } else {
        Record(SimLogKind::kRejected, 0, {}, "FPGA load failed, status " + std::to_string(status));
    }
    QueueReply({kCmdFpgaEnd, status});
}

// One reply per call, oldest first. A reply longer than the buffer is cut to fit, returns
// kOverflow, and its remaining bytes are lost.
UsbStatus SimDevice::ReadReply(std::span<std::uint8_t> buffer, std::size_t& transferred) {
    transferred = 0;
    if (!FirmwareAlive()) return UsbStatus::kError;
    if (replies_.empty()) return UsbStatus::kTimeout;
    std::vector<std::uint8_t> reply = std::move(replies_.front());
    replies_.pop_front();
    transferred = std::min(buffer.size(), reply.size());
    std::copy_n(reply.begin(), transferred, buffer.begin());
    return reply.size() > buffer.size() ? UsbStatus::kOverflow : UsbStatus::kOk;
}

}  // namespace platform
