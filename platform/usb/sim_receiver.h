#pragma once

// A software receiver behind the USB backend interface: 1 to 9 simulated devices on one bus,
// each modelling the loader and the running firmware, the command and reply pipes, the
// EEPROM, the FPGA configuration and the sample stream with its 64 KiB FIFO. Tests hand one
// to the receiver library directly; programs get one from CreateUsbBackend (TOLVANE_USB=sim).
//
// Clocks: with SimClockMode::kReal, samples come at the chosen rate in real time and the
// re-enumeration waits real milliseconds. With kSimulated, time stands still until
// AdvanceTime, which returns once everything due by the new time has been delivered, so a
// minute of streaming is checked in a fraction of a second. An unpaced stream fills every
// read as soon as it is submitted, whatever the clock.
//
// Devices are numbered 0..count-1 and sit at bus paths "sim:1" to "sim:9" in that order.
//
// Timeouts: a reply read does not wait, since the reply to a command is queued before the
// command's write returns; with nothing queued it times out at once. A synchronous stream
// read waits up to its timeout in real time, whatever the clock.

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/usb/sim_device.h"
#include "platform/usb/sim_scene.h"
#include "platform/usb/usb_backend.h"

namespace platform {

class SimBus;

enum class SimClockMode { kReal, kSimulated };

constexpr int kSimMaxDevices = 9;

struct SimReceiverOptions {
    int deviceCount = 1;  // 1..kSimMaxDevices
    SimClockMode clock = SimClockMode::kReal;
    bool paced = true;  // false: the stream fills each read at once
    int renumerationDelayMs = 50;
    // The image the devices start after a release (the receiver library registers its own).
    SimFirmwareImage firmware;
};

enum class SimFault {
    kShortTransfer,   // the next stream read to start filling ends short, at half its length
    kTransferError,   // the next stream read to finish ends with kError and no bytes
    kStall,           // the stream pipe halts now: reads end with kStall until ClearHalt
    kSlowCompletion,  // the next stream completion arrives `value` ms late (later ones wait)
    kReplyTimeout,    // the next reply is lost, so its read times out
    kEepromStatus,    // EEPROM reads answer status `value` (1 or 0 restores the good status)
    kFpgaStatus,      // the next FPGA end answers status `value` (17, 18 or anything else)
    kNoReArrival,     // after its next release the device leaves the bus for good
};

// What one device is doing, for tests and diagnostics.
struct SimDeviceState {
    bool present = false;
    bool running = false;  // running identity (else the loader)
    bool cpuHeld = false;
    bool fpgaConfigured = false;
    int rateIndex = 0;
    std::uint8_t flags = 0;
    std::uint32_t tuningWord = 0;
    double loHz = 0;
    int attenuatorLossDb = 0;
    int preselectorBand = 0;
    bool streaming = false;
    std::uint64_t blocksProduced = 0;  // since the stream started, dropped ones included
    std::uint64_t droppedBlocks = 0;   // found the FIFO full, since the stream started
    std::size_t readsInFlight = 0;     // stream reads submitted and not yet completed
    std::size_t fpgaBytes = 0;
    bool fpgaLoadBad = false;
    bool open = false;
};

class SimReceiver final : public UsbBackend {
public:
    explicit SimReceiver(SimReceiverOptions options);
    ~SimReceiver() override;
    SimReceiver(const SimReceiver&) = delete;
    SimReceiver& operator=(const SimReceiver&) = delete;

    const char* Name() const override { return "sim"; }
    std::vector<UsbDeviceInfo> ListReceivers() override;
    UsbStatus Open(const std::string& path, std::unique_ptr<UsbDeviceHandle>& out) override;
    void SetHotplugHandler(UsbHotplugHandler handler) override;

    // Model set-up; each call names a device 0..count-1.
    // EEPROM bytes at `address` (the identity block lives at 8: serial in bytes 0-1, 0xFFFF
    // for a pre-production unit; hardware version in 4-5, FF FF for an inverted attenuator;
    // name in 6-11). Every device starts with serial 1001 + its number.
    void WriteEeprom(int device, std::uint16_t address, std::span<const std::uint8_t> bytes);
    void UseCounter(int device);  // the default
    void UseScene(int device, const SimScene& scene);
    void SetAdcHz(int device, double hz);  // 80 MHz unless set
    void Inject(int device, SimFault fault, int value = 0);
    // The device leaves the bus (reads in flight end with kNoDevice, handles die) or comes
    // back powered up as a loader.
    void Unplug(int device);
    void Plug(int device);

    // Simulated clock only: moves time on and returns once every block, completion,
    // notification and re-arrival due by the new time has been made and delivered (0 settles
    // what is due now). An unpaced stream is not bound to time: wait for its completions.
    // Never call it from a completion or hotplug handler.
    void AdvanceTime(std::chrono::nanoseconds step);
    std::chrono::nanoseconds Now() const;

    SimDeviceState State(int device) const;
    // Times the bus's one event thread has woken up since it started. A paced stream wakes
    // it once per read in flight, at the time of the block that completes the read.
    std::uint64_t EventWakeUps() const;
    std::vector<SimLogEntry> Log(int device) const;
    // The device's microcontroller RAM (16 KiB).
    std::vector<std::uint8_t> Ram(int device) const;

private:
    std::shared_ptr<SimBus> bus_;
};

}  // namespace platform
