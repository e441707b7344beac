/*
 * Pins the byte layouts of the session messages: the 14-byte header, the server hello, the client
 * config in its 248- and 232-byte forms, and the session replies. Each layout test writes a
 * message into a buffer and checks every listed field at its offset as a little-endian value
 * through ExpectLayout. Every byte outside the fields and texts must be zero, and the message must
 * read back. Fixed-width texts must be zero-padded when short, cut when long and left unterminated
 * when full.
 */
#include "engine/net/session_messages.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/control/status.h"

namespace session {
namespace {

// One field of a layout: its offset, width and the little-endian value expected there.
struct Field {
    const char* name;
    int offset;
    int width;
    std::uint32_t value;
};

// Builds the value from the highest byte down, so byte 0 ends up lowest: bytes {0x44, 0x33} with
// width 2 give 0x3344. Widths above 4 would overflow the 32-bit result.
std::uint32_t LoadLe(const std::uint8_t* p, int width) {
    std::uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// Checks every listed field and that every byte outside them (and outside the texts) is 0.
void ExpectLayout(const std::uint8_t* bytes, int size, const std::vector<Field>& fields,
                  const std::vector<std::pair<int, int>>& texts) {
    // Marks the bytes claimed by fields and texts. Text contents are only excluded here; the
    // callers check them separately.
    std::vector<bool> covered(static_cast<std::size_t>(size), false);
    for (const auto& f : fields) {
        ASSERT_LE(f.offset + f.width, size) << f.name;
        EXPECT_EQ(LoadLe(bytes + f.offset, f.width), f.value) << f.name << " at " << f.offset;
        for (int i = 0; i < f.width; ++i) covered[f.offset + i] = true;
    }
    for (const auto& [offset, width] : texts) {
        for (int i = 0; i < width; ++i) covered[offset + i] = true;
    }
    // Callers fill buffers with 0xEE before writing, so a reserved byte that Write never cleared
    // fails here.
    for (int i = 0; i < size; ++i) {
        if (!covered[i]) {
            EXPECT_EQ(bytes[i], 0) << "reserved byte " << i;
        }
    }
}

TEST(MessageHeader, WritesEveryFieldLittleEndianAndReadsItBack) {
    // Fields in wire order: stamp, sequence, kind, length, peerStamp. Their widths of 4, 2, 2, 2
    // and 4 bytes make up the 14-byte header.
    const MessageHeader h{0x11223344, 0x5566, 0x0077, 0x0088, 0x99AABBCC};
    std::uint8_t b[kHeaderBytes];
    h.Write(b);
    const std::uint8_t expected[kHeaderBytes] = {0x44, 0x33, 0x22, 0x11, 0x66, 0x55, 0x77,
                                                 0x00, 0x88, 0x00, 0xCC, 0xBB, 0xAA, 0x99};
    EXPECT_EQ(0, std::memcmp(b, expected, kHeaderBytes));
    const MessageHeader r = MessageHeader::Read(b);
    EXPECT_EQ(r.stamp, h.stamp);
    EXPECT_EQ(r.sequence, h.sequence);
    EXPECT_EQ(r.kind, h.kind);
    EXPECT_EQ(r.length, h.length);
    EXPECT_EQ(r.peerStamp, h.peerStamp);
}

TEST(ServerHello, PinsEveryOffsetWithTheAddressInNetworkOrder) {
    ServerHello m;
    m.header = {0x01020304, 7, ServerHelloKind, kHelloBytes, 0};
    m.receiverSerial = 0xBEEF;
    const std::uint8_t address[4] = {192, 168, 1, 20};
    // The address is copied as raw bytes, so its in-memory order is the network order the layout
    // expects.
    std::memcpy(&m.clientAddress, address, 4);
    m.serverMode = 2;
    m.nickName = "nick";
    m.welcomeMsg = "hello there";
    m.protocolVersion = 32;
    m.extDcFreq = 116000000;
    m.extDcGain = -12500;
    m.adcSamplingRate = 80000123;
    std::uint8_t b[kHelloBytes];
    std::memset(b, 0xEE, sizeof b);
    m.Write(b);
    // The nickname occupies bytes 22–37 and the welcome 38–92. protocolVersion sits at 93,
    // directly after the welcome.
    ExpectLayout(b, kHelloBytes,
                 {{"stamp", 0, 4, 0x01020304},
                  {"sequence", 4, 2, 7},
                  {"kind", 6, 2, 17},
                  {"length", 8, 2, 114},
                  {"peerStamp", 10, 4, 0},
                  {"receiverSerial", 14, 2, 0xBEEF},
                  // 192.168.1.20 as it goes on the wire: 192 first.
                  {"clientAddress", 16, 4, 192u | (168u << 8) | (1u << 16) | (20u << 24)},
                  {"serverMode", 20, 2, 2},
                  {"protocolVersion", 93, 1, 32},
                  {"extDcFreq", 102, 4, 116000000},
                  {"extDcGain", 106, 4, static_cast<std::uint32_t>(-12500)},
                  {"adcSamplingRate", 110, 4, 80000123}},
                 {{22, 16}, {38, 55}});
    // These reads stop at the NUL that the zero padding supplies.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b + 22)), "nick");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b + 38)), "hello there");

    const ServerHello r = ServerHello::Read(b);
    EXPECT_EQ(0, std::memcmp(&r.clientAddress, address, 4));
    EXPECT_EQ(r.receiverSerial, 0xBEEF);
    EXPECT_EQ(r.serverMode, 2);
    EXPECT_EQ(r.nickName, "nick");
    EXPECT_EQ(r.welcomeMsg, "hello there");
    EXPECT_EQ(r.protocolVersion, 32);
    EXPECT_EQ(r.extDcFreq, 116000000u);
    EXPECT_EQ(r.extDcGain, -12500);
    EXPECT_EQ(r.adcSamplingRate, 80000123u);
}

TEST(ServerHello, FullTextsAreUnterminatedAndReadNoFurtherThanTheirFields) {
    ServerHello m;
    // 40 characters must be cut to the 16-byte field. The welcome fills its 55 bytes exactly,
    // leaving no room for a NUL.
    m.nickName = std::string(40, 'N');    // longer than 16
    m.welcomeMsg = std::string(55, 'W');  // exactly the field
    // Gives byte 93 a non-zero value right after the welcome, so a read that ran past the field
    // would pick it up.
    m.protocolVersion = 'P';
    std::uint8_t b[kHelloBytes];
    m.Write(b);
    EXPECT_EQ(b[37], 'N');  // last byte of the nickname, no NUL
    EXPECT_EQ(b[38], 'W');  // the welcome follows directly
    EXPECT_EQ(b[92], 'W');
    const ServerHello r = ServerHello::Read(b);
    EXPECT_EQ(r.nickName, std::string(16, 'N'));
    EXPECT_EQ(r.welcomeMsg, std::string(55, 'W'));  // not running on into byte 93
}

// StoreText writes exactly width bytes, padding with zeros or cutting. LoadText stops at the first
// NUL or at width. With "a\0c" the stored bytes are 'a', 0, 'c', 0, but only "a" reads back.
TEST(StoreText, ZeroPadsShortTextsAndCutsLongOnes) {
    struct Case {
        std::string text;
        std::array<std::uint8_t, 4> field;
        std::string readBack;
    };
    const Case cases[] = {
        {"", {0, 0, 0, 0}, ""},
        {"ab", {'a', 'b', 0, 0}, "ab"},
        {"abcd", {'a', 'b', 'c', 'd'}, "abcd"},
        {"abcdef", {'a', 'b', 'c', 'd'}, "abcd"},
        {std::string("a\0c", 3), {'a', 0, 'c', 0}, "a"},
    };
    for (const auto& c : cases) {
        // The field is 4 bytes of a 6-byte buffer filled with 0xEE, so byte 4 reveals any write
        // past the field.
        std::array<std::uint8_t, 6> b;
        b.fill(0xEE);
        StoreText(b.data(), 4, c.text);
        EXPECT_EQ(0, std::memcmp(b.data(), c.field.data(), 4)) << c.text;
        EXPECT_EQ(b[4], 0xEE) << "wrote past the field: " << c.text;
        EXPECT_EQ(LoadText(b.data(), 4), c.readBack) << c.text;
    }
}

// Every field gets a distinct value. The 4-byte values set their top byte to 0x10, so writing one
// as 2 bytes would lose it and fail.
ClientConfig SampleConfig(int length) {
    ClientConfig c;
    c.header = {0xA1A2A3A4, 3, ClientConfigKind, static_cast<std::uint16_t>(length), 0xB1B2B3B4};
    c.udpPort = 50001;
    c.nickName = "nick";
    c.location = "Somewhere";
    c.longitude = "12.5E";
    c.latitude = "45.25N";
    c.password = "0123456789abcdefXYZ";  // cut to 16
    c.tuneMode = 1;
    c.adcPreamp = 2;
    c.adcDither = 3;
    c.amPostAgc = 4;
    c.agcDrakeMode = 5;
    c.avgMainEnable = 6;
    c.nbEnable = 7;
    c.notchEnable = 8;
    c.preselector = 9;
    c.avgSecEnable = 10;
    c.spectrumSource = 11;
    c.attenuator = 12;
    c.agcRiseTime = 0x10000013;
    c.agcThreshold = 0x10000014;
    c.amHighPass = 0x10000015;
    c.centerFreq = 0x10000016;
    c.rateIndex = 23;
    c.demodulator = 24;
    c.wfVel = 0x10000019;
    c.freqOffset = 0xFFFFFF00;
    c.mainAvgVal = 0x1000001B;
    c.nbType = 28;
    c.nbVal = 0x1000001D;
    c.secAvgVal = 0x1000001E;
    c.smeterMode = 31;
    c.mainFftIndex = 32;
    c.bandwidthIndex = 33;
    c.filterFc = 0x10000022;
    c.filterBw = 0x10000023;
    c.agcIndex = 36;
    return c;
}

// Offsets missing from this list, such as 114–117, 142–161 and 232–247, are reserved and must be
// zero.
std::vector<Field> ConfigFields(int length) {
    return {{"stamp", 0, 4, 0xA1A2A3A4},
            {"sequence", 4, 2, 3},
            {"kind", 6, 2, 206},
            {"length", 8, 2, static_cast<std::uint32_t>(length)},
            {"peerStamp", 10, 4, 0xB1B2B3B4},
            {"udpPort", 14, 2, 50001},
            {"tuneMode", 112, 2, 1},
            {"adcPreamp", 118, 2, 2},
            {"adcDither", 120, 2, 3},
            {"amPostAgc", 126, 2, 4},
            {"agcDrakeMode", 128, 2, 5},
            {"avgMainEnable", 130, 2, 6},
            {"nbEnable", 132, 2, 7},
            {"notchEnable", 134, 2, 8},
            {"preselector", 136, 2, 9},
            {"avgSecEnable", 138, 2, 10},
            {"spectrumSource", 140, 2, 11},
            {"attenuator", 162, 2, 12},
            {"agcRiseTime", 164, 4, 0x10000013},
            {"agcThreshold", 168, 4, 0x10000014},
            {"amHighPass", 172, 4, 0x10000015},
            {"centerFreq", 176, 4, 0x10000016},
            {"rateIndex", 184, 2, 23},
            {"demodulator", 186, 2, 24},
            {"wfVel", 188, 4, 0x10000019},
            {"freqOffset", 192, 4, 0xFFFFFF00},
            {"mainAvgVal", 196, 4, 0x1000001B},
            {"nbType", 200, 2, 28},
            {"nbVal", 202, 4, 0x1000001D},
            {"secAvgVal", 212, 4, 0x1000001E},
            {"smeterMode", 216, 2, 31},
            {"mainFftIndex", 218, 2, 32},
            {"bandwidthIndex", 220, 2, 33},
            {"filterFc", 222, 4, 0x10000022},
            {"filterBw", 226, 4, 0x10000023},
            {"agcIndex", 230, 2, 36}};
}

TEST(ClientConfig, PinsEveryOffsetAndCutsTheLegacyFormAt232) {
    std::uint8_t full[kClientConfigBytes];
    SampleConfig(248).Write(full, kClientConfigBytes);
    // Text fields: nickname at 16 (16 bytes), location at 32 (32 bytes), longitude at 64, latitude
    // at 80 and password at 96 (16 bytes each).
    const std::vector<std::pair<int, int>> texts = {
        {16, 16}, {32, 32}, {64, 16}, {80, 16}, {96, 16}};
    ExpectLayout(full, kClientConfigBytes, ConfigFields(248), texts);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(full + 16)), "nick");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(full + 32)), "Somewhere");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(full + 64)), "12.5E");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(full + 80)), "45.25N");
    EXPECT_EQ(0, std::memcmp(full + 96, "0123456789abcdef", 16));  // full field, no NUL

    std::uint8_t legacy[kClientConfigBytes];
    std::memset(legacy, 0xEE, sizeof legacy);
    // Write is given 232 bytes and must stop there, leaving byte 232 as 0xEE.
    SampleConfig(232).Write(legacy, kLegacyClientConfigBytes);
    ExpectLayout(legacy, kLegacyClientConfigBytes, ConfigFields(232), texts);
    EXPECT_EQ(legacy[232], 0xEE) << "the legacy form wrote past 232 bytes";
    // Apart from the length field, the legacy form is the first 232 bytes of the full one.
    legacy[8] = static_cast<std::uint8_t>(248);
    EXPECT_EQ(0, std::memcmp(full, legacy, kLegacyClientConfigBytes));

    const ClientConfig r = ClientConfig::Read(full);
    EXPECT_EQ(r.password, "0123456789abcdef");
    EXPECT_EQ(r.freqOffset, 0xFFFFFF00u);
    EXPECT_EQ(r.agcIndex, 36);
}

// With DemIdx 5, the entries at index 3 are used: DemBwIdx[3] = 4 gives bandwidthIndex 4, and
// DemAgcIdx[3] = 3 gives agcIndex 3. The filter values are read from FltFc[3][4] and FltBw[3][4],
// indexed by that group and the bandwidth index.
TEST(ClientConfig, TakesBandwidthFilterAndAgcFromTheCurrentDemodulatorsGroup) {
    CStatus s;
    s.DemIdx = 5;  // LSB, group 3 with USB
    s.DemBwIdx = {1, 2, 3, 4, 5, 6, 0};
    s.DemAgcIdx = {0, 1, 2, 3, 0, 1, 2};
    s.FltFc[3][4] = 1500;
    s.FltBw[3][4] = 2400;
    s.FltFc[5][4] = 9;  // the group of the DemIdx itself must not be used
    s.ClientPort = 1234;
    s.ManualNotchOn = 1;
    s.FilteredIfSpectrum = 1;
    // udpPort comes from the argument, 4321, not from ClientPort. The last argument picks the
    // 248-byte form when false and the 232-byte form when true.
    const ClientConfig c = ClientConfig::FromStatus(s, 4321, false);
    EXPECT_EQ(c.header.kind, 206);
    EXPECT_EQ(c.header.length, 248);
    EXPECT_EQ(c.udpPort, 4321);
    EXPECT_EQ(c.bandwidthIndex, 4);
    EXPECT_EQ(c.filterFc, 1500u);
    EXPECT_EQ(c.filterBw, 2400u);
    EXPECT_EQ(c.agcIndex, 3);
    EXPECT_EQ(c.notchEnable, 1);
    EXPECT_EQ(c.spectrumSource, 1);
    EXPECT_EQ(ClientConfig::FromStatus(s, 4321, true).header.length, 232);
}

// SizeOf gives 22 for kinds 4 and 6 and 14 for the others. Only the 22-byte form carries
// secondsLeft and secondsToRetry.
TEST(SessionReply, CarriesItsTwoFieldsOnlyForCodes4And6) {
    for (int kind = 1; kind <= 7; ++kind) {
        SessionReply r;
        r.header = {1, 2, static_cast<std::uint16_t>(kind), 0, 3};
        r.header.length = static_cast<std::uint16_t>(SessionReply::SizeOf(kind));
        r.secondsLeft = 0x01020304;
        r.secondsToRetry = 0x05060708;
        // One byte beyond the long form, so byte 22 shows that no reply writes past 22 bytes.
        std::uint8_t b[kLongReplyBytes + 1];
        std::memset(b, 0xEE, sizeof b);
        r.Write(b);
        const bool longForm = kind == 4 || kind == 6;
        EXPECT_EQ(SessionReply::SizeOf(kind), longForm ? 22 : 14) << kind;
        EXPECT_EQ(LoadLe(b + 6, 2), static_cast<std::uint32_t>(kind));
        if (longForm) {
            EXPECT_EQ(LoadLe(b + 14, 4), 0x01020304u) << kind;
            EXPECT_EQ(LoadLe(b + 18, 4), 0x05060708u) << kind;
            const SessionReply back = SessionReply::Read(b, 22);
            EXPECT_EQ(back.secondsLeft, 0x01020304u);
            EXPECT_EQ(back.secondsToRetry, 0x05060708u);
        } else {
            EXPECT_EQ(b[14], 0xEE) << "a short reply wrote past 14 bytes: " << kind;
        }
        EXPECT_EQ(b[22], 0xEE);
        // A read of a short copy never takes the fields.
        EXPECT_EQ(SessionReply::Read(b, 14).secondsLeft, 0u);
    }
}

}  // namespace
}  // namespace session
