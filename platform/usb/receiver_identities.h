#pragma once

// The USB identities (vendor:product) under which real receivers are looked for. A real
// unit shows one identity before its firmware runs and usually another once it runs; both
// are listed. Nothing is listed until the user writes the list into the settings file
//   $XDG_CONFIG_HOME/Quillmarsh s.r.l./Tolvane USB.ini
// as, for example,
//   [Usb]
//   Receivers=04b4:1002 04b4:1003
// (hexadecimal, separated by spaces or commas). With an empty list the libusb backend sees
// no receiver and TOLVANE_USB=auto uses the simulator.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Where the receiver library keeps its settings (the firmware file as well).
inline constexpr const char* kUsbSettingsCompany = "Quillmarsh s.r.l.";
inline constexpr const char* kUsbSettingsTitle = "Tolvane USB";
inline constexpr const char* kUsbSettingsSection = "Usb";
inline constexpr const char* kUsbReceiversEntry = "Receivers";

struct UsbIdentity {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    bool operator==(const UsbIdentity&) const = default;
};

// Parses "vvvv:pppp" entries separated by spaces, tabs or commas. Nothing, with `error`
// naming the first bad entry, when any entry is not two 1..4-digit hexadecimal numbers.
std::optional<std::vector<UsbIdentity>> ParseUsbIdentities(std::string_view text, std::string& error);

// The list from the settings file; empty when unset. A malformed list counts as empty and
// one line on standard error says why.
std::vector<UsbIdentity> ConfiguredUsbIdentities();

// "vvvv:pppp", lower-case hexadecimal.
std::string FormatUsbIdentity(const UsbIdentity& identity);

}  // namespace platform
