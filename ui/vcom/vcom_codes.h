#pragma once

// The port's translations between line codes and receiver settings: mode codes, filter
// edges, the identity text, the port's name and its strip text.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ui::vcom {

// The program's version text, sent by 0x70 0x00 and inside the identity.
constexpr std::string_view kVersionText = "v5.0b - V5 alpha version";

// Demodulator indices of the settings record (DemIdx).
enum Demod { kAm = 0, kSam = 1, kCw = 2, kRtty = 3, kUsb = 4, kLsb = 5, kFm = 6, kDrm = 7, kUser = 8 };

struct ModeOfCode {
    int demod;    // DemIdx
    int reverse;  // CW / RTTY reverse flag the code asks for, -1 for other modes
};
constexpr int kModeCodes = 11;
// Code 0..10 on the line -> demodulator and reverse flag.
ModeOfCode ModeFromCode(int code);
// Demodulator and its reverse flag -> code on the line.
int CodeFromMode(int demod, bool reversed);

// AGC speeds: the line's codes are 0 Off, 1 Fast, 2 Med, 3 Slow; the AGC buttons (and the
// settings' DemAgcIdx) count 0 Fast, 1 Med, 2 Slow, 3 Off.
constexpr int AgcButtonOfCode(int code) { return (code + 3) % 4; }
constexpr int CodeOfAgcButton(int button) { return (button + 1) % 4; }

// Demodulator group of DemIdx: AM and SAM 0, CW 1, RTTY 2, USB and LSB 3, FM 4, DRM 5, USER 6.
int DemodGroup(int demod);

// Passband of filter-edge values a, b (Hz) as fractions of rangeHz, low first: USB
// (a - 1500, b - 1500), LSB (1500 - b, 1500 - a), other modes width a around centre b.
// Closer than 0.02 they become their centre -+0.01; then limited to -0.4 .. 0.4.
std::pair<double, double> PassbandEdgeFractions(int demod, int a, int b, int rangeHz);

// The identity answer: 0x0F, the version, "|", the library version "major.minor", "|" and
// the receiver's serial text ("N/A" without a receiver, "Preserie" for an unprogrammed one).
std::string IdentityText(std::uint32_t libraryVersion,
                         const std::optional<std::array<std::uint8_t, 12>>& record);

// The port to open for number vcomPort: the serial device named in the program's settings
// (section "VCom", value "SerialDevice") when one under /dev/ is set, else the link
// $XDG_RUNTIME_DIR/tolvane-vcom<vcomPort>; empty when neither is available. The port opens at
// the start, after the settings' load, and again at the software settings' "Apply changes":
// the file is only looked at, so a file the load refused, or one that has become something a
// load would refuse, is neither said again nor moved aside, and names no serial device.
std::string VComPortName(int vcomPort, std::string_view applicationTitle);

// The port strip's text.
inline std::string_view VComStripText(bool open) { return open ? "VCom On" : "VCom Off"; }

}  // namespace ui::vcom
