// The commands of the control port, run on the GUI thread with one complete frame in
// frame_[0 .. count_): the command byte, then its data.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/control/status.h"
#include "ui/vcom/vcom.h"

namespace ui::vcom {

namespace {

// Commands that change the attenuator, preamp, sample rate or start a recording answer NG while
// this holds.
bool FileMode(const CStatus& s) { return s.FileMode > 0; }

// Whether the name is UTF-8 text without control characters (C0, DEL and C1): what a name
// typed into the recording dialog can be. Overlong forms, surrogates and code points above
// U+10FFFF are not UTF-8; a byte such as 0xFF never is.
bool IsPrintableUtf8(const std::string& name) {
    for (std::size_t i = 0; i < name.size();) {
        const auto lead = static_cast<unsigned char>(name[i]);
        if (lead < 0x80) {
            if (lead < 0x20 || lead == 0x7F) return false;
            ++i;
            continue;
        }
        int length = 0;
        char32_t c = 0;
        // Leads 0x80..0xC1 and 0xF5..0xFF fall to the else and fail, which excludes stray
        // continuation bytes and the C0, C1 and F5+ leads.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            c = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            c = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            c = lead & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the string fails.
        if (name.size() - i < static_cast<std::size_t>(length)) return false;
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(name[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            c = c << 6 | (next & 0x3F);
        }
        // Overlong forms decode below the least value for their length; e.g. E0 80 80 gives 0,
        // under 0x800.
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < least[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        if (c <= 0x9F) return false;  // C1 controls, U+0080..U+009F
        i += static_cast<std::size_t>(length);
    }
    return true;
}

// A name a client may give a recording: bare (no folder part), not "." or "..", short
// enough to be a file name, and printable text.
bool IsBareFileName(const std::string& name) {
    // The limit is 255 bytes, not characters, so a multibyte name reaches it sooner.
    return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
           name.find('/') == std::string::npos && IsPrintableUtf8(name);
}

}  // namespace

void VCom::ExecuteCommand() {
    CStatus& s = owner_.Status();
    // Runs on the GUI thread inside runOnGui and only queues output through EchoCmd and the Reply
    // family; len counts the command byte, so data holds len - 1 bytes.
    const std::uint8_t command = frame_[0];
    const std::size_t len = count_;  // command byte and data
    const std::uint8_t* data = frame_ + 1;

    if (command == 0x00) {  // set frequency, never answered
        // Five BCD bytes in Hz, while TuneTo takes kHz: 00 00 10 14 00 (14100000 Hz) tunes to
        // 14100.0. A negative value is ignored.
        if (const auto hz = len == 6 ? BcdToInt(data, 5) : std::nullopt; hz && *hz >= 0) {
            owner_.TuneTo(static_cast<double>(*hz) / 1000.0);
        }
        return;
    }
    if (command == 0x01) {  // set mode, never answered
        if (len >= 2) SetMode(data[0], false);
        return;
    }

    // Every command from here on is echoed first, so the echo goes ahead of any reply, NG
    // included.
    EchoCmd();
    switch (command) {
        case 0x03:
            ReplyFrequency(owner_.GetTunedFrequency());
            return;
        case 0x04: {
            // The second byte, the filter field, is always 0.
            const std::uint8_t reply[2] = {static_cast<std::uint8_t>(ModeCode()), 0x00};
            Reply(2, 0x04, reply);
            return;
        }
        case 0x05: {
            const auto hz = len == 6 ? BcdToInt(data, 5) : std::nullopt;
            if (!hz || *hz < 0) return ReplyStatus(kNg);
            // Also NG when TuneTo refuses the frequency.
            return ReplyStatus(owner_.TuneTo(static_cast<double>(*hz) / 1000.0) ? kOk : kNg);
        }
        case 0x06:
            // The range is checked here because SetMode returns on a bad code without answering.
            if (len < 2 || data[0] >= kModeCodes) return ReplyStatus(kNg);
            return SetMode(data[0], true);
        case 0x11:
            if (len == 1) {
                // The index is sent as the high nibble: index 2 reads 0x20.
                const std::uint8_t reply = static_cast<std::uint8_t>(s.AttenuatorIdx * 16);
                return Reply(1, 0x11, &reply);
            }
            // Only 0x00, 0x10, 0x20 and 0x30 are taken, mapping to indices 0..3.
            if (len != 2 || (data[0] & 0x0F) != 0 || data[0] > 0x30 || FileMode(s)) {
                return ReplyStatus(kNg);
            }
            owner_.SetAttenuator(data[0] / 16);
            return ReplyStatus(kOk);
        case 0x15:
            if (len == 2 && data[0] == 0x01) {
                const std::uint8_t reply[2] = {0x01, static_cast<std::uint8_t>(owner_.GetSquelch() ? 1 : 0)};
                return Reply(2, 0x15, reply);
            }
            if (len == 2 && data[0] == 0x02) {
                // 0..255, fraction dropped; a level that is not a number reads as 0.
                const double v = (owner_.GetSignalLevel() + 140.0) * 1.5;
                const int level = v > 0.0 ? static_cast<int>(std::min(v, 255.0)) : 0;
                std::uint8_t reply[3] = {0x02};
                std::size_t n = 1;
                // E.g. -60 dB gives 80 * 1.5 = 120, sent as 01 20; -100 dB gives 60, sent as the
                // single byte 0x60.
                if (level < 100) {
                    reply[n++] = IntToBcd(level)[0];
                } else {
                    reply[n++] = IntToBcd(level / 100)[0];
                    reply[n++] = IntToBcd(level % 100)[0];
                }
                return Reply(n, 0x15, reply);
            }
            return ReplyStatus(kNg);
        case 0x16: {
            if (len < 2) return ReplyStatus(kNg);
            // AGC is stored per demodulator group, so USB and LSB share one setting and setting it
            // leaves the other groups alone.
            const int group = DemodGroup(s.DemIdx);
            if (data[0] == 0x02) {
                if (len == 2) {
                    const std::uint8_t reply[2] = {
                        0x02, static_cast<std::uint8_t>((s.AdcPreamp ? 0x01 : 0) + (s.AdcDither ? 0x10 : 0))};
                    return Reply(2, 0x16, reply);
                }
                if (FileMode(s)) return ReplyStatus(kNg);
                // When setting, bit 0 of the value is the preamp and bit 1 the dither.
                owner_.SetPreampAndDither(data[1] & 1, (data[1] >> 1) & 1);
                return ReplyStatus(kOk);
            }
            if (data[0] == 0x12) {
                if (len == 2) {
                    // The clamp makes a stored index outside 0..3 still map to a line code.
                    const int button = std::clamp(s.DemAgcIdx[group], 0, 3);
                    const std::uint8_t reply[2] = {0x12, static_cast<std::uint8_t>(CodeOfAgcButton(button))};
                    return Reply(2, 0x16, reply);
                }
                if (data[1] > 3) return ReplyStatus(kNg);
                // E.g. line code 0 (Off) becomes button 3; the button index is what gets stored.
                const int button = AgcButtonOfCode(data[1]);
                owner_.SetAgcMode(button);
                s.DemAgcIdx[group] = button;
                return ReplyStatus(kOk);
            }
            return ReplyStatus(kNg);
        }
        case 0x19: {
            const std::uint8_t reply = kIdentification;
            return Reply(1, 0x19, &reply);
        }
        case 0x70:
            // The echo is already queued; ExecuteSubCommand adds the answer.
            return ExecuteSubCommand();
        default:
            return ReplyStatus(kNg);
    }
}

void VCom::SetMode(int code, bool answer) {
    // answer is false for the unanswered command 0x01 and true for 0x06; a bad code does nothing
    // either way.
    if (code < 0 || code >= kModeCodes) return;
    CStatus& s = owner_.Status();
    const ModeOfCode m = ModeFromCode(code);
    const auto applyReverse = [&] {
        if (m.demod == kCw) {
            s.CwReverse = static_cast<std::uint8_t>(m.reverse);
            owner_.UpdateCwReverse();
        } else if (m.demod == kRtty) {
            s.RttyReverse = static_cast<std::uint8_t>(m.reverse);
            owner_.UpdateRttyReverse();
        }
    };
    // A new demodulator is switched before its CW or RTTY reverse flag is applied.
    if (m.demod != s.DemIdx) {
        s.DemIdx = m.demod;
        owner_.SetDemodMode();
        applyReverse();
        if (answer) ReplyStatus(kOk);
        return;
    }
    const int current = m.demod == kCw ? s.CwReverse : m.demod == kRtty ? s.RttyReverse : -1;
    // With the same demodulator, the flag is rewritten only when its truth value differs, e.g.
    // code 3 while CW is not reversed; modes with reverse -1 skip this.
    if (m.reverse >= 0 && (current != 0) != (m.reverse != 0)) applyReverse();
    // The same mode again changes nothing, and is still answered: a CAT program waits for the
    // answer to every set command it sends.
    if (answer) ReplyStatus(kOk);
}

int VCom::ModeCode() const {
    const CStatus& s = owner_.Status();
    // E.g. CW with CwReverse set gives code 3, and CW without it gives 7.
    const bool reversed = s.DemIdx == kCw ? s.CwReverse != 0 : s.DemIdx == kRtty ? s.RttyReverse != 0 : false;
    return CodeFromMode(s.DemIdx, reversed);
}

void VCom::ExecuteSubCommand() {
    CStatus& s = owner_.Status();
    const std::size_t len = count_;
    // frame_[1] is the sub-command and frame_[2], when present, is its one-byte value v.
    if (len < 2 || frame_[1] > 0x0F) return ReplyStatus(kNg);
    const std::uint8_t sub = frame_[1];
    const std::uint8_t v = len >= 3 ? frame_[2] : 0;
    const bool drm = s.DemIdx == kDrm;
    const bool drmOrUser = drm || s.DemIdx == kUser;
    // Least total count each sub-command takes (command byte included).
    static constexpr std::size_t kMinLen[16] = {2, 3, 4, 2, 6, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2};
    if (len < kMinLen[sub]) return ReplyStatus(kNg);
    const double fraction = v / 255.0;

    switch (sub) {
        case 0x00: {
            std::vector<std::uint8_t> text{0x00};
            text.insert(text.end(), kVersionText.begin(), kVersionText.end());
            // The answer is 0x00 followed by the version text, under command 0x70.
            return Reply(text.size(), 0x70, text.data());
        }
        case 0x01:
            // v is a rate index from 0 to 4.
            if (FileMode(s) || v > 4) return ReplyStatus(kNg);
            return ReplyStatus(owner_.SetSampleRate(v) ? kOk : kNg);
        case 0x02:
            return StartRecordingFromFrame();
        case 0x03:
            if (!s.Recording) return ReplyStatus(kNg);
            owner_.StopRecordAndPlay();
            return ReplyStatus(kOk);
        case 0x04:
            return SetFilterEdges();
        case 0x05:
            if (drmOrUser) return ReplyStatus(kNg);
            owner_.SetAudioOn(v != 0);
            return ReplyStatus(kOk);
        case 0x06:
            if (drm || v > 3) return ReplyStatus(kNg);
            // v 1..3 selects blanker type 0..2 and turns it on; v 0 turns it off.
            if (v > 0) {
                owner_.SetNoiseBlankerType(v - 1);
                owner_.SetNoiseBlankerOn(1);
            } else {
                owner_.SetNoiseBlankerOn(0);
            }
            return ReplyStatus(kOk);
        case 0x07:
            if (drmOrUser) return ReplyStatus(kNg);
            owner_.SetNoiseReductionOn(v != 0);
            return ReplyStatus(kOk);
        case 0x0F: {
            const std::string text = IdentityText(owner_.LibraryVersion(), owner_.ReceiverRecord());
            // The identity goes out as raw bytes, its leading 0x0F included.
            return Reply(text.size(), 0x70, reinterpret_cast<const std::uint8_t*>(text.data()));
        }
        default:
            break;
    }
    // 0x08 .. 0x0E: not in DRM.
    if (drm) return ReplyStatus(kNg);
    // Each value command scales fraction into its own range: 0x0A runs from -500 (v 0) to 0 (v
    // 255), 0x0B from -200 to -50, 0x0C from 100 to 200, 0x0D from -3 to -0.2, and 0x0E from -4 to
    // -1.
    switch (sub) {
        case 0x08: owner_.SetAutoNotch(v != 0); break;
        case 0x09: owner_.SetCwPeak(v != 0); break;
        case 0x0A: owner_.ApplyVolumeSlider(fraction * 500.0 - 500.0); break;
        case 0x0B: owner_.ApplyNoiseBlanker(fraction * 150.0 - 200.0); break;
        case 0x0C: owner_.ApplyNoiseRed((fraction + 1.0) * 100.0); break;
        case 0x0D: owner_.ApplyAutoNotch(fraction * 2.8 - 3.0); break;
        default: owner_.ApplyCwPeak(fraction * 3.0 - 4.0); break;
    }
    ReplyStatus(kOk);
}

// 0x70 0x04 i A.. 0xAA B..: bandwidth button i (0..6) with edges A and B in Hz.
void VCom::SetFilterEdges() {
    const CStatus& s = owner_.Status();
    const int i = frame_[2];
    std::size_t sep = 3;
    while (sep < count_ && frame_[sep] != 0xAA) ++sep;
    // A missing separator is NG; an empty A or B gets NG from BcdToInt on size 0.
    if (i > 6 || sep == count_) return ReplyStatus(kNg);
    const auto a = BcdToInt(frame_ + 3, sep - 3);
    const auto b = BcdToInt(frame_ + sep + 1, count_ - sep - 1);
    if (!a || !b) return ReplyStatus(kNg);
    // Each button halves the limit: i 0 gives 50000 Hz and i 6 gives 781.
    const std::int64_t l = 50000 >> i;
    const std::int64_t half = l / 2;
    bool ok;
    // USB and LSB edges lie in 0..l with A not above B. Other modes take A as a width around
    // centre B, kept within ±l/2; e.g. i 2 (half 6250) refuses width 6000 at centre 4000, since
    // 4000 + 3000 > 6250.
    if (s.DemIdx == kUsb || s.DemIdx == kLsb) {
        ok = *a >= 0 && *a <= l && *b >= 0 && *b <= l && *a <= *b;
    } else {
        ok = *a >= 0 && *a <= l && *b >= -half && *b <= half && *b - *a / 2 >= -half && *b + *a / 2 <= half;
    }
    if (!ok) return ReplyStatus(kNg);
    // The range passed is 5/4 of the limit, e.g. 15625 for i 2.
    owner_.SetPassbandEdges(i, static_cast<int>(*a), static_cast<int>(*b), static_cast<int>(l * 5 / 4));
    ReplyStatus(kOk);
}

// 0x70 0x02 <name> 00: starts a recording into <name> in the recordings folder. The name must
// end inside the frame and be a bare file name; a file of that name must not exist yet (the
// probe creates it exclusively and removes only what it created).
void VCom::StartRecordingFromFrame() {
    const CStatus& s = owner_.Status();
    if (FileMode(s)) return ReplyStatus(kNg);
    const std::uint8_t* begin = frame_ + 2;
    const std::uint8_t* end = frame_ + count_;
    // The name must be followed by a 0x00 inside the frame; any bytes after it are ignored.
    const std::uint8_t* nul = std::find(begin, end, 0x00);
    if (nul == end) return ReplyStatus(kNg);
    const std::string name(begin, nul);
    if (!IsBareFileName(name)) return ReplyStatus(kNg);
    const std::string folder = owner_.RecordingsFolder();
    // An empty folder is answered NG.
    if (folder.empty()) return ReplyStatus(kNg);
    const std::string path = (std::filesystem::path(folder) / name).string();
    // "x" makes fopen fail when the file exists, so an existing file is never overwritten; the
    // probe also fails when the folder refuses a new file.
    std::FILE* probe = std::fopen(path.c_str(), "wx");
    if (probe == nullptr) return ReplyStatus(kNg);
    std::fclose(probe);
    std::error_code ignored;
    // The empty probe file is removed before StartRecording gets the path, and a failed removal is
    // ignored.
    std::filesystem::remove(path, ignored);
    ReplyStatus(owner_.StartRecording(path) ? kOk : kNg);
}

}  // namespace ui::vcom
