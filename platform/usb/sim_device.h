#pragma once

// The protocol side of one simulated receiver: its microcontroller RAM and CPU control, the
// commands it takes on pipe 0x01 and the replies it queues for 0x81, its EEPROM and the
// FPGA's configuration accumulator. Time, transfers in flight and the sample stream belong
// to SimReceiver; this class only decides what a transfer does, so it is tested on its own.
//
// Nothing the host sends can reach past the RAM, the EEPROM or the bounded queues: every
// address and length is checked where the bytes enter, and refused input is logged.

#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "platform/usb/usb_backend.h"

namespace platform {

// Bytes the loader writes, by RAM address. A device whose RAM holds every segment when its
// CPU is released starts this firmware; other content leaves it silent.
struct SimFirmwareSegment {
    std::uint16_t address = 0;
    std::vector<std::uint8_t> bytes;
};
using SimFirmwareImage = std::vector<SimFirmwareSegment>;

enum class SimLogKind {
    kControl,   // a control transfer (address in `address`)
    kCommand,   // a write to pipe 0x01
    kRejected,  // a transfer the device failed or ignored; `note` says why
};

struct SimLogEntry {
    SimLogKind kind = SimLogKind::kCommand;
    std::uint16_t address = 0;
    std::vector<std::uint8_t> bytes;
    std::string note;
};

// What a control transfer asks of the bus.
enum class SimCpuAction { kNone, kRenumerate };

class SimDevice {
public:
    static constexpr std::size_t kRamBytes = 16384;
    static constexpr std::uint16_t kCpuControlAddress = 0xE600;
    static constexpr std::size_t kEepromBytes = 256;  // addresses wrap, as on a small I2C part
    static constexpr std::uint16_t kEepromBlockAddress = 8;
    static constexpr std::size_t kMaxQueuedReplies = 32;
    static constexpr std::size_t kMaxFpgaBytes = 65536;
    static constexpr std::size_t kMaxLogEntries = 65536;
    static constexpr double kDefaultAdcHz = 80e6;
    static constexpr int kBypassBand = 10;

    SimDevice(const SimFirmwareImage* acceptedFirmware, std::span<const std::uint8_t, 12> eepromBlock);

    // Power-on state: loader identity, CPU running an empty RAM, FPGA unconfigured.
    void PowerOn();
    // The state the started firmware leaves: running identity, FPGA unconfigured.
    void StartFirmware();

    // Vendor control transfer. kStall for anything but a load of 1..128 bytes into RAM or the
    // CPU control byte, and for a RAM write while the CPU runs.
    UsbStatus Control(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                      std::uint16_t index, std::span<const std::uint8_t> data,
                      SimCpuAction& action);

    // A write to pipe 0x01. kError while no firmware runs; kStall for a command of the wrong
    // length; unknown codes are ignored and logged.
    UsbStatus Command(std::span<const std::uint8_t> bytes);

    // A read from pipe 0x81: one queued reply per read. kTimeout when none is queued, kOverflow
    // (with the buffer filled) when the reply is longer than the buffer.
    UsbStatus ReadReply(std::span<std::uint8_t> buffer, std::size_t& transferred);

    // Faults: the FPGA status and the lost reply act once; the EEPROM status stays until
    // set back to 0 (answer 1).
    void InjectEepromStatus(std::uint8_t status) { eepromStatus_ = status; }
    void InjectFpgaStatus(std::uint8_t status) { fpgaStatus_ = status; }
    void InjectReplyTimeout() { loseNextReply_ = true; }

    void SetAdcHz(double hz) { adcHz_ = hz; }
    void WriteEeprom(std::uint16_t address, std::span<const std::uint8_t> bytes);

    bool IsRunning() const { return running_; }
    bool FirmwareAlive() const { return running_ && firmwareIntact_ && !cpuHeld_; }
    bool CpuHeld() const { return cpuHeld_; }
    bool FpgaConfigured() const { return fpgaConfigured_; }
    int RateIndex() const { return rateIndex_; }
    // Streaming is asked for and possible: firmware alive, FPGA configured, flag bit 0.
    bool StreamEnabled() const { return FirmwareAlive() && fpgaConfigured_ && (flags_ & 1) != 0; }
    std::uint8_t Flags() const { return flags_; }
    std::uint32_t TuningWord() const { return tuningWord_; }
    double LocalOscillatorHz() const;
    double SampleRateHz() const { return 125000.0 * (1 << rateIndex_); }
    int AttenuatorLossDb() const { return attenuatorLossDb_; }
    int PreselectorBand() const { return preselectorBand_; }
    bool PreamplifierOn() const { return (flags_ & 4) != 0; }
    // EEPROM hardware version FF FF: the attenuator lines are wired inverted.
    bool AttenuatorInverted() const;
    std::size_t FpgaBytes() const { return fpgaBytes_.size(); }
    bool FpgaLoadBad() const { return fpgaLoadBad_; }
    const std::deque<SimLogEntry>& Log() const { return log_; }
    std::span<const std::uint8_t> Ram() const { return ram_; }

private:
    void Reset();  // what the CPU and FPGA lose at power-on and at a firmware start
    bool FirmwareInRam() const;
    void QueueReply(std::vector<std::uint8_t> reply);
    void Record(SimLogKind kind, std::uint16_t address, std::span<const std::uint8_t> bytes,
                std::string note);
    UsbStatus Reject(std::span<const std::uint8_t> bytes, std::string note);
    void FrontEnd(std::uint8_t value);
    void Sio(std::span<const std::uint8_t> bytes);
    void EepromRead(std::span<const std::uint8_t> bytes);
    void FpgaEnd();
    void StopStream() { flags_ &= static_cast<std::uint8_t>(~1u); }

    const SimFirmwareImage* acceptedFirmware_;
    std::array<std::uint8_t, kRamBytes> ram_{};
    std::array<std::uint8_t, kEepromBytes> eeprom_{};
    bool running_ = false;         // running identity (firmware started at least once)
    bool firmwareIntact_ = false;  // false once the CPU was held after the start
    bool cpuHeld_ = false;
    std::vector<std::uint8_t> fpgaBytes_;
    bool fpgaLoadBad_ = false;
    bool fpgaConfigured_ = false;
    int rateIndex_ = 0;
    std::uint8_t flags_ = 0;
    std::uint32_t tuningWord_ = 0;
    double adcHz_ = kDefaultAdcHz;
    int attenuatorLossDb_ = 0;
    int preselectorBand_ = kBypassBand;
    std::uint8_t eepromStatus_ = 0;  // 0: answer 1
    std::uint8_t fpgaStatus_ = 0;    // 0: answer from the accumulator
    bool loseNextReply_ = false;
    std::deque<std::vector<std::uint8_t>> replies_;
    std::deque<SimLogEntry> log_;
};

}  // namespace platform
