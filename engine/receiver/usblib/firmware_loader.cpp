// Loading the receiver's microcontroller: its CPU is held in reset, its RAM written by
// vendor control requests (from the built-in image or an Intel HEX file), the CPU released;
// the receiver then leaves the bus and comes back running its program, and is re-opened.

#include <filesystem>
#include <sstream>
#include <utility>

#include "engine/receiver/usblib/device_context.h"
#include "engine/receiver/usblib/firmware_image.h"
#include "engine/receiver/usblib/hex_file.h"
#include "platform/regular_file.h"

namespace tolvaneusb {
namespace {

constexpr std::uint16_t kCpuControlAddress = 0xE600;  // 1 holds the CPU in reset, 0 runs it
// The largest HEX file read: 64 KiB of data written one byte a line takes under 1 MiB.
constexpr std::uint64_t kMaxHexFileBytes = std::uint64_t{4} << 20;

}  // namespace

platform::SimFirmwareImage BuiltInFirmwareSegments() {
    platform::SimFirmwareImage image;
    image.reserve(kBuiltInFirmwareRecords);
    for (const auto& r : kBuiltInFirmware)
        image.push_back({r.address, std::vector<std::uint8_t>(r.data, r.data + r.count)});
    return image;
}

bool CUsbDeviceContext::LoadRam(std::uint16_t address, std::span<const std::uint8_t> bytes) {
    if (!handle_) return false;
    return handle_->ControlOut(platform::kUsbVendorOutRequestType, platform::kUsbFirmwareLoadRequest,
                               address, 0, bytes, env_.transferTimeoutMs) == platform::UsbStatus::kOk;
}

bool CUsbDeviceContext::CpuControl(std::uint8_t hold) {
    const std::uint8_t value[] = {hold};
    return LoadRam(kCpuControlAddress, value);
}

int CUsbDeviceContext::DownloadFirmware(const char* hexPath) {
    fileError_.clear();
    if (hexPath != nullptr) return DownloadHex(hexPath);
    if (env_.hexFirmwarePath) {
        // A real receiver never gets the built-in image: it is no program for its hardware.
        const std::string configured = env_.hexFirmwarePath();
        if (configured.empty()) return 1;
        return DownloadHex(configured);
    }
    return DownloadImage();
}

// After a failure the CPU stays held, so a partly written program never runs, but the
// download no longer counts as in progress: that mark would keep every later close from
// stopping the receiver.
int CUsbDeviceContext::FailDownload(int code) {
    downloadInProgress_ = false;
    return code;
}

int CUsbDeviceContext::DownloadImage() {
    downloadInProgress_ = true;
    arrival_.Reset(path_);
    if (!CpuControl(1)) return FailDownload(2);
    // Stored order, one request per record: the records are not sorted by address.
    for (const auto& r : kBuiltInFirmware)
        if (!LoadRam(r.address, {r.data, r.count})) return FailDownload(2);
    CpuControl(0);  // the receiver leaves the bus here; the request may fail as it goes
    return FinishDownload();
}

int CUsbDeviceContext::DownloadHex(const std::string& path) {
    downloadInProgress_ = true;
    // A regular file only: a device or a FIFO named in the settings would be read for ever
    // or waited on. Result 1 either way; a file that is there but refused is named.
    platform::FileRead text = platform::ReadRegularFile(path, kMaxHexFileBytes);
    if (!text.ok()) {
        fileError_ = std::move(text.why);
        return FailDownload(1);
    }
    std::istringstream file(std::move(text.bytes));
    if (!CpuControl(1)) return FailDownload(2);
    HexLineReader reader(file);
    HexRecord record;
    std::string_view line;
    while (reader.Next(line)) {
        switch (ParseHexLine(line, record)) {
        case HexLineStatus::kMalformed: return FailDownload(3);
        case HexLineStatus::kUnsupported: return FailDownload(4);
        case HexLineStatus::kSkipped: break;
        case HexLineStatus::kData:
            if (!record.data.empty() && !LoadRam(record.address, record.data)) return FailDownload(2);
            break;
        }
    }
    arrival_.Reset(path_);
    CpuControl(0);
    return FinishDownload();
}

int CUsbDeviceContext::FinishDownload() {
    if (!arrival_.Wait(env_.arrivalTimeoutMs)) {
        // The receiver did not come back: it stays closed (there is nothing to send a close
        // command to while the download is still marked).
        Close();
        return FailDownload(2);
    }
    // The old handle died with the departure; the slot stays marked across the re-open, and
    // the names are read again from the running firmware.
    CloseDevice();
    deviceName_[0] = '\0';
    friendlyName_[0] = '\0';
    OpenResult why;
    const bool reopened = OpenDevice(why);
    downloadInProgress_ = false;
    if (!reopened) {
        Close();
        return 2;
    }
    firmwareLoaded_ = true;
    handle_->ClearHalt(platform::kUsbCommandEndpoint);
    return 0;
}

}  // namespace tolvaneusb
