/*
 * Reads the receiver USB identities from the settings file and parses them into vendor:product
 * pairs, with a formatter that turns one pair back into text. ConfiguredUsbIdentities passes the
 * profile string to ParseUsbIdentities, which splits it on separators and hands each half of every
 * entry to ParseHex16.
 */
#include "platform/usb/receiver_identities.h"

#include <cstdio>

#include "platform/profile_store.h"
#include "platform/program_name.h"

namespace platform {
namespace {

// Accepts 1 to 4 hex digits of either case, so the value always fits 16 bits: "4B4" gives 0x04b4.
// A sign, a 0x prefix or a fifth digit fails.
bool ParseHex16(std::string_view digits, std::uint16_t& out) {
    if (digits.empty() || digits.size() > 4) return false;
    unsigned value = 0;
    for (char c : digits) {
        unsigned d;
        if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
        else return false;
        value = value * 16 + d;
    }
    out = static_cast<std::uint16_t>(value);
    return true;
}

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ','; }

}  // namespace

// Runs of separators, leading or trailing ones included, are skipped, so empty text gives an empty
// list, not nothing. The first bad entry stops parsing: "04b4:1002,zz" fails and names "zz".
// Duplicate pairs are kept.
std::optional<std::vector<UsbIdentity>> ParseUsbIdentities(std::string_view text, std::string& error) {
    std::vector<UsbIdentity> out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (IsSeparator(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !IsSeparator(text[end])) ++end;
        const std::string_view entry = text.substr(i, end - i);
        const std::size_t colon = entry.find(':');
        UsbIdentity id;
        if (colon == std::string_view::npos || !ParseHex16(entry.substr(0, colon), id.vendorId) ||
            !ParseHex16(entry.substr(colon + 1), id.productId)) {
            error = "\"" + std::string(entry) + "\" is not a vendor:product pair such as 04b4:1002";
            return std::nullopt;
        }
        out.push_back(id);
        i = end;
    }
    return out;
}

std::vector<UsbIdentity> ConfiguredUsbIdentities() {
    const ProfileStore settings(kUsbSettingsCompany, kUsbSettingsTitle);
    const std::string text = settings.GetProfileString(kUsbSettingsSection, kUsbReceiversEntry, "");
    std::string error;
    auto list = ParseUsbIdentities(text, error);
    // A malformed list yields nothing at all, not the entries that came before the bad one.
    if (!list) {
        std::string line = "setting [";
        line.append(kUsbSettingsSection)
            .append("] ")
            .append(kUsbReceiversEntry)
            .append(" ignored: ")
            .append(error);
        WriteErrorLine(line);
        return {};
    }
    return *list;
}

std::string FormatUsbIdentity(const UsbIdentity& identity) {
    // Ten bytes hold the nine characters and the terminator.
    char text[10];
    std::snprintf(text, sizeof text, "%04x:%04x", identity.vendorId, identity.productId);
    return text;
}

}  // namespace platform
