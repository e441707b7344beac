#pragma once

// The receiver library's process-wide state and its entries, in C++. libtolvaneusb.so
// exports them under their plain C names (tolvaneusb.h); tests link this code directly and
// give it a simulated receiver and short timeouts through LibraryOptions.
//
// Every entry takes one library lock, so entries called from several threads run one
// after another and a command's write and reply read are never split.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/receiver/usblib/tolvaneusb.h"
#include "platform/usb/usb_backend.h"

namespace tolvaneusb {

constexpr unsigned kLibraryVersion = 0x3000A;

struct LibraryOptions {
    // Null: the backend TOLVANE_USB chooses (a simulator made there accepts the built-in
    // image).
    std::shared_ptr<platform::UsbBackend> backend;
    // The shared slot table's name ("/..."); unset: the per-user table, except on a
    // simulator, whose receivers exist in this process only and so get a table of their
    // own. An empty name also gives a private table.
    std::optional<std::string> tableName;
    int transferTimeoutMs = 2000;
    int arrivalTimeoutMs = 10000;
    // Where the bitstream files are; empty: the running executable's folder.
    std::filesystem::path moduleFolder;
    // The HEX file that FirmwareDownload(null) loads on a real receiver; unset: the
    // "HexFile" value of section "Firmware" in the library's settings.
    std::optional<std::string> firmwareHexPath;
};

// Settings that name the firmware file for real receivers.
inline constexpr const char* kSettingsCompany = "Quillmarsh s.r.l.";
inline constexpr const char* kSettingsTitle = "Tolvane USB";

int LibraryInit(const LibraryOptions& options, LibFunctionTable* table);
int LibraryFree();
// Why the last LibraryInit returned 0, in words for the user with what they can do about
// it; empty after a success. InitErrorText is the same text, valid until the next
// LibraryInit.
std::string InitError();
const char* InitErrorText();
// Why the file of the last FirmwareDownload or FpgaConfig was refused, as tolvaneusb.h's
// TolvaneLibFileError says; FileErrorText is the same text, valid until the next of those
// calls.
std::string FileError();
const char* FileErrorText();

// The entries; tolvaneusb.h says what each returns.
int Open();
int OpenById(int slot);
int Close();
int EnumDevices(TolvaneSlotRecord* records, int* count, int force);
const char* GetDeviceName();
const char* GetFriendlyDeviceName();
int FirmwareDownload(const char* hexPath);
int FpgaConfig(const char* name, const unsigned char* keyRecord);
int EepromRead(unsigned char* destination, unsigned short address, unsigned char length);
int EepromWrite(unsigned char* source, unsigned short address, unsigned char length);
int SetAttenuator(int code);
int SetPreselector(int code);
int Sio(const unsigned char* bytes, int count);
int RawCommand(unsigned char* reply, const unsigned char* command, int length);
unsigned GetDLLVersion();

// For tests: the slot the caller's context uses, -1 before initialisation.
int CurrentSlot();

}  // namespace tolvaneusb
