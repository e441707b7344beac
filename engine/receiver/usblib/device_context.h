#pragma once

// One receiver as a process uses it: which slot, the opened device, the flags that gate the
// commands (firmware loaded by this context, download in progress, FPGA configured), the
// names, the front-end byte and the transfers on the command and reply pipes. The library
// keeps one for its caller; the enumeration makes short-lived ones.
//
// Not thread-safe: the library calls it under its own lock.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "engine/receiver/usblib/arrival_watcher.h"
#include "engine/receiver/usblib/slot_table.h"
#include "platform/usb/usb_backend.h"

namespace tolvaneusb {

// What the contexts of one library share.
struct UsbEnvironment {
    platform::UsbBackend* backend = nullptr;
    CUsbSlotTable* table = nullptr;
    CArrivalWatcher* watcher = nullptr;
    int transferTimeoutMs = 2000;  // every command write and reply read
    int arrivalTimeoutMs = 10000;  // for the receiver to come back after its firmware starts
    std::filesystem::path moduleFolder;  // where the bitstream files are
    // Set for receivers that must never get the built-in image (real hardware): gives the
    // HEX file that FirmwareDownload(null) loads instead, empty when none is configured.
    std::function<std::string()> hexFirmwarePath;
};

enum class OpenResult { kOpened, kSlotTaken, kNotFound, kBusy, kFailed };

class CUsbDeviceContext {
public:
    static constexpr std::uint8_t kFrontEndAtStart = 0x0A;  // attenuator 0, preselector bypass
    static constexpr std::size_t kNameBytes = 256;

    // `slotChosen`: the caller named the slot (OpenById); else Open may move to another
    // free slot when this one was taken meanwhile.
    CUsbDeviceContext(const UsbEnvironment& env, int slot, bool slotChosen);
    ~CUsbDeviceContext();
    CUsbDeviceContext(const CUsbDeviceContext&) = delete;
    CUsbDeviceContext& operator=(const CUsbDeviceContext&) = delete;

    // Opens the slot's receiver (the slot-th one present); `mark` marks the slot in use for
    // this process first and frees it again when the open fails.
    OpenResult Open(bool mark);
    // Sends the close command unless a download runs, closes the receiver, empties the
    // names and frees the slot when this context marked it. Loaded/configured flags stay.
    void Close();

    void SetSlot(int slot, bool chosen) { slot_ = slot; slotChosen_ = chosen; }
    int Slot() const { return slot_; }
    bool Opened() const { return handle_ != nullptr; }
    // The opened receiver, for the sample stream; null while closed.
    platform::UsbDeviceHandle* Handle() const { return handle_.get(); }
    bool FirmwareLoaded() const { return firmwareLoaded_; }
    bool DownloadInProgress() const { return downloadInProgress_; }
    bool FpgaConfigured() const { return fpgaConfigured_; }
    std::uint8_t FrontEnd() const { return frontEnd_; }
    const char* DeviceName() const { return deviceName_.data(); }
    const char* FriendlyName() const { return friendlyName_.data(); }

    // Commands; results as the library's entries give them.
    int SetAttenuator(int code);
    int SetPreselector(int code);
    int Sio(const std::uint8_t* bytes, int count);
    int EepromRead(std::uint8_t* destination, std::uint16_t address, std::uint8_t length);
    int RawCommand(std::uint8_t* reply, const std::uint8_t* command, int length);

    // firmware_loader.cpp: 0..4.
    int DownloadFirmware(const char* hexPath);
    // fpga_loader.cpp: 0..5.
    int ConfigureFpga(const char* name, const std::uint8_t* keyRecord);
    // Why the last DownloadFirmware or ConfigureFpga refused a file that is there (not a
    // regular file, too large, unreadable), naming it; empty after any other outcome.
    const std::string& FileError() const { return fileError_; }

    // Pipe transfers: true when every byte moved within the transfer timeout. Never retried.
    bool WriteCommand(std::span<const std::uint8_t> bytes);
    bool ReadReply(std::span<std::uint8_t> bytes);

private:
    bool OpenDevice(OpenResult& why);
    void CloseDevice();
    void ReadNames();
    bool CpuControl(std::uint8_t hold);
    bool LoadRam(std::uint16_t address, std::span<const std::uint8_t> bytes);
    int DownloadImage();
    int DownloadHex(const std::string& path);
    int FinishDownload();
    int FailDownload(int code);

    UsbEnvironment env_;
    int slot_;
    bool slotChosen_;
    bool marked_ = false;      // this context marked its slot in use
    bool marksSlot_ = false;   // the last open marked: the re-open after a download does too
    std::unique_ptr<platform::UsbDeviceHandle> handle_;
    std::string path_;         // bus position of the opened receiver
    bool firmwareLoaded_ = false;
    bool downloadInProgress_ = false;
    bool fpgaConfigured_ = false;
    std::uint8_t frontEnd_ = kFrontEndAtStart;
    std::string fileError_;
    std::array<char, kNameBytes> deviceName_{};
    std::array<char, kNameBytes> friendlyName_{};
    CArrivalEvent arrival_;
};

}  // namespace tolvaneusb
