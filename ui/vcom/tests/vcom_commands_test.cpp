/*
 * Table-driven checks of the command set. Each case builds a fresh fake owner, lets a setup change
 * it, feeds one framed request to a LinelessPort, then compares the bytes written and the owner's
 * logged operations. The expected bytes are the echo of the request, except for commands 0x00 and
 * 0x01, followed by the reply framed with the addresses swapped. Further tests round-trip mode
 * codes and frequencies through set and read, check which AGC entry a set stores, and exercise the
 * BCD conversions and passband edge fractions directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "ui/vcom/tests/vcom_exchange.h"
#include "ui/vcom/vcom_codes.h"

namespace {

using namespace ui::vcom;
using namespace ui::vcom::testing;

using Setup = std::function<void(FakeVComOwner&)>;

// One row of the table; what names the case in failure messages.
struct CommandCase {
    const char* what;
    // Runs after the test's defaults, so it can override the starting mode.
    Setup setup;
    Bytes request;                   // command byte and data
    Bytes reply;                     // command byte and data of the answer; empty: none
    std::vector<std::string> calls;  // the main window's operations, in order
};

// Leaves the defaults: AM mode and the fake's own field values.
const Setup kPlain = [](FakeVComOwner&) {};
// Captures by value, so the returned Setup stays valid after Mode returns.
Setup Mode(int demod, int cwReverse = 0, int rttyReverse = 0) {
    return [=](FakeVComOwner& o) {
        o.status.DemIdx = demod;
        o.status.CwReverse = static_cast<std::uint8_t>(cwReverse);
        o.status.RttyReverse = static_cast<std::uint8_t>(rttyReverse);
    };
}
// In file mode the attenuator, preamp and rate cases answer NG without calling the owner.
const Setup kFileMode = [](FakeVComOwner& o) { o.status.FileMode = 1; };
Setup Level(double dbm) { return [=](FakeVComOwner& o) { o.levelDbm = dbm; }; }
const Bytes kOkReply{kOk};
const Bytes kNgReply{kNg};

// Builds a reply body of one leading byte followed by the text's bytes, with no terminator. The
// version case builds its text with an explicit length, because a string made from a plain pointer
// would stop at the embedded zero byte.
Bytes Text(std::uint8_t first, const std::string& text) {
    Bytes b(text.size() + 1);
    b[0] = first;
    std::copy(text.begin(), text.end(), b.begin() + 1);
    return b;
}

// Built once on first use and shared by reference across calls.
const std::vector<CommandCase>& Cases() {
    // Frequencies are five BCD bytes, least significant pair first, so 0x00 0x50 0x05 0x07 0x00 is
    // 7055000 Hz, which reaches TuneTo as 7055 kHz. Fewer or more bytes, a nibble above 9, or a
    // sign nibble is refused before TuneTo. The refused 45 MHz case still logs its TuneTo, because
    // the fake checks its own range. Filter edges put 0xAA between the two BCD numbers, so 0x00
    // 0x03 is 300 and 0x00 0x27 is 2700. Rows with an empty reply and empty calls expect the port
    // to do nothing at all.
    static const std::vector<CommandCase> cases = {
        // Frequency and mode.
        {"read frequency", kPlain, {0x03}, {0x03, 0x00, 0x50, 0x05, 0x07, 0x00}, {}},
        {"set frequency", kPlain, {0x05, 0x00, 0x50, 0x05, 0x07, 0x00}, kOkReply, {"TuneTo 7055.0000"}},
        {"45 MHz refused", kPlain, {0x05, 0x00, 0x00, 0x00, 0x45, 0x00}, kNgReply, {"TuneTo 45000.0000"}},
        {"short frequency", kPlain, {0x05, 0x00, 0x50, 0x05, 0x07}, kNgReply, {}},
        {"long frequency", kPlain, {0x05, 0x00, 0x50, 0x05, 0x07, 0x00, 0x00}, kNgReply, {}},
        {"digit A in frequency", kPlain, {0x05, 0x0A, 0x50, 0x05, 0x07, 0x00}, kNgReply, {}},
        {"digit F in frequency", kPlain, {0x05, 0x00, 0x50, 0xF5, 0x07, 0x00}, kNgReply, {}},
        {"sign nibble in frequency", kPlain, {0x05, 0x00, 0x50, 0x05, 0x07, 0xD0}, kNgReply, {}},
        {"0x00 tunes unanswered", kPlain, {0x00, 0x00, 0x50, 0x05, 0x07, 0x00}, {}, {"TuneTo 7055.0000"}},
        {"0x00 bad digits ignored", kPlain, {0x00, 0x00, 0xB0, 0x05, 0x07, 0x00}, {}, {}},
        {"0x01 sets CW reversed unanswered", Mode(kAm), {0x01, 0x03}, {}, {"SetDemodMode 2", "UpdateCwReverse 1"}},
        {"0x01 unknown code", Mode(kAm), {0x01, 0x0B}, {}, {}},
        {"read mode CW reversed", Mode(kCw, 1), {0x04}, {0x04, 0x03, 0x00}, {}},
        {"read mode RTTY normal", Mode(kRtty, 1, 0), {0x04}, {0x04, 0x08, 0x00}, {}},
        {"read mode LSB", Mode(kLsb), {0x04}, {0x04, 0x00, 0x00}, {}},
        {"set USB from AM", Mode(kAm), {0x06, 0x01}, kOkReply, {"SetDemodMode 4"}},
        {"set RTTY reversed from AM", Mode(kAm), {0x06, 0x04}, kOkReply, {"SetDemodMode 3", "UpdateRttyReverse 1"}},
        {"reverse CW only", Mode(kCw, 0), {0x06, 0x03}, kOkReply, {"UpdateCwReverse 1"}},
        {"same CW again: OK, nothing changed", Mode(kCw, 0), {0x06, 0x07}, kOkReply, {}},
        {"same USB again: OK, nothing changed", Mode(kUsb), {0x06, 0x01}, kOkReply, {}},
        {"mode code 11", Mode(kAm), {0x06, 0x0B}, kNgReply, {}},
        {"mode without code", Mode(kAm), {0x06}, kNgReply, {}},
        // Front end, AGC, S-meter, identification.
        {"read attenuator", [](FakeVComOwner& o) { o.status.AttenuatorIdx = 2; }, {0x11}, {0x11, 0x20}, {}},
        {"set attenuator 30 dB", kPlain, {0x11, 0x30}, kOkReply, {"SetAttenuator 3"}},
        {"attenuator in file mode", kFileMode, {0x11, 0x30}, kNgReply, {}},
        {"attenuator 15 dB", kPlain, {0x11, 0x15}, kNgReply, {}},
        {"attenuator 40 dB", kPlain, {0x11, 0x40}, kNgReply, {}},
        {"squelch on", [](FakeVComOwner& o) { o.squelch = true; }, {0x15, 0x01}, {0x15, 0x01, 0x01}, {}},
        {"squelch off", kPlain, {0x15, 0x01}, {0x15, 0x01, 0x00}, {}},
        {"S-meter -73 dBm: two bytes", Level(-73), {0x15, 0x02}, {0x15, 0x02, 0x01, 0x00}, {}},
        {"S-meter -100 dBm: one byte", Level(-100), {0x15, 0x02}, {0x15, 0x02, 0x60}, {}},
        {"S-meter -150 dBm", Level(-150), {0x15, 0x02}, {0x15, 0x02, 0x00}, {}},
        {"S-meter +50 dBm", Level(50), {0x15, 0x02}, {0x15, 0x02, 0x02, 0x55}, {}},
        {"S-meter with data", Level(-73), {0x15, 0x02, 0x00}, kNgReply, {}},
        {"squelch sub 0x03", kPlain, {0x15, 0x03}, kNgReply, {}},
        {"read preamp and dither", [](FakeVComOwner& o) { o.status.AdcPreamp = 1; o.status.AdcDither = 1; },
         {0x16, 0x02}, {0x16, 0x02, 0x11}, {}},
        {"read dither only", [](FakeVComOwner& o) { o.status.AdcPreamp = 0; o.status.AdcDither = 1; },
         {0x16, 0x02}, {0x16, 0x02, 0x10}, {}},
        {"set preamp and dither", kPlain, {0x16, 0x02, 0x03}, kOkReply, {"SetPreampAndDither 1 1"}},
        {"preamp in file mode", kFileMode, {0x16, 0x02, 0x01}, kNgReply, {}},
        // AGC codes 0 Off, 1 Fast, 2 Med, 3 Slow; the buttons count Fast, Med, Slow, Off.
        {"read AGC Med of USB", [](FakeVComOwner& o) { o.status.DemIdx = kUsb; o.status.DemAgcIdx[3] = 1; },
         {0x16, 0x12}, {0x16, 0x12, 0x02}, {}},
        {"read AGC Off", [](FakeVComOwner& o) { o.status.DemAgcIdx[0] = 3; }, {0x16, 0x12}, {0x16, 0x12, 0x00}, {}},
        {"set AGC slow", kPlain, {0x16, 0x12, 0x03}, kOkReply, {"SetAgcMode 2"}},
        {"set AGC off", kPlain, {0x16, 0x12, 0x00}, kOkReply, {"SetAgcMode 3"}},
        {"AGC 4", kPlain, {0x16, 0x12, 0x04}, kNgReply, {}},
        {"0x16 unknown sub", kPlain, {0x16, 0x44}, kNgReply, {}},
        {"identification", kPlain, {0x19}, {0x19, 0xE1}, {}},
        {"unknown command", kPlain, {0x1A, 0x05}, kNgReply, {}},
        // Sub-commands of 0x70.
        {"version", kPlain, {0x70, 0x00}, Text(0x70, std::string("\x00", 1) + "v5.0b - V5 alpha version"), {}},
        {"rate 2", kPlain, {0x70, 0x01, 0x02}, kOkReply, {"SetSampleRate 2"}},
        {"rate whose configuration fails", [](FakeVComOwner& o) { o.sampleRateResult = 0; }, {0x70, 0x01, 0x03},
         kNgReply, {"SetSampleRate 3"}},
        {"rate 5", kPlain, {0x70, 0x01, 0x05}, kNgReply, {}},
        {"rate in file mode", kFileMode, {0x70, 0x01, 0x02}, kNgReply, {}},
        {"rate without index", kPlain, {0x70, 0x01}, kNgReply, {}},
        {"stop without recording", kPlain, {0x70, 0x03}, kNgReply, {}},
        {"stop recording", [](FakeVComOwner& o) { o.status.Recording = 1; }, {0x70, 0x03}, kOkReply,
         {"StopRecordAndPlay"}},
        {"audio on", Mode(kAm), {0x70, 0x05, 0x01}, kOkReply, {"SetAudioOn 1"}},
        {"audio in DRM", Mode(kDrm), {0x70, 0x05, 0x01}, kNgReply, {}},
        {"audio in USER", Mode(kUser), {0x70, 0x05, 0x00}, kNgReply, {}},
        {"narrow blanker", Mode(kAm), {0x70, 0x06, 0x02}, kOkReply,
         {"SetNoiseBlankerType 1", "SetNoiseBlankerOn 1"}},
        {"blanker off", Mode(kAm), {0x70, 0x06, 0x00}, kOkReply, {"SetNoiseBlankerOn 0"}},
        {"blanker 4", Mode(kAm), {0x70, 0x06, 0x04}, kNgReply, {}},
        {"blanker in DRM", Mode(kDrm), {0x70, 0x06, 0x02}, kNgReply, {}},
        {"blanker in USER", Mode(kUser), {0x70, 0x06, 0x01}, kOkReply,
         {"SetNoiseBlankerType 0", "SetNoiseBlankerOn 1"}},
        {"noise reduction", Mode(kAm), {0x70, 0x07, 0x09}, kOkReply, {"SetNoiseReductionOn 1"}},
        {"noise reduction in USER", Mode(kUser), {0x70, 0x07, 0x01}, kNgReply, {}},
        {"auto notch in USER", Mode(kUser), {0x70, 0x08, 0x01}, kOkReply, {"SetAutoNotch 1"}},
        {"auto notch in DRM", Mode(kDrm), {0x70, 0x08, 0x01}, kNgReply, {}},
        {"CW peak off", Mode(kCw), {0x70, 0x09, 0x00}, kOkReply, {"SetCwPeak 0"}},
        {"volume top", Mode(kAm), {0x70, 0x0A, 0xFF}, kOkReply, {"ApplyVolumeSlider 0.0000"}},
        {"volume bottom", Mode(kAm), {0x70, 0x0A, 0x00}, kOkReply, {"ApplyVolumeSlider -500.0000"}},
        {"blanker level top", Mode(kAm), {0x70, 0x0B, 0xFF}, kOkReply, {"ApplyNoiseBlanker -50.0000"}},
        {"noise reduction level bottom", Mode(kAm), {0x70, 0x0C, 0x00}, kOkReply, {"ApplyNoiseRed 100.0000"}},
        {"auto notch level top", Mode(kAm), {0x70, 0x0D, 0xFF}, kOkReply, {"ApplyAutoNotch -0.2000"}},
        {"CW peak level bottom", Mode(kAm), {0x70, 0x0E, 0x00}, kOkReply, {"ApplyCwPeak -4.0000"}},
        {"level in DRM", Mode(kDrm), {0x70, 0x0A, 0x80}, kNgReply, {}},
        {"level without value", Mode(kAm), {0x70, 0x0A}, kNgReply, {}},
        {"identity without receiver", kPlain, {0x70, 0x0F}, Text(0x70, "\x0Fv5.0b - V5 alpha version|2.5|N/A"), {}},
        {"identity of a receiver",
         [](FakeVComOwner& o) { o.record = {{0x39, 0x30, 0, 0, 0x01, 0x02, 0x01, 0x02, 0x03, 0x04, 0x05, 0xAB}}; },
         {0x70, 0x0F}, Text(0x70, "\x0Fv5.0b - V5 alpha version|2.5|12345-AB05-0403-0201"), {}},
        {"identity of an unprogrammed receiver",
         [](FakeVComOwner& o) { o.record = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}; },
         {0x70, 0x0F}, Text(0x70, "\x0Fv5.0b - V5 alpha version|2.5|Preserie"), {}},
        {"sub-command 0x10", kPlain, {0x70, 0x10}, kNgReply, {}},
        {"0x70 alone", kPlain, {0x70}, kNgReply, {}},
        // Filter edges: 0x70 0x04 i A.. AA B.. (BCD, least significant pair first).
        {"LSB 300..2700 at i 4", Mode(kLsb), {0x70, 0x04, 0x04, 0x00, 0x03, 0xAA, 0x00, 0x27}, kOkReply,
         {"SetPassbandEdges 4 300 2700 3906"}},
        {"USB 0..3125 at i 4", Mode(kUsb), {0x70, 0x04, 0x04, 0x00, 0xAA, 0x25, 0x31}, kOkReply,
         {"SetPassbandEdges 4 0 3125 3906"}},
        {"USB high above L", Mode(kUsb), {0x70, 0x04, 0x04, 0x00, 0xAA, 0x26, 0x31}, kNgReply, {}},
        {"USB low above high", Mode(kUsb), {0x70, 0x04, 0x04, 0x00, 0x20, 0xAA, 0x00, 0x10}, kNgReply, {}},
        {"USB negative low", Mode(kUsb), {0x70, 0x04, 0x04, 0xD1, 0xAA, 0x00, 0x10}, kNgReply, {}},
        {"AM 10 kHz wide at -2 kHz", Mode(kAm), {0x70, 0x04, 0x00, 0x00, 0x00, 0x01, 0xAA, 0x00, 0x20, 0xD0},
         kOkReply, {"SetPassbandEdges 0 10000 -2000 62500"}},
        {"AM passband over the top", Mode(kAm), {0x70, 0x04, 0x00, 0x00, 0x00, 0x01, 0xAA, 0x00, 0x10, 0x02},
         kNgReply, {}},
        {"CW width above L", Mode(kCw), {0x70, 0x04, 0x06, 0x82, 0x07, 0xAA, 0x00}, kNgReply, {}},
        {"CW width L at centre 0", Mode(kCw), {0x70, 0x04, 0x06, 0x81, 0x07, 0xAA, 0x00}, kOkReply,
         {"SetPassbandEdges 6 781 0 976"}},
        {"bandwidth index 7", Mode(kLsb), {0x70, 0x04, 0x07, 0x00, 0x03, 0xAA, 0x00, 0x27}, kNgReply, {}},
        {"no separator", Mode(kLsb), {0x70, 0x04, 0x04, 0x00, 0x03, 0x00, 0x27}, kNgReply, {}},
        {"empty low edge", Mode(kLsb), {0x70, 0x04, 0x04, 0xAA, 0x00, 0x27, 0x00}, kNgReply, {}},
        {"empty high edge", Mode(kLsb), {0x70, 0x04, 0x04, 0x00, 0x03, 0x00, 0xAA}, kNgReply, {}},
        {"digit F in an edge", Mode(kLsb), {0x70, 0x04, 0x04, 0x0F, 0x03, 0xAA, 0x00, 0x27}, kNgReply, {}},
        {"edges too short", Mode(kLsb), {0x70, 0x04, 0x04, 0xAA, 0x00}, kNgReply, {}},
    };
    return cases;
}

// Every case gets its own owner and port, so no status or log carries over from the case before.
TEST(VComCommands, EchoThenAnswerEveryCommandAsTheTableSays) {
    for (const CommandCase& c : Cases()) {
        FakeVComOwner owner;
        owner.status.DemIdx = kAm;
        // Pinned again here, so the 45 MHz case is refused whatever the field's default.
        owner.highestKhz = 40000.0;
        c.setup(owner);
        LinelessPort port(owner);
        port.Feed(Frame(c.request));
        Bytes expected;
        // The port writes nothing back for 0x00 and 0x01, not even an echo, so those cases expect
        // only what the reply column gives, which is empty for them.
        if (c.request[0] != 0x00 && c.request[0] != 0x01) expected = Frame(c.request);
        if (!c.reply.empty()) {
            // The echo keeps the request's addresses, while the reply goes back from E1 to E0.
            const Bytes reply = Frame(c.reply, 0xE0, 0xE1);
            expected.insert(expected.end(), reply.begin(), reply.end());
        }
        EXPECT_EQ(port.written, expected) << c.what;
        EXPECT_EQ(owner.calls, c.calls) << c.what;
        // The write hook never fails here, so no error box is expected.
        EXPECT_TRUE(port.errors.empty()) << c.what;
    }
}

// For every mode code, setting it and then reading it back returns that code followed by 0x00.
TEST(VComCommands, SetModeStoresWhatReadingGivesBack) {
    for (int code = 0; code < kModeCodes; ++code) {
        FakeVComOwner owner;
        owner.status.DemIdx = code == 2 ? kFm : kAm;  // a different mode first
        LinelessPort port(owner);
        port.Feed(Frame({0x06, static_cast<std::uint8_t>(code)}));
        // Drops the set's echo and answer, so only the read exchange is compared.
        port.written.clear();
        port.Feed(Frame({0x04}));
        const Bytes expected = [&] {
            Bytes e = Frame({0x04});
            const Bytes r = Frame({0x04, static_cast<std::uint8_t>(code), 0x00}, 0xE0, 0xE1);
            e.insert(e.end(), r.begin(), r.end());
            return e;
        }();
        EXPECT_EQ(port.written, expected) << code;
    }
}

TEST(VComCommands, StoresTheAgcOfTheCurrentGroup) {
    FakeVComOwner owner;
    owner.status.DemIdx = kLsb;
    owner.status.DemAgcIdx = {2, 1, 1, 1, 0, 2, 2};
    LinelessPort port(owner);
    port.Feed(Frame({0x16, 0x12, 0x00}));  // Off: the fourth button
    // Only entry 3 changes, to 3. The USB read case also uses entry 3, so LSB and USB share it,
    // and the six other entries keep their values.
    EXPECT_EQ(owner.status.DemAgcIdx, (std::array<int, 7>{2, 1, 1, 3, 0, 2, 2}));
}

TEST(VComCommands, FrequenciesSetAreReadBackUnchanged) {
    FakeVComOwner owner;
    LinelessPort port(owner);
    // Steps of 1234567 Hz give 33 frequencies from 0 to 39506144 Hz. All of them lie inside the
    // fake's 0 to 40000 kHz range, so every TuneTo is accepted.
    for (std::int64_t hz = 0; hz <= 40000000; hz += 1234567) {
        const Bytes bcd = [&] {
            Bytes b = VCom::IntToBcd(hz);
            // IntToBcd emits only the pairs needed, least significant first, so padding with 0x00
            // appends high zero pairs to reach the five bytes the set command requires.
            b.resize(5, 0x00);
            return b;
        }();
        Bytes set{0x05};
        set.insert(set.end(), bcd.begin(), bcd.end());
        port.written.clear();
        port.Feed(Frame(set));
        // The fake's rounding turns hz / 1000 kHz back into exactly hz, so the read must return
        // the same five bytes.
        port.Feed(Frame({0x03}));
        Bytes expected = Frame(set);
        // Expected order: the echo of the set, the OK reply, the echo of the read, then the read
        // reply carrying the same BCD bytes.
        for (const Bytes& part : {Frame({kOk}, 0xE0, 0xE1), Frame({0x03}),
                                  [&] { Bytes r{0x03}; r.insert(r.end(), bcd.begin(), bcd.end()); return Frame(r, 0xE0, 0xE1); }()}) {
            expected.insert(expected.end(), part.begin(), part.end());
        }
        // ASSERT stops at the first mismatching frequency instead of reporting all the following
        // ones.
        ASSERT_EQ(port.written, expected) << hz;
    }
}

struct BcdCase {
    Bytes bytes;
    // Empty when BcdToInt must refuse the bytes.
    std::optional<std::int64_t> value;
};

TEST(VComNumbers, BcdToIntTakesDigitsAndOneTrailingSign) {
    // Digits go least significant pair first, and ten digits are the most. A D sign nibble is
    // accepted only as the high nibble of the last byte, so 0x00 0x20 0xD0 is -2000. Nibbles A and
    // E are refused as digits.
    const BcdCase cases[] = {
        {{0x00, 0x50, 0x05, 0x07, 0x00}, 7055000},
        {{0x99, 0x99, 0x99, 0x99, 0x99}, 9999999999},
        {{0x00, 0x20, 0xD0}, -2000},
        {{0xD5}, -5},
        {{0xD5, 0x00}, std::nullopt},  // sign nibble not in the last byte
        {{0x0A}, std::nullopt},
        {{0xA0}, std::nullopt},
        {{0xE0}, std::nullopt},
        {{0x00, 0x00, 0x00, 0x00, 0x00, 0x01}, std::nullopt},  // 12 digits
        {{}, std::nullopt},
    };
    for (const BcdCase& c : cases) {
        // The byte list is printed with each failure so the failing row can be found.
        EXPECT_EQ(VCom::BcdToInt(c.bytes.data(), c.bytes.size()), c.value) << ::testing::PrintToString(c.bytes);
    }
    // IntToBcd does not pad: 100 needs two pairs, 0x00 then 0x01.
    EXPECT_EQ(VCom::IntToBcd(0), (Bytes{0x00}));
    EXPECT_EQ(VCom::IntToBcd(100), (Bytes{0x00, 0x01}));
    EXPECT_EQ(VCom::IntToBcd(7055000), (Bytes{0x00, 0x50, 0x05, 0x07}));
}

struct EdgeCase {
    int demod, a, b, range;
    // Expected fractions of range for the low and the high edge.
    double lo, hi;
};

// LSB mirrors the edges around 1500 Hz and USB offsets them from it, so 300..2700 gives about
// -0.307..0.307 either way. For AM, a is the width and b the centre, so 10000 wide at -2000 spans
// -7000..3000, divided by 62500. Edges 10 Hz apart become their centre, (1505 - 1500) / 3906,
// spread by 0.01 each way. 0..3125 would give a high fraction of 0.416, which is held at 0.4.
TEST(VComNumbers, PassbandEdgesBecomeFractionsOfTheRange) {
    const EdgeCase cases[] = {
        {kLsb, 300, 2700, 3906, (1500 - 2700) / 3906.0, (1500 - 300) / 3906.0},
        {kUsb, 300, 2700, 3906, (300 - 1500) / 3906.0, (2700 - 1500) / 3906.0},
        {kAm, 10000, -2000, 62500, -7000 / 62500.0, 3000 / 62500.0},
        {kUsb, 1500, 1510, 3906, 5 / 3906.0 - 0.01, 5 / 3906.0 + 0.01},  // too close: centre -+0.01
        {kUsb, 0, 3125, 3906, -0.384, 0.4},                                // high edge limited
    };
    for (const EdgeCase& c : cases) {
        const auto [lo, hi] = PassbandEdgeFractions(c.demod, c.a, c.b, c.range);
        // The 1e-3 tolerance absorbs the rounding of hand-written expected values such as -0.384.
        EXPECT_NEAR(lo, c.lo, 1e-3) << c.demod << " " << c.a << " " << c.b;
        EXPECT_NEAR(hi, c.hi, 1e-3) << c.demod << " " << c.a << " " << c.b;
    }
}

}  // namespace
