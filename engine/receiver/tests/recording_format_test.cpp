/*
 * Tests the recording format helpers: the WAV header built from receiver settings and patched with
 * its RIFF and data sizes, the per-file data limit worked out from a time, frame size and rate,
 * the narrowing of 24-bit samples to rounded, saturated 16-bit ones, and the parsing of a
 * recording path into a numbered series of part names. The header is checked against golden bytes
 * from the test support. Each narrowing case is placed at every position of a run, so both the
 * vector steps and the scalar tail of each body meet it.
 */
#include "engine/receiver/recording_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/receiver/recording_names.h"
#include "engine/receiver/tests/recorder_test_support.h"
#include "engine/receiver/recording_narrow.h"

namespace {

using recorder_test::GoldenSettings;
using recorder_test::kGoldenHeader;
using recorder_test::kGoldenRate;
using recorder_test::kGoldenStart;

TEST(RecordingHeader, MatchesTheGoldenBytesOnceTheSizesAreSet) {
    RecordingHeader header = BuildRecordingHeader(GoldenSettings(), 24, kGoldenRate, kGoldenStart);
    // Both sizes are 0 until the file is closed.
    for (int offset : {kRecordingSizeOffset, kRecordingDataSizeOffset}) {
        // ORing the four bytes gives 0 only when every byte of the size field is 0.
        EXPECT_EQ(0u, header[offset] | header[offset + 1] | header[offset + 2] | header[offset + 3]);
    }
    // Sizes for two USB blocks of data, the amount the golden header states.
    const auto riff = RecordingRiffSize(2 * kUsbBlockBytes);
    const auto data = RecordingDataSize(2 * kUsbBlockBytes);
    std::memcpy(header.data() + kRecordingSizeOffset, riff.data(), 4);
    std::memcpy(header.data() + kRecordingDataSizeOffset, data.data(), 4);
    for (int i = 0; i < kRecordingHeaderBytes; ++i) EXPECT_EQ(kGoldenHeader[i], header[i]) << "offset " << i;
}

TEST(RecordingHeader, Describes16BitFilesAndTheLargestSize) {
    const RecordingHeader header = BuildRecordingHeader(GoldenSettings(), 16, 2000000, kGoldenStart);
    // The byte rate is little-endian at offsets 28..31: 2,000,000 frames/s times 4 bytes (two
    // 16-bit channels) is 8,000,000; the block align at 32 is 4 and the bit depth at 34 is 16.
    const std::uint32_t byteRate = header[28] | header[29] << 8 | header[30] << 16 | header[31] << 24;
    EXPECT_EQ(8000000u, byteRate);
    EXPECT_EQ(4, header[32]);
    EXPECT_EQ(16, header[34]);
    const auto riff = RecordingRiffSize(kRecordingMaxDataBytes);
    // The largest data size gives a RIFF size of all 0xFF bytes, the top of the 32-bit field.
    for (auto b : riff) EXPECT_EQ(0xFF, b);
}

struct LimitCase {
    std::int64_t seconds;
    int bytesPerFrame;
    std::uint32_t rateHz;
    std::uint64_t limit;
};
// Worked example for the first case: 60 s at 2,000,000 frames/s is 120,000,000 frames, or
// 117,187.5 blocks of 1024. That is cut to 117,187 whole blocks, times 4096 bytes, giving
// 479,997,952. At 225 s the second case gives 439,453 blocks of 6144 bytes.
const LimitCase kLimitCases[] = {
    {60, 4, 2000000, 479997952},            // 117 187 blocks of 1024 frames
    {3600, 6, 2000000, 2699999232},         // halved four times to 225 s
    {900, 6, 125000, 6 * 109863ull * 1024},  // 15 minutes at the lowest rate
    {60, 4, 0, 1234},                        // no rate yet: unchanged
    {0, 4, 2000000, 1234},                   // no time: unchanged
};

TEST(RecordingFileLimit, IsWholeBlocksThatFitTheHeader) {
    for (const auto& c : kLimitCases) {
        // The last argument, 1234, is what comes back when the rate or the time is 0.
        const std::uint64_t limit = RecordingFileLimit(c.seconds, c.bytesPerFrame, c.rateHz, 1234);
        EXPECT_EQ(c.limit, limit) << c.seconds << " s at " << c.rateHz;
        EXPECT_LE(limit, kRecordingMaxDataBytes);
    }
}

struct NarrowCase {
    std::uint8_t in[3];  // low byte first
    std::uint16_t out;
};
// Each 16-bit result is the top two bytes, plus 1 when the low byte is at least 0x80, unless the
// top is already 0x7FFF.
const NarrowCase kNarrowCases[] = {
    {{0x12, 0x34, 0x56}, 0x5634},
    {{0x92, 0x34, 0x56}, 0x5635},  // low byte >= 128 rounds up
    {{0x7F, 0x34, 0x56}, 0x5634},
    {{0xFF, 0xFF, 0x7F}, 0x7FFF},  // held at the top instead of wrapping to -32768
    {{0x80, 0xFF, 0x7F}, 0x7FFF},
    {{0x00, 0x00, 0x80}, 0x8000},  // most negative stays
    {{0x80, 0x00, 0x80}, 0x8001},  // -32768 + 0.5 rounds up
    {{0x7F, 0xFF, 0xFF}, 0xFFFF},  // -129/256 gives -1
    {{0x80, 0xFF, 0xFF}, 0x0000},  // -128/256 rounds up to 0
    {{0x00, 0xFE, 0xFF}, 0xFFFE},
};

using NarrowFn = void (*)(const std::uint8_t*, std::uint8_t*, std::int32_t);

// The bodies to check: the portable one, and the SSSE3 one where the processor has it.
std::vector<NarrowFn> NarrowBodies() {
    std::vector<NarrowFn> bodies{pt_NarrowTo16};
    // The SSSE3 body is only tested where the processor reports it.
    if (__builtin_cpu_supports("ssse3")) bodies.push_back(sb_NarrowTo16);
    return bodies;
}

TEST(NarrowTo16, RoundsTheTop16BitsAndSaturates) {
    // Every case at every position of a 19-value run, so the SSSE3 steps and the tail
    // both meet each one.
    constexpr int kValues = 19;
    for (NarrowFn narrow : NarrowBodies()) {
        for (const auto& c : kNarrowCases) {
            for (int at = 0; at < kValues; ++at) {
                // The output is filled with 0xAA first, so a position the body never writes fails,
                // because every zero input must give 0.
                std::vector<std::uint8_t> in(3 * kValues, 0), out(2 * kValues, 0xAA);
                std::memcpy(&in[3 * at], c.in, 3);
                narrow(in.data(), out.data(), kValues);
                for (int i = 0; i < kValues; ++i) {
                    const std::uint16_t expected = i == at ? c.out : 0;
                    EXPECT_EQ(expected, out[2 * i] | out[2 * i + 1] << 8)
                        << std::hex << int(c.in[2]) << int(c.in[1]) << int(c.in[0]) << " at " << at;
                }
            }
        }
    }
}

TEST(NarrowTo16, BodiesAgreeOnAWholeBlock) {
    // A fixed seed makes a failing block repeat on the next run.
    std::mt19937 random(7);
    std::vector<std::uint8_t> in(kUsbBlockBytes);
    for (auto& b : in) b = static_cast<std::uint8_t>(random());
    std::vector<std::uint8_t> expected(4096), out(4096);
    // 2048 three-byte values go in and 4096 bytes come out; the portable body's output is the
    // reference.
    pt_NarrowTo16(in.data(), expected.data(), 2048);
    for (NarrowFn narrow : NarrowBodies()) {
        narrow(in.data(), out.data(), 2048);
        EXPECT_EQ(expected, out);
    }
    // The dispatching NarrowTo16 must give the same bytes as the bodies it chooses between.
    NarrowTo16(in.data(), out.data(), 2048);
    EXPECT_EQ(expected, out);
}

struct NameCase {
    const char* path;
    const char* first;   // the first file, and the one after it
    const char* second;
};
// A trailing underscore and digits are taken as the number, padded to three digits; anything else
// gets _000. The extension becomes .wav, and a bare file name gets the folder ".".
const NameCase kNameCases[] = {
    {"/rec/band_007.wav", "/rec/band_007.wav", "/rec/band_008.wav"},
    {"/rec/band.wav", "/rec/band_000.wav", "/rec/band_001.wav"},
    {"/rec/my_band.wav", "/rec/my_band_000.wav", "/rec/my_band_001.wav"},
    {"/rec/my_band_12.wav", "/rec/my_band_012.wav", "/rec/my_band_013.wav"},
    {"/rec/band_999.wav", "/rec/band_999.wav", "/rec/band_1000.wav"},
    {"/rec/band_.wav", "/rec/band__000.wav", "/rec/band__001.wav"},
    {"/rec/band_7x.wav", "/rec/band_7x_000.wav", "/rec/band_7x_001.wav"},
    {"/rec.d/v1.2/band", "/rec.d/v1.2/band_000.wav", "/rec.d/v1.2/band_001.wav"},
    {"/rec.d/band_003", "/rec.d/band_003.wav", "/rec.d/band_004.wav"},
    {"/rec/band.iq.raw", "/rec/band.iq_000.wav", "/rec/band.iq_001.wav"},
    {"band.wav", "./band_000.wav", "./band_001.wav"},
};

TEST(RecordingNames, NumberFromATrailingUnderscoreAndDigits) {
    for (const auto& c : kNameCases) {
        const auto series = ParseRecordingPath(c.path);
        ASSERT_TRUE(series) << c.path;
        EXPECT_EQ(c.first, RecordingPartName(*series, series->firstNumber).string()) << c.path;
        EXPECT_EQ(c.second, RecordingPartName(*series, series->firstNumber + 1).string()) << c.path;
    }
}

TEST(RecordingNames, RefusesPathsThatNameNoFile) {
    // Each of these paths ends without a file name, so parsing refuses it.
    for (const char* path : {"", "/rec/", "/rec/.", "/rec/.."}) EXPECT_FALSE(ParseRecordingPath(path)) << path;
}

TEST(RecordingNames, FolderIsWhereTheFilesGo) {
    EXPECT_EQ("/rec.d/v1.2", ParseRecordingPath("/rec.d/v1.2/band_003.wav")->folder.string());
}

}  // namespace
