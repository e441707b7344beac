#include "engine/receiver/wav_playback.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/control/status.h"
#include "engine/receiver/dsp_recorder.h"
#include "engine/receiver/recording_check.h"
#include "engine/receiver/tests/playback_test_support.h"
#include "engine/receiver/tests/recorder_test_support.h"
#include "engine/receiver/usb_block.h"
#include "testsupport/variants.h"

namespace {

using playback_test::CCollector;
using playback_test::InstantClock;
using playback_test::Stored;
using playback_test::WriteTagged;
using recorder_test::ScratchFolder;
namespace fs = std::filesystem;

constexpr int kBlock24 = 6144;

class WavPlaybackTest : public ::testing::Test {
protected:
    ScratchFolder folder_;
    CRecordingNotifier notifier_;
    std::optional<CCollector> collector_{std::in_place};
    CWavPlayback playback_{notifier_};

    void SetUp() override {
        playback_.SetClock(InstantClock());
        playback_.SetSink(collector_->Sink());
    }
    fs::path At(const std::string& name) const { return folder_.path() / name; }
    // Plays until `count` blocks have arrived, then stops; their tags. Each call into a
    // collector_ of its own.
    std::vector<int> Play(std::size_t count, int bits = 24) {
        collector_.emplace();
        playback_.SetSink(collector_->Sink());
        EXPECT_EQ(1, playback_.Start());
        EXPECT_TRUE(collector_->WaitFor(count));
        EXPECT_EQ(1, playback_.Stop());
        return collector_->Tags(bits, count);
    }
};

// ---- Conversion ----

// The AVX conversion against the portable one: random frames of every count from 0 to 9 and
// a whole block, both ways of Q, the input exactly as long as its frames (so a load past its
// end would show under AddressSanitizer), the same doubles to the bit in every variant.
TEST(UsbBlock, ConvertsToTheSameBitsUnderEveryProcessorVariant) {
    std::mt19937 random(11);
    std::vector<int> counts{kUsbBlockFrames};
    for (int n = 0; n < 10; ++n) counts.push_back(n);
    for (int count : counts) {
        std::vector<std::uint8_t> frames(6 * static_cast<size_t>(count));
        for (auto& b : frames) b = static_cast<std::uint8_t>(random());
        for (bool negateQ : {false, true}) {
            std::vector<std::complex<double>> reference;
            testsupport::forEachRunnableVariant([&](int v) {
                std::vector<std::complex<double>> out(count);
                ConvertUsbFrames(frames.data(), count, out.data(), negateQ);
                if (v == kVspVariantPt) {
                    reference = out;
                } else if (count > 0) {
                    EXPECT_EQ(0, std::memcmp(reference.data(), out.data(), out.size() * sizeof out[0]))
                        << count << " frames, variant " << testsupport::variantCode(v);
                }
            });
        }
    }
}

TEST(UsbBlock, ConvertsFullScaleMirrorsAndMarksOverload) {
    std::vector<std::uint8_t> block(kUsbBlockBytes, 0);
    const std::uint8_t frame[6] = {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F};  // I -8388608, Q 8388607
    for (int f = 0; f < kUsbBlockFrames; ++f) std::memcpy(&block[6 * f], frame, 6);
    std::vector<std::complex<double>> out(kUsbBlockFrames);
    ConvertUsbBlock(block.data(), out.data(), false);
    EXPECT_NEAR(-1.9995, out[1023].real(), 1e-4);
    EXPECT_DOUBLE_EQ(-8388608.0 * 256 * 9.310986964618249e-10, out[0].real());
    EXPECT_DOUBLE_EQ(8388607.0 * 256 * 9.310986964618249e-10, out[5].imag());
    ConvertUsbBlock(block.data(), out.data(), true);
    EXPECT_DOUBLE_EQ(-8388607.0 * 256 * 9.310986964618249e-10, out[5].imag());

    struct OverloadCase {
        std::uint8_t first[3];
        bool alternative;
        bool overload;
    };
    const OverloadCase cases[] = {
        {{0x01, 0x00, 0x00}, false, true},  {{0x00, 0x00, 0x00}, false, false},
        {{0x01, 0x00, 0x80}, false, true},  {{0x01, 0x00, 0x00}, true, true},
        {{0x01, 0x00, 0x80}, true, false},  {{0x00, 0x00, 0x80}, true, true},
    };
    for (const auto& c : cases) {
        std::memcpy(block.data(), c.first, 3);
        EXPECT_EQ(c.overload, UsbBlockOverloaded(block.data(), c.alternative)) << int(c.first[0]) << c.alternative;
    }
}

// ---- Header ----

TEST_F(WavPlaybackTest, CopiesTheRecordingsSettingsBroughtIntoRange) {
    CStatus recorded = recorder_test::GoldenSettings();
    recorded.AttenuatorIdx = 2;
    recorded.CenterFreq = 113100000;  // 7.1 MHz behind the 106 MHz converter
    RecordingHeader header = BuildRecordingHeader(recorded, 24, 1000000, recorder_test::kGoldenStart);
    header[58] = 5;
    std::ofstream(At("g.wav"), std::ios::binary).write(reinterpret_cast<const char*>(header.data()), header.size());
    std::ofstream(At("g.wav"), std::ios::binary | std::ios::app) << std::string(3 * kBlock24, '\0');

    CStatus settings;
    settings.ExtDCOffsetIdx = 2;
    ASSERT_EQ(1, playback_.Open(At("g.wav"), &settings));
    EXPECT_EQ(113100000, settings.CenterFreq);
    EXPECT_EQ(3, settings.DdcSamplingRateIdx);
    EXPECT_DOUBLE_EQ(1000.0, settings.CurrentRateKsps);
    EXPECT_EQ(recorder_test::kGoldenStart, settings.PlaybackStartTime);
    EXPECT_EQ(2, settings.AttenuatorIdx);
    EXPECT_EQ(1, settings.Preselector);
    EXPECT_EQ(1, settings.AdcPreamp);
    EXPECT_EQ(1, settings.AdcDither);
    EXPECT_EQ(0, settings.ExtDCOffsetIdx);
    EXPECT_EQ(106000000, settings.ConverterOffset);
    EXPECT_DOUBLE_EQ(-15.5, settings.ConverterGain);
    EXPECT_FALSE(playback_.GetInfo().alternativeOverloadTest);
    // The header's size 0 (never patched) gives what the file holds.
    EXPECT_EQ(3 * kBlock24, playback_.GetLength());
    EXPECT_EQ(0, playback_.Open(At("g.wav"), &settings));  // one file at a time
    EXPECT_TRUE(notifier_.Messages().empty());
}

// A header a file may carry, written over a tagged recording of 3 blocks: either refused
// with the text the user sees, or played in whole blocks of the file (each block's first I
// its tag, its Q the frame's index), never part of one.
struct HostileCase {
    const char* what;
    int bits;
    int rateIndex;
    int offset;  // where `bytes` go (none when empty)
    std::vector<std::uint8_t> bytes;
    std::int64_t stated;    // data size at 82, -1 for the data written
    int blocks;             // of the file
    int truncateTo;         // file length, 0 to keep it
    const char* text;       // the refusal, or null: it plays
    std::vector<int> tags;  // of the first blocks played
};

// The 4 little-endian bytes of a signed 32-bit header value.
std::vector<std::uint8_t> SignedWord(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    return {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
            static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
}

TEST_F(WavPlaybackTest, HostileHeadersAreRefusedWithTheirTextOrPlayOnlyWholeBlocks) {
    const char* const kNotOurs = "Wav file not in Tolvane format";
    const HostileCase cases[] = {
        {"no rcvr chunk", 24, 2, 36, {'L', 'I', 'S', 'T'}, -1, 3, 0, kNotOurs, {}},
        {"rate index 5", 24, 2, 48, {5, 0, 0, 0}, -1, 3, 0, kNotOurs, {}},
        {"rate index 7", 24, 2, 48, {7, 0, 0, 0}, -1, 3, 0, kNotOurs, {}},
        {"rate index -1", 24, 2, 48, {0xFF, 0xFF, 0xFF, 0xFF}, -1, 3, 0, kNotOurs, {}},
        {"attenuator 9", 24, 2, 56, {9, 0}, -1, 3, 0, kNotOurs, {}},
        {"attenuator 4", 24, 2, 56, {4, 0}, -1, 3, 0, kNotOurs, {}},
        {"attenuator 0xFFFF", 24, 2, 56, {0xFF, 0xFF}, -1, 3, 0, kNotOurs, {}},
        {"one channel", 24, 2, 22, {1, 0}, -1, 3, 0, kNotOurs, {}},
        {"8 bits", 24, 2, 34, {8, 0}, -1, 3, 0, kNotOurs, {}},
        {"24 bits aligned as 16", 24, 2, 32, {4, 0}, -1, 3, 0, kNotOurs, {}},
        // Frequencies no receiver writes: centres beyond -40 MHz .. 1000 MHz (a 960 MHz LO plus
        // the receiver's 40 MHz), LO offsets beyond 960 MHz either way.
        {"centre 0x80000000", 24, 2, 44, SignedWord(INT32_MIN), -1, 3, 0, kNotOurs, {}},
        {"centre 0x7FFFFFFF", 24, 2, 44, SignedWord(INT32_MAX), -1, 3, 0, kNotOurs, {}},
        {"centre 1000 MHz + 1 Hz", 24, 2, 44, SignedWord(1000000001), -1, 3, 0, kNotOurs, {}},
        {"centre -40 MHz - 1 Hz", 24, 2, 44, SignedWord(-40000001), -1, 3, 0, kNotOurs, {}},
        {"converter 0x80000000", 24, 2, 62, SignedWord(INT32_MIN), -1, 3, 0, kNotOurs, {}},
        {"converter 960 MHz + 1 Hz", 24, 2, 62, SignedWord(960000001), -1, 3, 0, kNotOurs, {}},
        {"converter -960 MHz - 1 Hz", 24, 2, 62, SignedWord(-960000001), -1, 3, 0, kNotOurs, {}},
        // Centres the receiver cannot tune (0..40 MHz) behind the header's converter; the
        // header's centre is 7.1 MHz where only the converter changes.
        {"centre 1000 MHz without a converter", 24, 2, 44, SignedWord(1000000000), -1, 3, 0, kNotOurs, {}},
        {"centre 40 MHz + 1 Hz without a converter", 24, 2, 44, SignedWord(40000001), -1, 3, 0, kNotOurs, {}},
        {"centre -1 Hz without a converter", 24, 2, 44, SignedWord(-1), -1, 3, 0, kNotOurs, {}},
        {"converter 10 MHz: the receiver at -2.9 MHz", 24, 2, 62, SignedWord(10000000), -1, 3, 0, kNotOurs, {}},
        {"converter -50 MHz: the receiver at 42.9 MHz", 24, 2, 62, SignedWord(-50000000), -1, 3, 0, kNotOurs, {}},
        {"short header", 24, 2, 0, {}, -1, 3, 50, "Can't read wav header", {}},
        {"attenuator 3", 24, 2, 56, {3, 0}, -1, 3, 0, nullptr, {0, 1, 2, 0, 1}},
        // The data end 100 bytes into a block: that block is never played.
        {"data not whole blocks", 24, 2, 0, {}, 2 * kBlock24 + 100, 3, 0, nullptr, {0, 1, 0, 1, 0}},
        // 24-bit data at 2000 kS/s (the recorder writes 16 there) plays as the 24 bits it is.
        {"24 bits at rate index 4", 24, 4, 0, {}, -1, 3, 0, nullptr, {0, 1, 2, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        notifier_.Clear();
        const fs::path path = At("hostile.wav");
        WriteTagged(path, c.bits, c.rateIndex, 0, c.blocks, c.stated);
        if (!c.bytes.empty()) {
            std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
            f.seekp(c.offset);
            f.write(reinterpret_cast<const char*>(c.bytes.data()),
                    static_cast<std::streamsize>(c.bytes.size()));
        }
        if (c.truncateTo) fs::resize_file(path, c.truncateTo);
        CStatus settings;
        settings.CenterFreq = 123;
        settings.AttenuatorIdx = 1;
        if (c.text != nullptr) {
            EXPECT_EQ(0, playback_.Open(path, &settings));
            EXPECT_EQ(123, settings.CenterFreq);
            EXPECT_EQ(1, settings.AttenuatorIdx);
            EXPECT_TRUE(playback_.GetFileName().empty());
            const auto messages = notifier_.Messages();
            ASSERT_EQ(1u, messages.size());
            EXPECT_EQ("Open Error", messages[0].caption);
            EXPECT_EQ(c.text, messages[0].text);
            continue;
        }
        ASSERT_EQ(1, playback_.Open(path, &settings));
        EXPECT_EQ(7100000, settings.CenterFreq);
        CCollector collector;
        playback_.SetSink(collector.Sink());
        ASSERT_EQ(1, playback_.Start());
        ASSERT_TRUE(collector.WaitFor(c.tags.size()));
        EXPECT_EQ(1, playback_.Stop());
        EXPECT_EQ(c.tags, collector.Tags(c.bits, c.tags.size()));
        for (const auto& block : collector.Blocks()) {
            for (int f = 0; f < 1024; ++f) {
                ASSERT_EQ(f, Stored(block[f].imag(), c.bits)) << "frame " << f;
            }
        }
        EXPECT_TRUE(notifier_.Messages().empty());
        playback_.Close();
    }
    notifier_.Clear();
    EXPECT_EQ(0, playback_.Open(At("missing.wav"), nullptr));
    EXPECT_EQ(0, playback_.Open(folder_.path(), nullptr));
    ASSERT_EQ(2u, notifier_.Messages().size());
    EXPECT_EQ("Can't open file", notifier_.Messages()[0].text);
    // A folder is refused for what it is, named below the words.
    EXPECT_EQ("Can't open file\n\n" + folder_.path().string() + " is not a regular file (a folder)",
              notifier_.Messages()[1].text);
}

struct SizeCase {
    const char* what;
    int bits;
    std::int64_t stated;
    int trailingBytes;
    std::int64_t length;
};

// A size of whole blocks behind more whole blocks is a recording cut between two of the
// header's updates: the blocks after it were recorded too. A size not of whole blocks is
// another writer's, and kept (HostileHeaders...: "data not whole blocks").
TEST_F(WavPlaybackTest, DataSizeZeroPastTheEndOrBehindTheFilePlaysTheWholeBlocksInTheFile) {
    const SizeCase cases[] = {
        {"stated, part of a block after it", 24, 3 * kBlock24, 100, 3 * kBlock24},
        {"behind the file's whole blocks", 24, 2 * kBlock24, 100, 3 * kBlock24},
        {"behind, 16 bits", 16, 4096, 4095, 3 * 4096},
        {"zero", 24, 0, 100, 3 * kBlock24},
        {"past the end", 24, 10 * kBlock24, 100, 3 * kBlock24},
        {"zero, 16 bits", 16, 0, 4095, 3 * 4096},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteTagged(At("cut.wav"), c.bits, c.bits == 16 ? 4 : 0, 0, 3, c.stated, c.trailingBytes);
        ASSERT_EQ(1, playback_.Open(At("cut.wav"), nullptr));
        EXPECT_EQ(c.length, playback_.GetLength());
        playback_.Close();
    }
    // The first header check's findings hold for whatever the fuzzer found, too.
    EXPECT_FALSE(CheckRecordingHeader(std::vector<std::uint8_t>(86, 0).data(), 86));
}

// Every centre and LO offset a receiver can write opens, as it stands: the plain header
// without a converter, the ends of the converter's range (960 MHz either way) with the
// receiver at either end of its 0..40 MHz, and a centre below zero (an LO 1 MHz above the
// signal with the receiver at 40 MHz).
TEST_F(WavPlaybackTest, OpensEveryCentreAndConverterAReceiverCanWrite) {
    const struct {
        std::int32_t centreHz;
        std::int32_t converterHz;
    } cases[] = {
        {7100000, 0}, {1000000000, 960000000}, {920000000, -960000000},
        {-39000000, -1000000}, {0, 0}, {40000000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.centreHz << " " << c.converterHz);
        CStatus recorded;
        recorded.CenterFreq = c.centreHz;
        recorded.ConverterOffset = c.converterHz;
        const RecordingHeader header = BuildRecordingHeader(recorded, 24, 125000, 1765497600);
        std::ofstream(At("x.wav"), std::ios::binary).write(reinterpret_cast<const char*>(header.data()), header.size());
        std::ofstream(At("x.wav"), std::ios::binary | std::ios::app) << std::string(kBlock24, '\0');
        CStatus settings;
        ASSERT_EQ(1, playback_.Open(At("x.wav"), &settings));
        EXPECT_EQ(c.centreHz, settings.CenterFreq);
        EXPECT_EQ(c.converterHz, settings.ConverterOffset);
        playback_.Close();
    }
    EXPECT_TRUE(notifier_.Messages().empty());
}

// ---- Names ----

struct PlaybackNameCase {
    const char* what;
    std::vector<std::pair<const char*, int>> files;  // name and tag of its first block
    const char* open;
    std::vector<int> tags;  // of the first blocks played
    const char* endsIn;
    int changed;
};

TEST_F(WavPlaybackTest, PlaysASplitRecordingOnIntoItsNextFile) {
    const PlaybackNameCase cases[] = {
        {"rec_005 then rec_006", {{"rec_005.wav", 50}, {"rec_006.wav", 60}}, "rec_005.wav",
         {50, 51, 60, 61, 60, 61}, "rec_006.wav", 1},
        {"rec_005 again", {{"rec_005.wav", 50}}, "rec_005.wav", {50, 51, 50, 51, 50}, "rec_005.wav", 0},
        {"rec is part 0", {{"rec.wav", 0}, {"rec_001.wav", 10}, {"rec_000.wav", 90}}, "rec.wav",
         {0, 1, 10, 11, 10}, "rec_001.wav", 1},
        {"my_band", {{"my_band.wav", 0}, {"my_band_001.wav", 10}}, "my_band.wav", {0, 1, 10, 11}, "my_band_001.wav", 1},
        {"folder with dots", {{"a.b/x.y_002.wav", 20}, {"a.b/x.y_003.wav", 30}}, "a.b/x.y_002.wav",
         {20, 21, 30, 31, 30}, "a.b/x.y_003.wav", 1},
        {"next file of another rate", {{"r_001.wav", 10}, {"r_002.wav", -1}}, "r_001.wav", {10, 11, 10, 11}, "r_001.wav", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        fs::create_directory(folder.path() / "a.b");
        for (const auto& [name, tag] : c.files) {
            WriteTagged(folder.path() / name, 24, tag < 0 ? 3 : 2, tag, 2);
        }
        CCollector collector;
        playback_.SetSink(collector.Sink());
        ASSERT_EQ(1, playback_.Open(folder.path() / c.open, nullptr));
        EXPECT_EQ(1, playback_.Start());
        ASSERT_TRUE(collector.WaitFor(c.tags.size()));
        EXPECT_EQ(1, playback_.Stop());
        EXPECT_EQ(c.tags, collector.Tags(24, c.tags.size()));
        EXPECT_EQ(folder.path() / c.endsIn, playback_.GetFileName());
        EXPECT_EQ(c.changed, playback_.GetFileChanged());
        playback_.Close();
    }
}

// What a full disk or a kill right after a part change can leave: a part without a whole
// block, whatever its sizes state. `held` is the data that header and length give, before
// it is cut to whole blocks.
struct BlocklessPartCase {
    const char* what;
    std::int64_t stated;  // data size at 82
    int blocks;           // whole blocks written after the header
    int trailingBytes;    // and the bytes of a block begun after them
    std::int64_t held;
    bool partAfter;  // a playable part follows it
};
const BlocklessPartCase kBlocklessParts[] = {
    {"bare header", 0, 0, 0, 0, false},
    {"bare header, a part after it", 0, 0, 0, 0, true},
    {"part of a block, sizes 0", 0, 0, 3000, 3000, false},
    {"all but a byte of a block, sizes 0", 0, 0, kBlock24 - 1, kBlock24 - 1, false},
    {"part of a block, a block stated", kBlock24, 0, 3000, 3000, false},
    {"blocks written, less than one stated", 3000, 3, 0, 3000, false},
};

// A series whose next part holds no whole block plays its current part again, for 3 s of
// signal (on the simulated clock), never going silent while "playing"; the part opened by
// itself is refused with why.
TEST_F(WavPlaybackTest, APartWithoutAWholeBlockIsNotPlayedInASeriesAndRefusedAlone) {
    constexpr std::size_t kThreeSeconds = 3 * 125000 / 1024;  // blocks at 125 kS/s
    std::vector<int> again;
    for (std::size_t i = 0; i < kThreeSeconds; ++i) again.push_back(static_cast<int>(i % 2));
    for (const auto& c : kBlocklessParts) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        WriteTagged(folder.path() / "h_000.wav", 24, 0, 0, 2);
        WriteTagged(folder.path() / "h_001.wav", 24, 0, 10, c.blocks, c.stated, c.trailingBytes);
        if (c.partAfter) WriteTagged(folder.path() / "h_002.wav", 24, 0, 20, 2);
        CCollector collector(kThreeSeconds);
        playback_.SetSink(collector.Sink());
        ASSERT_EQ(1, playback_.Open(folder.path() / "h_000.wav", nullptr));
        ASSERT_EQ(1, playback_.Start());
        ASSERT_TRUE(collector.WaitFor(kThreeSeconds));
        EXPECT_EQ(1, playback_.Stop());
        EXPECT_EQ(again, collector.Tags(24, kThreeSeconds));
        EXPECT_EQ(folder.path() / "h_000.wav", playback_.GetFileName());
        EXPECT_EQ(0, playback_.GetFileChanged());
        playback_.Close();

        notifier_.Clear();
        const fs::path alone = folder.path() / "h_001.wav";
        EXPECT_EQ(0, playback_.Open(alone, nullptr));
        EXPECT_TRUE(playback_.GetFileName().empty());
        ASSERT_EQ(1u, notifier_.Messages().size());
        EXPECT_EQ("Open Error", notifier_.Messages()[0].caption);
        EXPECT_EQ("Can't open file\n\n" + alone.string() + " holds no whole block of samples (" +
                      std::to_string(c.held) + " bytes of data, a block is 6144)",
                  notifier_.Messages()[0].text);
    }
}

// What another program may leave of a part while it plays, with no part after it (a
// recording of one part, or a series' last): the whole blocks left play on, the length
// following them; with none left playback ends, says why, and says it again at a new start.
struct CutCase {
    const char* what;
    int bits;
    bool series;             // the part cut is the last of a series opened at its first
    std::int64_t leftBytes;  // the file's length after the cut
    std::int64_t length;     // the whole blocks of data left; 0: playback ends
};

TEST_F(WavPlaybackTest, APartCutWhileItPlaysPlaysTheWholeBlocksLeftOrEndsWithoutOne) {
    const CutCase cases[] = {
        {"3000 bytes of data left", 24, false, 3086, 0},
        {"nothing left", 24, false, 0, 0},
        {"the series' last part, 3000 bytes of data left", 24, true, 3086, 0},
        {"16 bits, 4095 bytes of data left", 16, false, 86 + 4095, 0},
        {"two blocks and 3000 bytes left", 24, false, 86 + 2 * kBlock24 + 3000, 2 * kBlock24},
        {"the series' last part, two blocks left", 24, true, 86 + 2 * kBlock24, 2 * kBlock24},
        {"16 bits, a block and 4095 bytes left", 16, false, 86 + 4096 + 4095, 4096},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        notifier_.Clear();
        ScratchFolder folder;
        const int rateIndex = c.bits == 16 ? 4 : 0;
        const int block = c.bits == 16 ? 4096 : kBlock24;
        // The part cut holds 6 blocks tagged 0..5; a series' first part one tagged 100.
        const fs::path cut = folder.path() / (c.series ? "c_001.wav" : "c.wav");
        if (c.series) WriteTagged(folder.path() / "c_000.wav", c.bits, rateIndex, 100, 1);
        WriteTagged(cut, c.bits, rateIndex, 0, 6);
        // Both outlive the player, whatever ends the case.
        auto ended = std::make_shared<std::promise<void>>();
        playback_.SetEndedCallback([ended] { ended->set_value(); });
        collector_.emplace(0);
        CCollector& collector = *collector_;
        playback_.SetSink(collector.Sink());
        ASSERT_EQ(1, playback_.Open(folder.path() / (c.series ? "c_000.wav" : "c.wav"), nullptr));
        ASSERT_EQ(1, playback_.Start());
        if (c.series) {
            ASSERT_NE(0u, collector.WaitForTagOtherThan(c.bits, 100));
        } else {
            ASSERT_TRUE(collector.WaitFor(3));
        }
        const std::size_t beforeCut = collector.Arrived();
        fs::resize_file(cut, static_cast<std::uintmax_t>(c.leftBytes));
        if (c.length == 0) {
            ASSERT_EQ(std::future_status::ready, ended->get_future().wait_for(std::chrono::seconds(30)));
            EXPECT_TRUE(playback_.HasEnded());
            EXPECT_EQ(0, playback_.GetLength());
            EXPECT_EQ(1, playback_.Stop());
            EXPECT_EQ(0, playback_.Start());
            EXPECT_FALSE(playback_.IsPlaying());
            const std::string why = "Playback has stopped\n\n" + cut.string() +
                                    " holds no whole block of samples any more (" +
                                    std::to_string(std::max<std::int64_t>(c.leftBytes - 86, 0)) +
                                    " bytes of data, a block is " + std::to_string(block) + ")";
            const auto messages = notifier_.Messages();
            ASSERT_EQ(2u, messages.size());
            for (const auto& m : messages) {
                EXPECT_EQ("Playback", m.caption);
                EXPECT_EQ(why, m.text);
            }
        } else {
            // What was read before the cut comes first: at most the ring's blocks, the one the
            // consumer holds and the one being read. Then only the blocks left, in order.
            const std::size_t afterCut = beforeCut + CWavPlayback::kRingBlocks + 2;
            ASSERT_TRUE(collector.WaitFor(afterCut + 12));
            const auto tags = collector.TagsFrom(c.bits, afterCut, 12);
            const int left = static_cast<int>(c.length / block);
            ASSERT_EQ(12u, tags.size());
            for (std::size_t i = 0; i < tags.size(); ++i) {
                EXPECT_EQ((tags[0] + static_cast<int>(i)) % left, tags[i]) << i;
            }
            EXPECT_EQ(c.length, playback_.GetLength());
            EXPECT_FALSE(playback_.HasEnded());
            EXPECT_EQ(1, playback_.Stop());
            EXPECT_EQ(cut, playback_.GetFileName());
            EXPECT_TRUE(notifier_.Messages().empty());
        }
        playback_.Close();
    }
}

// ---- Positions ----

// Positions go down to the start of their block, where a stored block and its overload mark
// begin; a block read from anywhere else would take an ordinary sample's lowest bit for it.
TEST_F(WavPlaybackTest, SeeksAndLoopsByWholeBlocks) {
    WriteTagged(At("p.wav"), 24, 2, 0, 10);
    WriteTagged(At("p_001.wav"), 24, 2, 100, 2);
    ASSERT_EQ(1, playback_.Open(At("p.wav"), nullptr));
    EXPECT_EQ(1, playback_.Seek(100));
    EXPECT_EQ(0, playback_.GetPosition());
    EXPECT_EQ(1, playback_.Seek(3 * kBlock24 + 6 * 511 + 2));
    EXPECT_EQ(3 * kBlock24, playback_.GetPosition());
    EXPECT_EQ(1, playback_.Seek(1 << 30));
    EXPECT_EQ(10 * kBlock24, playback_.GetPosition());

    // A loop plays its range, even past the series' next file.
    EXPECT_EQ(1, playback_.SetLoop(2 * kBlock24 + 5, 4 * kBlock24 + 6 * 1000));
    EXPECT_EQ((std::vector<int>{2, 3, 2, 3, 2}), Play(5));
    // Its end is held to the data; the next file stays unplayed.
    EXPECT_EQ(1, playback_.SetLoop(8 * kBlock24, 100 * kBlock24));
    CCollector clamped;
    playback_.SetSink(clamped.Sink());
    EXPECT_EQ(1, playback_.Start());
    ASSERT_TRUE(clamped.WaitFor(5));
    EXPECT_EQ(1, playback_.Stop());
    EXPECT_EQ((std::vector<int>{8, 9, 8, 9, 8}), clamped.Tags(24, 5));
    EXPECT_EQ(0, playback_.GetFileChanged());

    // Equal ends and a seek both end the loop.
    for (int clear = 0; clear < 2; ++clear) {
        EXPECT_EQ(1, playback_.SetLoop(2 * kBlock24, 4 * kBlock24));
        // Both ends in one block are equal once aligned.
        EXPECT_EQ(1, clear == 0 ? playback_.SetLoop(600, kBlock24 - 6) : playback_.Seek(100));
        CCollector free;
        playback_.SetSink(free.Sink());
        EXPECT_EQ(1, playback_.Start());
        ASSERT_TRUE(free.WaitFor(11));
        EXPECT_EQ(1, playback_.Stop());
        EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 100}), free.Tags(24, 11)) << clear;
        playback_.Close();
        ASSERT_EQ(1, playback_.Open(At("p.wav"), nullptr));
    }

    // A 16-bit file's blocks are 4096 bytes.
    playback_.Close();
    WriteTagged(At("w.wav"), 16, 4, 0, 3);
    ASSERT_EQ(1, playback_.Open(At("w.wav"), nullptr));
    EXPECT_EQ(1, playback_.Seek(4096 + 103));
    EXPECT_EQ(4096, playback_.GetPosition());
    EXPECT_EQ(1, playback_.SetLoop(4095, 2 * 4096 + 4095));
    EXPECT_EQ((std::vector<int>{0, 1, 0}), Play(3, 16));
    playback_.Close();
    EXPECT_EQ(0, playback_.Seek(0));
    EXPECT_EQ(0, playback_.SetLoop(0, 6));
    EXPECT_EQ(0, playback_.Start());
}

// A loop that would hold no whole block of the part (begun in the partial block that ends a
// data size of another writer, or at the end of the data) plays the part's last whole block;
// one that ends in that partial block ends before it.
TEST_F(WavPlaybackTest, ALoopIsHeldToThePartsWholeBlocks) {
    struct LoopCase {
        const char* what;
        std::int64_t stated;  // data size of a file of 3 blocks
        std::int64_t start, end;
        std::vector<int> tags;
    };
    const LoopCase cases[] = {
        {"begun in the partial block", 2 * kBlock24 + 100, 2 * kBlock24, 3 * kBlock24, {1, 1, 1}},
        {"wholly inside the partial block", 2 * kBlock24 + 100, 2 * kBlock24 + 12, 2 * kBlock24 + 96, {1, 1, 1}},
        {"wholly at the end", 3 * kBlock24, 3 * kBlock24 + 6, 4 * kBlock24 - 6, {2, 2, 2}},
        {"begun at the end", 3 * kBlock24, 3 * kBlock24, 5 * kBlock24, {2, 2, 2}},
        {"ending in the partial block", 2 * kBlock24 + 100, 0, 3 * kBlock24, {0, 1, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteTagged(At("l.wav"), 24, 2, 0, 3, c.stated);
        ASSERT_EQ(1, playback_.Open(At("l.wav"), nullptr));
        EXPECT_EQ(1, playback_.SetLoop(c.start, c.end));
        EXPECT_EQ(c.tags, Play(c.tags.size()));
        playback_.Close();
    }
    EXPECT_TRUE(notifier_.Messages().empty());
}

// The record bar's selection of the part's last sliver, made while the part plays on: the
// pacer takes it at its next read, and from then on only the last whole block plays.
TEST_F(WavPlaybackTest, ALoopSelectedInThePartialBlockWhilePlayingPlaysTheLastWholeBlock) {
    WriteTagged(At("t.wav"), 24, 0, 0, 5, 4 * kBlock24 + 100);
    ASSERT_EQ(1, playback_.Open(At("t.wav"), nullptr));
    CCollector blocks(0);
    playback_.SetSink(blocks.Sink());
    ASSERT_EQ(1, playback_.Start());
    // Unlooped the part plays 0, 1, 2, 3 and starts again: a block other than 3 comes round.
    ASSERT_TRUE(blocks.WaitFor(6));
    EXPECT_EQ(1, playback_.SetLoop(4 * kBlock24 + 6, 4 * kBlock24 + 90));
    // What the ring held when the loop was taken plays out first (on the instant clock, the
    // lead the pacer keeps: far fewer than a ring of 256 blocks).
    const std::size_t taken = blocks.Arrived() + CWavPlayback::kRingBlocks;
    ASSERT_TRUE(blocks.WaitFor(taken + 8));
    EXPECT_EQ(1, playback_.Stop());
    EXPECT_EQ(std::vector<int>(8, 3), blocks.TagsFrom(24, taken, 8));
    EXPECT_TRUE(notifier_.Messages().empty());
}

TEST_F(WavPlaybackTest, SeekWhilePlayingMovesThePacersNextRead) {
    WriteTagged(At("s.wav"), 24, 0, 0, 10);
    ASSERT_EQ(1, playback_.Open(At("s.wav"), nullptr));
    EXPECT_EQ(1, playback_.SetLoop(0, kBlock24));
    ASSERT_EQ(1, playback_.Start());
    ASSERT_TRUE(collector_->WaitFor(3));
    EXPECT_EQ(1, playback_.Seek(6 * kBlock24 + 6 * 7 + 2));
    // The blocks already queued play out; then the file goes on from block 6, unlooped. On
    // the instant clock the loop plays as fast as the machine lets it until the seek lands,
    // however many blocks that is.
    const std::size_t untilSeek = collector_->WaitForTagOtherThan(24, 0);
    ASSERT_NE(untilSeek, 0u);
    ASSERT_TRUE(collector_->WaitFor(untilSeek + 3));
    EXPECT_EQ(1, playback_.Stop());
    const auto after = collector_->Tags(24, untilSeek + 3);
    EXPECT_EQ((std::vector<int>{6, 7, 8, 9}), std::vector<int>(after.end() - 4, after.end()));
}

// ---- Samples and pacing ----

TEST_F(WavPlaybackTest, WidensSixteenBitFilesToTheReceiversBlocks) {
    WriteTagged(At("n.wav"), 16, 4, -300, 2);
    ASSERT_EQ(1, playback_.Open(At("n.wav"), nullptr));
    EXPECT_EQ(2 * 4096, playback_.GetLength());
    EXPECT_EQ((std::vector<int>{-300, -299, -300}), Play(3, 16));
    const auto block = collector_->Blocks()[1];
    ASSERT_EQ(1024u, block.size());
    for (int f = 0; f < 1024; ++f) {
        // value x 256: the low byte of every widened value is 0.
        EXPECT_DOUBLE_EQ(-299.0 * 256 * 256 * kUsbSampleScale, block[f].real());
        EXPECT_DOUBLE_EQ(f * 256.0 * 256 * kUsbSampleScale, block[f].imag());
    }
}

struct PaceCase {
    int bits;
    int rateIndex;
};

// The pacer's lead over the clock after each top-up is more than 0.065536 s and at most one
// block more, on top of the blocks read before it started (those of 0.04 s, whatever
// pre-buffer was told).
TEST_F(WavPlaybackTest, KeepsAtMostOneBlockPastTheLeadAheadOfTheClock) {
    const PaceCase cases[] = {{24, 0}, {24, 3}, {16, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rateIndex);
        WriteTagged(At("pace.wav"), c.bits, c.rateIndex, 0, 20);
        ASSERT_EQ(1, playback_.Open(At("pace.wav"), nullptr));
        const double blockSeconds = 1024.0 / (125000 << c.rateIndex);
        const double preFill =
            playback_test::ReadAheadOfAFrozenClock(blockSeconds).preFill * blockSeconds;
        // At every tick: the lead read ahead of the simulated clock, in seconds.
        struct Seen {
            double least = 1e9, most = -1e9;
            int ticks = 0;
            std::uint64_t waits = 0;
            std::promise<void> second;
        };
        auto seen = std::make_shared<Seen>();
        auto future = seen->second.get_future();
        auto elapsed = std::make_shared<std::chrono::nanoseconds>(0);
        CCollector collector;
        playback_.SetSink(collector.Sink());
        playback_.SetClock({[elapsed] { return CWavPlayback::TimePoint(*elapsed); },
                            [this, &collector, elapsed, seen, blockSeconds](std::chrono::nanoseconds d) {
                                *elapsed += d;
                                if (seen->ticks == 250) return;  // 1 s seen: Stop may come
                                // A consumer that keeps up: everything read has been delivered.
                                collector.WaitFor(playback_.GetBlocksRead());
                                const double ahead = playback_.GetBlocksRead() * blockSeconds -
                                                     std::chrono::duration<double>(*elapsed - d).count();
                                seen->least = std::min(seen->least, ahead);
                                seen->most = std::max(seen->most, ahead);
                                if (++seen->ticks < 250) return;
                                seen->waits = playback_.GetRingWaits();
                                seen->second.set_value();
                            }});
        playback_.SetPreBuffer(0.24576);  // the sound output's latency of 15 buffers
        ASSERT_EQ(1, playback_.Start());
        ASSERT_EQ(std::future_status::ready, future.wait_for(std::chrono::seconds(30)));
        playback_.Stop();
        // Ahead after each top-up by more than the lead, never by more than one block past it.
        EXPECT_GT(seen->least, preFill + 0.065536 - 1e-12);
        EXPECT_LE(seen->most, preFill + 0.065536 + blockSeconds + 1e-12);
        EXPECT_EQ(0u, seen->waits);
        playback_.Close();
    }
}

TEST_F(WavPlaybackTest, NeverRefillsABlockTheConsumerHasNotTaken) {
    WriteTagged(At("r.wav"), 24, 0, 0, 10);
    ASSERT_EQ(1, playback_.Open(At("r.wav"), nullptr));
    // The consumer stalls in its first block until the pacer has met a full ring 3 times.
    std::promise<void> full;
    auto fullSeen = full.get_future().share();
    CCollector collector;
    auto deliver = collector.Sink();
    playback_.SetSink([&, deliver](const std::complex<double>* samples, int count, bool overload) {
        fullSeen.wait_for(std::chrono::seconds(30));
        deliver(samples, count, overload);
    });
    auto clock = InstantClock();
    bool told = false;
    std::uint64_t readWhenFull = 0;
    playback_.SetClock({clock.now, [&, sleep = clock.sleep](std::chrono::nanoseconds d) {
                            if (!told && playback_.GetRingWaits() >= 3) {
                                told = true;
                                readWhenFull = playback_.GetBlocksRead();
                                full.set_value();
                            }
                            sleep(d);
                        }});
    ASSERT_EQ(1, playback_.Start());
    ASSERT_EQ(std::future_status::ready, fullSeen.wait_for(std::chrono::seconds(30)));
    // The ring's 256 blocks, and the one the consumer held when it stalled.
    EXPECT_LE(readWhenFull, std::uint64_t(CWavPlayback::kRingBlocks + 1));
    ASSERT_TRUE(collector.WaitFor(600));
    EXPECT_EQ(1, playback_.Stop());
    EXPECT_GE(readWhenFull, std::uint64_t(CWavPlayback::kRingBlocks));
    const auto tags = collector.Tags(24, 600);
    for (int k = 0; k < 600; ++k) ASSERT_EQ(k % 10, tags[k]) << k;
}

// ---- Round trip ----

TEST_F(WavPlaybackTest, PlaysARecordedSeriesBlockForBlockAsTheStreamDeliveredIt) {
    struct TripCase {
        int rateIndex;
        int bits;
    };
    const TripCase cases[] = {{1, 24}, {4, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        ScratchFolder folder;
        // A counter stream: each 24-bit value a step on from the last, as I, Q, I, Q...
        // Enough blocks to pass into the second file (1 s each).
        const int kBlocks = c.rateIndex == 4 ? 2000 : 300;
        std::vector<std::vector<std::uint8_t>> stream(kBlocks, std::vector<std::uint8_t>(kUsbBlockBytes));
        std::uint32_t counter = 0x7FF000;
        for (auto& block : stream) {
            for (int v = 0; v < 2048; ++v, counter = (counter + 0x1F3) & 0xFFFFFF) {
                block[3 * v] = std::uint8_t(counter);
                block[3 * v + 1] = std::uint8_t(counter >> 8);
                block[3 * v + 2] = std::uint8_t(counter >> 16);
            }
        }
        CStatus settings;
        settings.CenterFreq = 3500000;
        settings.DdcSamplingRateIdx = c.rateIndex;
        {
            CDspRecorder recorder(&settings, notifier_);
            recorder.SetSampleRate(125.0 * (1 << c.rateIndex));
            ASSERT_EQ(1, recorder.SetBits(c.bits));
            recorder.SetFileTime(1);  // 1 s per file: 244 blocks at 250 kS/s, 1953 at 2000
            ASSERT_EQ(1, recorder.Start(folder.path() / "trip.wav"));
            for (const auto& block : stream) recorder.PutUsbBlock(block.data());
            ASSERT_EQ(1, recorder.Stop());
        }
        const int perFile = static_cast<int>(RecordingFileLimit(1, c.bits / 4, 125000u << c.rateIndex, 0) /
                                             (c.bits / 4 * 1024));
        ASSERT_TRUE(fs::exists(folder.path() / "trip_001.wav")) << recorder_test::Told(notifier_);

        CCollector collector(kBlocks);  // the player loops the last file until stopped
        playback_.SetSink(collector.Sink());
        CStatus played;
        ASSERT_EQ(1, playback_.Open(folder.path() / "trip_000.wav", &played));
        EXPECT_EQ(3500000, played.CenterFreq);
        ASSERT_EQ(1, playback_.Start());
        ASSERT_TRUE(collector.WaitFor(kBlocks));
        EXPECT_EQ(1, playback_.Stop());
        const auto blocks = collector.Blocks();
        for (int b = 0; b < kBlocks; ++b) {
            std::vector<std::uint8_t> expected = stream[b];
            if (c.bits == 16) {  // narrowed by the recorder (rounded) then widened: low byte 0
                for (int v = 0; v < 2048; ++v) {
                    const std::uint8_t* p = &stream[b][3 * v];
                    std::int32_t x = std::int16_t(p[1] | (p[2] << 8));
                    if (p[0] >= 128 && x < 0x7FFF) ++x;
                    expected[3 * v] = 0;
                    expected[3 * v + 1] = std::uint8_t(x);
                    expected[3 * v + 2] = std::uint8_t(x >> 8);
                }
            }
            std::vector<std::complex<double>> want(1024);
            ConvertUsbBlock(expected.data(), want.data(), false);
            ASSERT_EQ(want, blocks[b]) << "block " << b;
        }
        ASSERT_LT(perFile, kBlocks);
        EXPECT_EQ(1, playback_.GetFileChanged());
        EXPECT_EQ(folder.path() / "trip_001.wav", playback_.GetFileName());
        playback_.Close();
    }
    EXPECT_TRUE(notifier_.Messages().empty());
}

}  // namespace
