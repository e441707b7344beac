/*
 * Holds the process-wide library state behind one mutex; each entry takes that mutex, checks that
 * LibraryInit has built the state, and forwards to the single device context. LibraryInit picks a
 * USB backend, attaches the slot table (per user, or private for a simulator or an empty name),
 * chooses the first free slot and builds the context, and publishes the result only when every
 * step has worked. LibraryFree stops any stream, closes the context and tears the rest down.
 * Discover, run under the table's lock, names the free receivers by probing each one in turn.
 * Failures of init and of file loads are kept as text for InitError and FileError.
 */
#include "engine/receiver/usblib/library.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>

#include "engine/receiver/usblib/arrival_watcher.h"
#include "engine/receiver/usblib/device_context.h"
#include "engine/receiver/usblib/device_names.h"
#include "engine/receiver/usblib/firmware_image.h"
#include "engine/receiver/usblib/slot_table.h"
#include "engine/receiver/usblib/stream_entries.h"
#include "platform/process.h"
#include "platform/profile_store.h"
#include "platform/usb/usb_backend_factory.h"

namespace tolvaneusb {
namespace {

// The identity block that Discover reads: 12 bytes from EEPROM address 8, which SlotNameFromEeprom
// turns into the slot's name.
constexpr std::uint16_t kEepromBlockAddress = 8;
constexpr std::uint8_t kEepromBlockBytes = 12;

// Members in the order they must be torn down last-to-first: the backend outlives the
// watcher registered with it, the table outlives the contexts that mark it.
struct Library {
    std::shared_ptr<platform::UsbBackend> backend;
    std::unique_ptr<CUsbSlotTable> table;
    // env keeps this member's address, so the Library is only ever held through a pointer and
    // never moved.
    CArrivalWatcher watcher;
    UsbEnvironment env;
    // The one context that every entry uses; LibraryFree resets it before it stops the watcher.
    std::unique_ptr<CUsbDeviceContext> context;
};

// Serialises every entry, including the reads of g_initError and g_fileError.
std::mutex g_lock;
// Null before a successful LibraryInit and after LibraryFree; the entries then return their
// failure value.
std::unique_ptr<Library> g_library;
// Why the last LibraryInit failed, with what the user can do about it; empty after a success.
std::string g_initError;
// FileError of the last FirmwareDownload or FpgaConfig.
std::string g_fileError;

// What the README says to do when a real receiver cannot be reached.
constexpr const char* kUdevRemedy =
    "Without root a receiver is opened through a udev rule: install "
    "platform/usb/udev/60-tolvane-receiver.rules for each vendor:product pair of the receiver "
    "(README, \"The receiver and the simulated receiver\"), then plug the receiver in again.";

// Stores the reason and returns LibraryInit's failure value 0, so a failing step can end with
// return InitFailed(...).
int InitFailed(std::string why) {
    g_initError = std::move(why);
    return 0;
}

// The backend's reason, with the udev remedy unless the reason is a TOLVANE_USB value that
// names no backend (its text says what to use instead).
std::string BackendError(const std::string& error) {
    platform::UsbBackendKind kind;
    std::string ignored;
    // When TOLVANE_USB names no backend, the error already says what to use and is returned as it
    // is; otherwise an empty reason becomes a generic one and the udev remedy is appended.
    if (!platform::ParseUsbBackendChoice(std::getenv("TOLVANE_USB"), kind, ignored)) return error;
    return (error.empty() ? std::string("no USB backend is available") : error) + ". " + kUdevRemedy;
}

// A null table is left alone. Resetting it first leaves every entry not assigned below in its
// value-initialised state.
void FillTable(LibFunctionTable* table) {
    if (table == nullptr) return;
    *table = LibFunctionTable{};
    table->Open = Open;
    table->Close = Close;
    table->FirmwareDownload = FirmwareDownload;
    table->FpgaConfig = FpgaConfig;
    table->GetDeviceName = GetDeviceName;
    table->GetFriendlyDeviceName = GetFriendlyDeviceName;
    table->SetAttenuator = SetAttenuator;
    table->SetPreselector = SetPreselector;
    table->Sio = Sio;
    table->EepromRead = EepromRead;
    table->EepromWrite = EepromWrite;
    table->GetDLLVersion = GetDLLVersion;
    table->RawCommand = RawCommand;
    table->GetInputData = GetInputData;
    table->StartAsyncInput = StartAsyncInput;
    table->StopAsyncInput = StopAsyncInput;
}

// Read again on every call, because env.hexFirmwarePath stores this function and not its result;
// empty when the setting is absent.
std::string ConfiguredHexFile() {
    const platform::ProfileStore settings(kSettingsCompany, kSettingsTitle);
    return settings.GetProfileString("Firmware", "HexFile", "");
}

// Names every free receiver (lock of the table held): loads its firmware, reads its EEPROM
// identity block and stores the name. A receiver another program holds is left alone.
void Discover(Library& lib) {
    CUsbSlotTable& table = *lib.table;
    // Set before the loop, so a later EnumDevices without force skips discovery even if this loop
    // ends early.
    table.SetEnumerated();
    // Slots of processes that have died count as free here, so their receivers are probed and
    // named again.
    table.ReclaimDeadOwners();
    for (int s = 0; s < CUsbSlotTable::kSlots; ++s) {
        if (table.InUse(s)) continue;
        CUsbDeviceContext probe(lib.env, s, true);
        const OpenResult opened = probe.Open(false);
        // Another program holds this receiver, so its old name is cleared rather than left behind.
        if (opened == OpenResult::kBusy) {
            table.SetName(s, "");
            continue;
        }
        // Any other failure ends discovery, and the later slots keep whatever names they had.
        if (opened != OpenResult::kOpened) break;
        probe.DownloadFirmware(nullptr);  // an unloaded receiver reads as zeros below
        std::array<std::uint8_t, kEepromBlockBytes> block{};
        // A failed read gives the same all-zero block as a receiver with no firmware loaded.
        if (probe.EepromRead(block.data(), kEepromBlockAddress, kEepromBlockBytes) != 1) block.fill(0);
        table.SetName(s, SlotNameFromEeprom(block));
        probe.Close();
    }
}

}  // namespace

int LibraryInit(const LibraryOptions& options, LibFunctionTable* table) {
    std::lock_guard<std::mutex> hold(g_lock);
    // Filled even when the library already exists, so a second caller still gets the entries; that
    // call returns 1 and ignores its options.
    FillTable(table);
    if (g_library) return 1;
    g_initError.clear();
    auto lib = std::make_unique<Library>();
    lib->backend = options.backend;
    if (!lib->backend) {
        std::string error;
        lib->backend = platform::CreateUsbBackend(BuiltInFirmwareSegments(), error);
        if (!lib->backend) return InitFailed(BackendError(error));
    }
    // A simulator is recognised by its backend's name; it gets a private table and no firmware
    // path from the settings.
    const bool simulated = std::string_view(lib->backend->Name()) == "sim";
    // An explicit tableName wins even for a simulator, and an empty one still gives a private
    // table.
    const std::string name = options.tableName ? *options.tableName
                             : simulated       ? std::string()
                                               : CUsbSlotTable::DefaultName();
    std::string error;
    lib->table = CUsbSlotTable::Attach(name, error);
    if (!lib->table) {
        if (name.empty()) return InitFailed("the table of receivers could not be made in memory (" + error + ")");
        return InitFailed("the table of receivers in shared memory could not be had (" + error + "). It is /dev/shm" +
                          name + ", kept with mode 0600 for one user: a file of that name that another user "
                          "owns, or that is damaged, can be removed while no program of this user runs.");
    }
    int slot;
    {
        auto lock = lib->table->Hold();
        // Reclaiming under the cross-process lock lets a slot left by a crashed process count as
        // free; the slot is only chosen here, not marked.
        lib->table->ReclaimDeadOwners();
        slot = lib->table->FirstFreeSlot();
    }
    if (slot < 0) {
        return InitFailed("all " + std::to_string(CUsbSlotTable::kSlots) +
                          " receiver slots of this user are held by running programs: end one of them.");
    }
    lib->env.backend = lib->backend.get();
    lib->env.table = lib->table.get();
    lib->env.watcher = &lib->watcher;
    lib->env.transferTimeoutMs = options.transferTimeoutMs;
    lib->env.arrivalTimeoutMs = options.arrivalTimeoutMs;
    // ConfigureFpga looks up keyed bitstream files in this folder.
    lib->env.moduleFolder = options.moduleFolder.empty() ? platform::ExecutableFolder() : options.moduleFolder;
    // An explicit path is captured by value; without one, a real receiver reads the settings on
    // each call and a simulator gets no path at all.
    if (options.firmwareHexPath) {
        lib->env.hexFirmwarePath = [path = *options.firmwareHexPath] { return path; };
    } else if (!simulated) {
        lib->env.hexFirmwarePath = ConfiguredHexFile;
    }
    lib->context = std::make_unique<CUsbDeviceContext>(lib->env, slot, false);
    // Published only here: every earlier return drops lib and leaves g_library null.
    g_library = std::move(lib);
    return 1;
}

std::string InitError() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_initError;
}

const char* InitErrorText() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_initError.c_str();
}

int LibraryFree() {
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_library) return 1;
    // Any stream is stopped before the context closes, and the watcher is stopped only after the
    // context is gone.
    StopStreamForDeviceChange();
    // A caller that forgot to close still gets its slot freed and the receiver stopped.
    if (g_library->context->Opened()) g_library->context->Close();
    g_library->context.reset();
    g_library->watcher.Stop();
    g_library.reset();
    return 1;
}

int Open() {
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_library) return 0;
    // 1 only for kOpened; kBusy and every other result give 0.
    return g_library->context->Open(true) == OpenResult::kOpened ? 1 : 0;
}

int OpenById(int slot) {
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_library || slot < 0 || slot >= CUsbSlotTable::kSlots) return 0;
    CUsbDeviceContext& context = *g_library->context;
    // A context that is open on another slot is refused; reopening the same slot goes through
    // SetSlot and Open again.
    if (context.Opened() && context.Slot() != slot) return 0;  // close the other one first
    context.SetSlot(slot, true);
    return context.Open(true) == OpenResult::kOpened ? 1 : 0;
}

int Close() {
    std::lock_guard<std::mutex> hold(g_lock);
    // Works without a library and always returns 1.
    StopStreamForDeviceChange();
    if (g_library) g_library->context->Close();
    return 1;
}

int EnumDevices(TolvaneSlotRecord* records, int* count, int force) {
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_library || records == nullptr || count == nullptr) return 0;
    CUsbSlotTable& table = *g_library->table;
    auto lock = table.Hold();
    // Only the low byte of force counts: force 0x100 does not rediscover, but discovery also runs
    // when no enumeration has been done on this table.
    if (!table.Enumerated() || (force & 0xFF) != 0) Discover(*g_library);
    // At most kSlots records are copied, none when *count is negative. *count becomes the number
    // of free, named receivers, not the number copied: with slots 0 and 3 free and named and
    // *count 8, eight records are filled and 2 is returned.
    const int n = std::clamp(*count, 0, CUsbSlotTable::kSlots);
    int found = 0;
    for (int s = 0; s < n; ++s) {
        records[s] = table.Record(s);
        if (!records[s].inUse && records[s].name[0] != '\0') ++found;
    }
    *count = found;
    return found;
}

const char* GetDeviceName() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_library ? g_library->context->DeviceName() : "";
}

const char* GetFriendlyDeviceName() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_library ? g_library->context->FriendlyName() : "";
}

int FirmwareDownload(const char* hexPath) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_fileError.clear();
    if (!g_library) return 2;
    StopStreamForDeviceChange();  // the download closes and re-opens the receiver
    const int result = g_library->context->DownloadFirmware(hexPath);
    // Copied under the lock whatever the result, so FileError still describes this call after it
    // returns.
    g_fileError = g_library->context->FileError();
    return result;
}

int FpgaConfig(const char* name, const unsigned char* keyRecord) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_fileError.clear();
    // 3 without a library, the same value ConfigureFpga gives when no firmware is loaded.
    if (!g_library) return 3;
    const int result = g_library->context->ConfigureFpga(name, keyRecord);
    g_fileError = g_library->context->FileError();
    return result;
}

std::string FileError() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_fileError;
}

const char* FileErrorText() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_fileError.c_str();
}

int EepromRead(unsigned char* destination, unsigned short address, unsigned char length) {
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_library) return 0;
    return g_library->context->EepromRead(destination, address, length);
}

// Writing the EEPROM is refused: the arguments are ignored and the result is always -1.
int EepromWrite(unsigned char*, unsigned short, unsigned char) { return -1; }

int SetAttenuator(int code) {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_library ? g_library->context->SetAttenuator(code) : 0;
}

int SetPreselector(int code) {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_library ? g_library->context->SetPreselector(code) : 0;
}

int Sio(const unsigned char* bytes, int count) {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_library ? g_library->context->Sio(bytes, count) : 0;
}

int RawCommand(unsigned char* reply, const unsigned char* command, int length) {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_library ? g_library->context->RawCommand(reply, command, length) : 0;
}

// A constant, so no lock is taken.
unsigned GetDLLVersion() { return kLibraryVersion; }

int StartAsyncInput(int transferBytes, TolvaneStreamCallback callback, void* context) {
    std::lock_guard<std::mutex> hold(g_lock);
    // Null when no receiver is open, and the entry then returns 0.
    platform::UsbDeviceHandle* device = g_library ? g_library->context->Handle() : nullptr;
    if (device == nullptr) return 0;
    return StartStreamOn(*device, transferBytes, callback, context);
}

int GetInputData(unsigned char* buffer, int length) {
    std::lock_guard<std::mutex> hold(g_lock);
    platform::UsbDeviceHandle* device = g_library ? g_library->context->Handle() : nullptr;
    // A read of its own beside a running stream would take the stream's bytes.
    if (device == nullptr || buffer == nullptr || length <= 0 || StreamRunning()) return 0;
    std::size_t moved = 0;
    const auto status = device->BulkRead(platform::kUsbStreamEndpoint,
                                         std::span<std::uint8_t>(buffer, static_cast<std::size_t>(length)),
                                         g_library->env.transferTimeoutMs, moved);
    // 1 only when the whole length arrived in time; a short read counts as a failure.
    return status == platform::UsbStatus::kOk && moved == static_cast<std::size_t>(length) ? 1 : 0;
}

int CurrentSlot() {
    std::lock_guard<std::mutex> hold(g_lock);
    // -1 before LibraryInit and after LibraryFree.
    return g_library ? g_library->context->Slot() : -1;
}

}  // namespace tolvaneusb
