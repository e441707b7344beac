/*
 * Opens a receiver by its slot, closes it, and runs the one-transfer commands on its command and
 * reply pipes. Open marks the slot for this process under the shared table's hold, then opens the
 * slot-th present receiver, and takes the mark back if that open fails; Close sends the close
 * command, drops the handle and frees the slot when this context still owns it. Each command
 * writes through WriteCommand and, when it expects an answer, reads through ReadReply, each with
 * the environment's transfer timeout. SetAttenuator and SetPreselector share frontEnd_, so each
 * keeps the nibble the other one set.
 */
#include "engine/receiver/usblib/device_context.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "platform/process.h"

namespace tolvaneusb {
namespace {

constexpr std::uint8_t kCmdFrontEnd = 0x64;
constexpr std::uint8_t kCmdSio = 0x53;
constexpr std::uint8_t kCmdEepromRead = 0x86;
constexpr std::uint8_t kCmdClose = 0xA8;
constexpr int kMaxSioBytes = 5;
constexpr std::uint8_t kEepromOk = 1;

// Cuts the text to kNameBytes - 1 bytes so the field always ends in a terminator. A 300-character
// name keeps its first 255 bytes, and empty text gives an empty name.
void CopyName(std::array<char, CUsbDeviceContext::kNameBytes>& field, const std::string& text) {
    const std::size_t n = std::min(text.size(), field.size() - 1);
    std::memcpy(field.data(), text.data(), n);
    field[n] = '\0';
}

}  // namespace

CUsbDeviceContext::CUsbDeviceContext(const UsbEnvironment& env, int slot, bool slotChosen)
    : env_(env), slot_(slot), slotChosen_(slotChosen) {
    assert(env_.backend && env_.table && env_.watcher);
    // The arrival event is a member, so it is registered here and removed in the destructor before
    // the context and the event are gone.
    env_.watcher->Add(&arrival_);
}

CUsbDeviceContext::~CUsbDeviceContext() {
    env_.watcher->Remove(&arrival_);
    CloseDevice();
}

OpenResult CUsbDeviceContext::Open(bool mark) {
    env_.watcher->Start(*env_.backend);
    const std::int32_t self = platform::CurrentProcessId();
    if (mark) {
        // The table stays held from the reclaim through the mark, so the check that the slot is
        // free and the mark itself form one step for every process sharing the table.
        auto hold = env_.table->Hold();
        env_.table->ReclaimDeadOwners();
        if (env_.table->InUse(slot_) && env_.table->Owner(slot_) != self) {
            // Another process took it between our choice and now.
            const int free = slotChosen_ ? -1 : env_.table->FirstFreeSlot();
            if (free < 0) return OpenResult::kSlotTaken;
            slot_ = free;
        }
        env_.table->Mark(slot_, self);
        marked_ = true;
    }
    // Kept so that the re-open after a firmware download marks the slot as this open did.
    marksSlot_ = mark;
    // An already-open context returns kOpened without opening again, though the mark above has
    // still been made.
    if (handle_) return OpenResult::kOpened;
    OpenResult why = OpenResult::kOpened;
    if (OpenDevice(why)) return why;
    if (mark) {
        auto hold = env_.table->Hold();
        // The slot is freed only while the table still names this process as owner, so a slot
        // another process has taken meanwhile stays marked.
        if (env_.table->Owner(slot_) == self) env_.table->Free(slot_);
        marked_ = false;
    }
    return why;
}

bool CUsbDeviceContext::OpenDevice(OpenResult& why) {
    const auto present = env_.backend->ListReceivers();
    // The slot indexes ListReceivers' current list, so slot 2 is the third receiver present. Any
    // index outside that list gives kNotFound.
    if (slot_ < 0 || static_cast<std::size_t>(slot_) >= present.size()) {
        why = OpenResult::kNotFound;
        return false;
    }
    const platform::UsbStatus status = env_.backend->Open(present[slot_].path, handle_);
    if (status != platform::UsbStatus::kOk || !handle_) {
        handle_.reset();
        // kBusy and kNotFound pass through; any other status, or kOk with no handle, becomes
        // kFailed.
        why = status == platform::UsbStatus::kBusy       ? OpenResult::kBusy
              : status == platform::UsbStatus::kNotFound ? OpenResult::kNotFound
                                                         : OpenResult::kFailed;
        return false;
    }
    path_ = present[slot_].path;
    // Names are read only when none is held. FinishDownload clears them so that the re-open reads
    // them again.
    if (deviceName_[0] == '\0') ReadNames();
    why = OpenResult::kOpened;
    return true;
}

void CUsbDeviceContext::ReadNames() {
    std::string product;
    std::string manufacturer;
    if (handle_->ProductString(product) != platform::UsbStatus::kOk) product.clear();
    if (handle_->ManufacturerString(manufacturer) != platform::UsbStatus::kOk) manufacturer.clear();
    CopyName(deviceName_, product);
    // The friendly name is "manufacturer product", or the product alone when the manufacturer
    // string is empty or could not be read.
    CopyName(friendlyName_, manufacturer.empty() ? product : manufacturer + " " + product);
}

void CUsbDeviceContext::CloseDevice() { handle_.reset(); }

void CUsbDeviceContext::Close() {
    if (!downloadInProgress_ && handle_) {
        const std::uint8_t close[] = {kCmdClose};
        WriteCommand(close);
    }
    CloseDevice();
    deviceName_[0] = '\0';
    friendlyName_[0] = '\0';
    if (marked_) {
        auto hold = env_.table->Hold();
        if (env_.table->Owner(slot_) == platform::CurrentProcessId()) env_.table->Free(slot_);
        marked_ = false;
    }
}

bool CUsbDeviceContext::WriteCommand(std::span<const std::uint8_t> bytes) {
    // An empty span or a closed device fails without a transfer. A short transfer counts as a
    // failure too.
    if (!handle_ || bytes.empty()) return false;
    std::size_t moved = 0;
    const auto status = handle_->BulkWrite(platform::kUsbCommandEndpoint, bytes, env_.transferTimeoutMs, moved);
    return status == platform::UsbStatus::kOk && moved == bytes.size();
}

bool CUsbDeviceContext::ReadReply(std::span<std::uint8_t> bytes) {
    if (!handle_ || bytes.empty()) return false;
    std::size_t moved = 0;
    const auto status = handle_->BulkRead(platform::kUsbReplyEndpoint, bytes, env_.transferTimeoutMs, moved);
    return status == platform::UsbStatus::kOk && moved == bytes.size();
}

int CUsbDeviceContext::SetAttenuator(int code) {
    if (!firmwareLoaded_) return 0;
    // The attenuator takes the high nibble and only the low four bits of code are used, so code 3
    // turns 0x0A into 0x3A.
    frontEnd_ = static_cast<std::uint8_t>((frontEnd_ & 0x0F) | ((code & 0x0F) << 4));
    const std::uint8_t command[] = {kCmdFrontEnd, frontEnd_};
    return WriteCommand(command) ? 1 : 0;
}

int CUsbDeviceContext::SetPreselector(int code) {
    if (!firmwareLoaded_) return 0;
    // The preselector takes the low nibble, so code 5 turns 0x0A into 0x05 and keeps the
    // attenuator bits.
    frontEnd_ = static_cast<std::uint8_t>((frontEnd_ & 0xF0) | (code & 0x0F));
    const std::uint8_t command[] = {kCmdFrontEnd, frontEnd_};
    return WriteCommand(command) ? 1 : 0;
}

int CUsbDeviceContext::Sio(const std::uint8_t* bytes, int count) {
    if (count < 0 || count > kMaxSioBytes || (count > 0 && bytes == nullptr)) return 0;
    // The reply overwrites the first count + 1 bytes; bytes after them stay 0.
    std::array<std::uint8_t, 1 + kMaxSioBytes> buffer{};
    buffer[0] = kCmdSio;
    std::copy_n(bytes, count, buffer.begin() + 1);
    const auto used = std::span(buffer).first(static_cast<std::size_t>(count) + 1);
    if (!WriteCommand(used) || !ReadReply(used)) return 0;
    // The reply is little-endian in bytes 1 to 4. With count 2 and the reply 53 10 27, the value
    // is 0x2710 = 10000. Byte 4 is widened first so that the shift by 24 stays unsigned.
    const std::uint32_t value = buffer[1] | (buffer[2] << 8) | (buffer[3] << 16) |
                                (static_cast<std::uint32_t>(buffer[4]) << 24);
    return static_cast<int>(value);
}

int CUsbDeviceContext::EepromRead(std::uint8_t* destination, std::uint16_t address, std::uint8_t length) {
    if (length == 0 || destination == nullptr) return 0;
    // Command code, status, then up to 255 data bytes.
    std::array<std::uint8_t, 2 + 255> reply{};
    const std::uint8_t command[] = {kCmdEepromRead, static_cast<std::uint8_t>(address),
                                    static_cast<std::uint8_t>(address >> 8), length};
    // The command is code, address low byte, address high byte, length. The reply is read as
    // length + 2 bytes, and with length at most 255 it always fits.
    if (!WriteCommand(command) || !ReadReply(std::span(reply).first(length + 2u))) {
        std::memset(destination, 0, length);
        return 0;
    }
    if (reply[1] == kEepromOk) {
        std::memcpy(destination, reply.data() + 2, length);
        return 1;
    }
    std::memset(destination, 0, length);
    // Any status other than kEepromOk is returned as a signed byte, so status 0xFE gives -2. A
    // failed transfer gives 0, and the destination is zeroed in both cases.
    return static_cast<std::int8_t>(reply[1]);
}

int CUsbDeviceContext::RawCommand(std::uint8_t* reply, const std::uint8_t* command, int length) {
    if (reply == nullptr || command == nullptr || length <= 0) return 0;
    const auto n = static_cast<std::size_t>(length);
    // The reply is read with the command's length. The result is 0 whatever happens, and the reply
    // stays untouched when the write fails.
    if (WriteCommand({command, n})) ReadReply({reply, n});
    return 0;
}

}  // namespace tolvaneusb
