/*
 * Translates between the values sent on the line and the receiver's settings. It covers the mode
 * code table and its inverse, the demodulator groups, passband fractions, the identity text and
 * the port's name. Every function here is pure except VComPortName, which reads the settings
 * read-only and asks for the runtime folder.
 */
#include "ui/vcom/vcom_codes.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

#include "engine/control/status.h"
#include "platform/profile_store.h"
#include "platform/serial/serial_port.h"

namespace ui::vcom {

namespace {

// Indexed by line code. CW and RTTY each appear twice: codes 3 and 4 with reverse 1, and codes 7
// and 8 with reverse 0. CodeFromMode inverts this table.
constexpr ModeOfCode kModes[kModeCodes] = {
    {kLsb, -1}, {kUsb, -1}, {kAm, -1},  {kCw, 1},   {kRtty, 1}, {kFm, -1},
    {kSam, -1}, {kCw, 0},   {kRtty, 0}, {kDrm, -1}, {kUser, -1},
};

}  // namespace

ModeOfCode ModeFromCode(int code) {
    assert(code >= 0 && code < kModeCodes);
    return kModes[code];
}

int CodeFromMode(int demod, bool reversed) {
    switch (demod) {
        case kAm: return 2;
        case kSam: return 6;
        case kCw: return reversed ? 3 : 7;
        case kRtty: return reversed ? 4 : 8;
        case kUsb: return 1;
        case kLsb: return 0;
        case kFm: return 5;
        case kDrm: return 9;
        // Any demodulator not listed, kUser included, gives code 10.
        default: return 10;
    }
}

int DemodGroup(int demod) {
    static constexpr int kGroups[CStatus::kDemodulators] = {0, 0, 1, 2, 3, 3, 4, 5, 6};
    // An out-of-range index is clamped into the table, so e.g. -1 reads as AM's group 0.
    return kGroups[std::clamp(demod, 0, CStatus::kDemodulators - 1)];
}

std::pair<double, double> PassbandEdgeFractions(int demod, int a, int b, int rangeHz) {
    assert(rangeHz > 0);
    const double r = rangeHz;
    double lo;
    double hi;
    // E.g. USB with a 300, b 2700 and rangeHz 12000 gives lo -1200/12000 = -0.1 and hi 0.1;
    // another mode with width 6000 at centre 0 gives -0.25 and 0.25.
    if (demod == kUsb) {
        lo = (a - 1500) / r;
        hi = (b - 1500) / r;
    } else if (demod == kLsb) {
        lo = (1500 - b) / r;
        hi = (1500 - a) / r;
    } else {
        lo = b / r - a / 2.0 / r;
        hi = b / r + a / 2.0 / r;
    }
    // E.g. lo 0.1 and hi 0.105 are narrower than 0.02, so they become 0.0925 and 0.1125 around the
    // centre 0.1025.
    if (hi - lo < 0.02) {
        const double centre = (lo + hi) / 2;
        lo = centre - 0.01;
        hi = centre + 0.01;
    }
    return {std::max(lo, -0.4), std::min(hi, 0.4)};
}

std::string IdentityText(std::uint32_t libraryVersion,
                         const std::optional<std::array<std::uint8_t, 12>>& record) {
    char serial[40] = "N/A";
    if (record) {
        const auto& e = *record;
        // Bytes 4 and 5 both 0xFF mark an unprogrammed receiver. Otherwise bytes 0 and 1 form a
        // little-endian number printed with five digits, followed by bytes 11 down to 6 as hex
        // pairs.
        if (e[4] == 0xFF && e[5] == 0xFF) {
            std::snprintf(serial, sizeof serial, "Preserie");
        } else {
            const auto number = static_cast<short>(e[0] | (e[1] << 8));
            std::snprintf(serial, sizeof serial, "%05hd-%02hX%02hX-%02hX%02hX-%02hX%02hX", number,
                          static_cast<unsigned short>(e[11]), static_cast<unsigned short>(e[10]),
                          static_cast<unsigned short>(e[9]), static_cast<unsigned short>(e[8]),
                          static_cast<unsigned short>(e[7]), static_cast<unsigned short>(e[6]));
        }
    }
    char text[96];
    // The major version sits in the high 16 bits and the minor in the low 16, e.g. 0x00020005
    // prints 2.5; snprintf truncates to the 96-byte buffer.
    std::snprintf(text, sizeof text, "%c%s|%hd.%hd|%s", 0x0F, std::string(kVersionText).c_str(),
                  static_cast<short>(libraryVersion >> 16), static_cast<short>(libraryVersion & 0xFFFF),
                  serial);
    return text;
}

std::string VComPortName(int vcomPort, std::string_view applicationTitle) {
    const platform::ProfileStore store(CStatus::kCompanyKey, applicationTitle,
                                       platform::ProfileStore::ReadOnly{});
    std::string device = store.GetProfileString("VCom", "SerialDevice", "");
    // Only a setting under /dev/ is used as given; any other value falls back to the
    // runtime-folder link, and with no runtime folder the result is empty, which Open refuses.
    if (device.rfind("/dev/", 0) == 0) return device;
    const std::optional<std::string> folder = platform::serial::RuntimeFolder();
    if (!folder) return {};
    return *folder + "/tolvane-vcom" + std::to_string(vcomPort);
}

}  // namespace ui::vcom
