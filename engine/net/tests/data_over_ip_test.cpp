/*
 * Tests the audio and spectrum datagram parsers, plus the sample and level conversions that audio
 * packets use. AudioDatagram and SpectrumDatagram build datagrams by writing a header struct and a
 * counting payload. ParseGuarded copies the first `count` bytes into a buffer that ends at an
 * inaccessible page before calling Parse, so any read past the datagram crashes the test rather
 * than passing silently. Most tests walk a table of cases and compare Parse's result (frames or
 * payload bytes, or -1) and the stored bytes against the case.
 */
#include "engine/net/data_over_ip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "testsupport/guarded_buffer.h"

namespace {

// A datagram as a server sends it: header, then `payload` bytes counting up.
std::vector<uint8_t> AudioDatagram(int coding, int bits, int channels, int payload,
                                   int lengthField = -1) {
    // The payload starts right after the header, at offset 10, which is the 10 the length default
    // and the payload loop both assume.
    std::vector<uint8_t> d(AudioPacketHeader::kBytes + payload);
    AudioPacketHeader h;
    h.coding = static_cast<uint8_t>(coding);
    h.bitsPerSample = static_cast<uint8_t>(bits);
    h.channels = static_cast<uint8_t>(channels);
    // By default the length field counts the whole datagram, header included: a 1024-byte payload
    // gives 1034.
    h.length = static_cast<uint16_t>(lengthField >= 0 ? lengthField : payload + 10);
    h.modeBandwidth = 0x42;
    h.flags = 3;
    h.level = 73;
    h.Write(d.data());
    // A non-constant pattern that wraps at 256, so a payload copied from the wrong offset fails
    // the memcmp checks.
    for (int i = 0; i < payload; ++i) d[10 + i] = static_cast<uint8_t>(i * 7 + 1);
    return d;
}

// Parses from a buffer that ends at an inaccessible page, so a read past the datagram faults.
int ParseGuarded(CDataOverIp& packet, const std::vector<uint8_t>& datagram, size_t count) {
    // The buffer is exactly `count` bytes long. A cut datagram therefore ends at the guard page,
    // and no spare bytes after it could hide an over-read.
    testsupport::GuardedBuffer buffer(count);
    if (count > 0) std::memcpy(buffer.data(), datagram.data(), count);
    return packet.Parse(buffer.data(), static_cast<int>(count));
}

struct AudioParseCase {
    const char* what;
    int coding, bits, channels, payload, lengthField;  // lengthField -1: payload + 10
    int result;
};
// Result is the frame count or -1. Frames are payload bytes divided by (bits/8 × channels): PCM
// mono 1024 / 2 = 512, I/Q 2048 / 4 = 512, and ADPCM gives two 4-bit codes per byte, so 256 bytes
// make 512. Every 513-frame case is refused, which puts the limit at 512 frames.
const AudioParseCase kAudioParseCases[] = {
    {"PCM mono, 512 frames", 0, 16, 1, 1024, -1, 512},
    {"PCM I/Q, 512 frames", 0, 16, 2, 2048, -1, 512},
    {"ADPCM, 256 bytes", 1, 4, 1, 256, -1, 512},
    {"header only", 0, 16, 1, 0, -1, 0},
    {"PCM I/Q, 1 frame", 0, 16, 2, 4, -1, 1},
    {"length 1034 but 1030 bytes arrived", 0, 16, 1, 1020, 1034, -1},
    {"length shorter than the datagram", 0, 16, 1, 1024, 1000, -1},
    {"PCM I/Q, 513 frames", 0, 16, 2, 2052, -1, -1},
    {"PCM mono, 513 frames", 0, 16, 1, 1026, -1, -1},
    {"ADPCM, 514 frames", 1, 4, 1, 257, -1, -1},
    {"PCM mono, half a frame", 0, 16, 1, 1023, -1, -1},
    {"PCM I/Q, half a frame", 0, 16, 2, 1022, -1, -1},
    {"bits 0", 0, 0, 1, 100, -1, -1},
    {"channels 0", 0, 16, 0, 100, -1, -1},
    {"bits 64, 2 channels, 8182 bytes", 0, 64, 2, 8182, -1, -1},
    {"bits 8", 0, 8, 1, 512, -1, -1},
    {"PCM with 4 bits", 0, 4, 1, 256, -1, -1},
    {"ADPCM with 16 bits", 1, 16, 1, 1024, -1, -1},
    {"ADPCM stereo", 1, 4, 2, 256, -1, -1},
    {"coding 2", 2, 16, 1, 1024, -1, -1},
    {"coding 255", 255, 255, 255, 100, -1, -1},
};

TEST(DataAudioOverIp, ParsesOnlyWholeFramesOfTheThreeFormats) {
    for (const auto& c : kAudioParseCases) {
        CDataAudioOverIp packet;
        const std::vector<uint8_t> d =
            AudioDatagram(c.coding, c.bits, c.channels, c.payload, c.lengthField);
        // A case that parses must also store the header and payload byte for byte, as one block
        // starting at GetHeader.
        EXPECT_EQ(ParseGuarded(packet, d, d.size()), c.result) << c.what;
        if (c.result >= 0) {
            EXPECT_EQ(std::memcmp(packet.GetHeader(), d.data(), d.size()), 0) << c.what;
            EXPECT_EQ(packet.GetLength(), static_cast<int>(d.size())) << c.what;
        }
    }
}

TEST(DataAudioOverIp, RefusesDatagramsCutAtAnyLength) {
    CDataAudioOverIp packet;
    const std::vector<uint8_t> d = AudioDatagram(0, 16, 2, 2048);
    // Every length short of the full datagram, 0 included, must be refused without a fault.
    for (size_t count = 0; count < d.size(); ++count) {
        EXPECT_EQ(ParseGuarded(packet, d, count), -1) << count;
    }
}

// Each header byte through all its values, each length field through its extremes: only the
// three formats with a matching length parse, nothing is read or written out of bounds.
TEST(DataAudioOverIp, SurvivesEveryHeaderByteValue) {
    // Overwrites one header byte at a time. Only bytes 1 to 5 change the outcome, so bytes 0 and 6
    // to 9 must parse to 512 whatever their value.
    for (int field = 0; field < AudioPacketHeader::kBytes; ++field) {
        for (int value = 0; value < 256; ++value) {
            CDataAudioOverIp packet;
            std::vector<uint8_t> d = AudioDatagram(0, 16, 1, 1024);
            d[field] = static_cast<uint8_t>(value);
            int expected = 512;
            if (field == 1) expected = value == 0 ? 512 : -1;
            if (field == 2) expected = value == 16 ? 512 : -1;
            // Two channels on a 1024-byte payload still divide evenly, giving 1024 / 4 = 256
            // frames.
            if (field == 3) expected = value == 1 ? 512 : value == 2 ? 256 : -1;
            // The length field is little-endian: 1034 = 0x040A puts 0x0A in byte 4 and 0x04 in
            // byte 5.
            if (field == 4) expected = value == (1034 & 0xFF) ? 512 : -1;
            if (field == 5) expected = value == (1034 >> 8) ? 512 : -1;
            EXPECT_EQ(ParseGuarded(packet, d, d.size()), expected) << field << " " << value;
        }
    }
    // None of these lengths equals the datagram's 2058 bytes, so each is refused. 0xFFFF also
    // checks that a large claimed length does not cause reading beyond the datagram.
    for (const int lengthField : {0, 9, 10, 11, 0x7FFF, 0xFFFF}) {
        CDataAudioOverIp packet;
        const std::vector<uint8_t> d = AudioDatagram(0, 16, 2, 2048, lengthField);
        EXPECT_EQ(ParseGuarded(packet, d, d.size()), -1) << lengthField;
    }
    // A datagram of the largest UDP size that claims its own length.
    CDataAudioOverIp packet;
    // The length field claims all 65535 bytes, which matches the datagram, but 65525 payload bytes
    // is far above 512 frames.
    const std::vector<uint8_t> big = AudioDatagram(0, 16, 2, 65535 - 10);
    EXPECT_EQ(ParseGuarded(packet, big, big.size()), -1);
}

// A server's packet is sized for its format; a larger datagram of another format must not
// fill it past its end.
TEST(DataAudioOverIp, ServerPacketIsSizedForItsFormat) {
    struct Case {
        int frames, bits, channels, coding, payload;
    };
    // The payload capacity is frames × bits × channels / 8. For example, 512 × 4 × 1 / 8 = 256 for
    // ADPCM.
    const Case cases[] = {{512, 16, 1, 0, 1024}, {512, 16, 2, 0, 2048}, {512, 4, 1, 1, 256}};
    for (const auto& c : cases) {
        CDataAudioOverIp packet(c.frames, c.bits, c.channels, c.coding);
        EXPECT_EQ(packet.GetPayloadCapacity(), c.payload);
        const AudioPacketHeader h = packet.GetAudioHeader();
        EXPECT_EQ(h.packetKind, 0);
        EXPECT_EQ(h.coding, c.coding);
        EXPECT_EQ(h.bitsPerSample, c.bits);
        EXPECT_EQ(h.channels, c.channels);
        EXPECT_EQ(h.length, c.payload + 10);
        EXPECT_EQ(h.modeBandwidth, 0);
        EXPECT_EQ(h.flags, 0);
        EXPECT_EQ(h.level, 130);
        EXPECT_EQ(h.reserved, 0);
        // SetLength takes payload bytes and returns the whole length, header included.
        EXPECT_EQ(packet.SetLength(c.payload), c.payload + 10);
        EXPECT_EQ(packet.GetLength(), c.payload + 10);
    }
    CDataAudioOverIp adpcm(512, 4, 1, 1);
    const std::vector<uint8_t> iq = AudioDatagram(0, 16, 2, 2048);
    // The ADPCM packet holds only 256 payload bytes, so a valid 2058-byte I/Q datagram must be
    // refused rather than copied into it.
    EXPECT_EQ(ParseGuarded(adpcm, iq, iq.size()), -1);
    const std::vector<uint8_t> own = AudioDatagram(1, 4, 1, 256);
    EXPECT_EQ(ParseGuarded(adpcm, own, own.size()), 512);
}

TEST(DataAudioOverIp, ClientPacketStartsAsEmptyIqBlock) {
    CDataAudioOverIp packet;
    // The default constructor builds a 16-bit, two-channel PCM header with level 130 and a
    // 2048-byte payload, which is 512 I/Q frames.
    const uint8_t expected[10] = {0, 0, 16, 2, 0x0A, 0x08, 0, 0, 130, 0};  // length 2058
    EXPECT_EQ(std::memcmp(packet.GetHeader(), expected, 10), 0);
    EXPECT_EQ(packet.GetFrameCapacity(), 512);
    EXPECT_EQ(packet.GetPayload() - packet.GetHeader(), 10);
}

struct SampleCase {
    double x;
    int16_t wire;
};
const SampleCase kSampleCases[] = {
    {1.0, 8191},
    {-1.0, -8191},
    {0.5, 4095},
    {-0.5, -4095},
    {0.0, 0},
    {3.99, 32686},
    {4.0, 32767},  // 32767.96 saturates instead of wrapping to -32768
    {-4.0, -32767},
    {1e9, 32767},
    {-1e9, -32767},
    {std::numeric_limits<double>::infinity(), 32767},
    {std::numeric_limits<double>::quiet_NaN(), 0},
};

TEST(AudioSamples, ScaleToSixteenBitsAndSaturate) {
    for (const auto& c : kSampleCases) EXPECT_EQ(AudioSampleToWire(c.x), c.wire) << c.x;
    // Reading back divides by 8192, so -32768 comes back as exactly -4.0.
    EXPECT_EQ(AudioSampleFromWire(8192), 1.0);
    EXPECT_EQ(AudioSampleFromWire(-32768), -4.0);
}

struct LevelCase {
    double db;
    uint8_t level;
};
// The byte is -dB truncated and taken modulo 256: -256.0 gives 0, and 2.0 gives -2 → 254. NaN and
// values too large to convert give the default 130.
const LevelCase kLevelCases[] = {
    {-73.6, 73},
    {-130.0, 130},
    {-0.4, 0},
    {-255.9, 255},
    {-256.0, 0},
    {2.0, 254},
    {std::numeric_limits<double>::quiet_NaN(), 130},
    {-1e300, 130},
};

TEST(AudioSamples, LevelByteIsMinusTheLevelTruncated) {
    for (const auto& c : kLevelCases) EXPECT_EQ(AudioLevelByte(c.db), c.level) << c.db;
}

// The spectrum header is 8 bytes, so the record starts at offset 8 and the default length field is
// payload + 8.
std::vector<uint8_t> SpectrumDatagram(int kind, int payload, int lengthField = -1) {
    std::vector<uint8_t> d(SpectrumPacketHeader::kBytes + payload);
    SpectrumPacketHeader h;
    h.packetKind = static_cast<uint8_t>(kind);
    h.lengthLow = 0;
    h.length = static_cast<uint16_t>(lengthField >= 0 ? lengthField : payload + 8);
    h.scale = -12.5f;
    h.Write(d.data());
    for (int i = 0; i < payload; ++i) d[8 + i] = static_cast<uint8_t>(i * 13 + 5);
    return d;
}

struct SpectrumParseCase {
    const char* what;
    int kind, capacity, payload, lengthField;
    int result;
};
// Result is the record byte count or -1. Kind 2 here has a 512-byte buffer, so 513 is refused, and
// an empty record (length 8) is refused too. Unlike audio, a datagram longer than its length field
// parses just the first length − 8 bytes: 58 gives 50.
const SpectrumParseCase kSpectrumParseCases[] = {
    {"main line", 1, 4096, 400, -1, 400},
    {"full main capacity", 1, 4096, 4096, -1, 4096},
    {"one byte of record", 2, 512, 1, -1, 1},
    {"secondary, length field 8", 2, 512, 0, 8, -1},
    {"secondary, length field 521", 2, 512, 513, -1, -1},
    {"length field 0", 1, 4096, 100, 0, -1},
    {"length beyond the datagram", 1, 4096, 100, 200, -1},
    {"length 0xFFFF beyond the datagram", 1, 4096, 100, 0xFFFF, -1},
    {"datagram longer than its length", 1, 4096, 100, 58, 50},
};

TEST(DataFFTOverIp, ParsesOnlyLengthsTheDatagramAndTheBufferHold) {
    for (const auto& c : kSpectrumParseCases) {
        CDataFFTOverIp packet(c.kind, c.capacity);
        const std::vector<uint8_t> d = SpectrumDatagram(c.kind, c.payload, c.lengthField);
        EXPECT_EQ(ParseGuarded(packet, d, d.size()), c.result) << c.what;
        if (c.result >= 0) {
            EXPECT_EQ(std::memcmp(packet.GetPayload(), d.data() + 8, c.result), 0) << c.what;
            EXPECT_EQ(packet.GetSpectrumHeader().scale, -12.5f) << c.what;
        }
    }
}

TEST(DataFFTOverIp, RefusesDatagramsCutAtAnyLength) {
    // kMainCapacity holds the 900-byte record. The final full-length parse shows the same packet
    // still works after all the refusals.
    CDataFFTOverIp packet(1, CDataFFTOverIp::kMainCapacity);
    const std::vector<uint8_t> d = SpectrumDatagram(1, 900);
    for (size_t count = 0; count < d.size(); ++count) {
        EXPECT_EQ(ParseGuarded(packet, d, count), -1) << count;
    }
    EXPECT_EQ(ParseGuarded(packet, d, d.size()), 900);
}

TEST(DataFFTOverIp, ResizeRebuildsBufferAndHeader) {
    // A capacity of 0 leaves only the header, so the length field is 8.
    CDataFFTOverIp packet(2, 0);
    SpectrumPacketHeader h = packet.GetSpectrumHeader();
    EXPECT_EQ(h.packetKind, 2);
    EXPECT_EQ(h.lengthLow, 0);
    EXPECT_EQ(h.length, 8);
    // Resize rewrites the header for the new capacity: lengthLow takes the low byte of 412, and
    // length becomes 412 + 8 = 420.
    ASSERT_TRUE(packet.Resize(412));
    h = packet.GetSpectrumHeader();
    EXPECT_EQ(h.packetKind, 2);
    EXPECT_EQ(h.lengthLow, 412 & 0xFF);
    EXPECT_EQ(h.length, 420);
    EXPECT_EQ(packet.GetPayloadCapacity(), 412);
    EXPECT_EQ(packet.SetLength(300), 308);
    EXPECT_EQ(packet.GetLength(), 308);
    // An oversized Resize fails and leaves the previous buffer and capacity in place.
    EXPECT_FALSE(packet.Resize(CDataFFTOverIp::kMaxCapacity + 1));
    EXPECT_EQ(packet.GetPayloadCapacity(), 412);
    ASSERT_TRUE(packet.Resize(CDataFFTOverIp::kMaxCapacity));
    // At kMaxCapacity the whole packet reaches 65507 bytes, the largest UDP payload over IPv4.
    EXPECT_EQ(packet.GetLength(), 65507);
}

}  // namespace
