// Acceptance check 5: a recording through the controller at every rate, with files of 1 s,
// is a series of numbered WAV files that sox reads as 2 channels at the rate, 24 bits (16 at
// 2000 kS/s) and the duration of their blocks, and whose data is the receiver's counter
// stream: every sample once and in order across the files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/acceptance/tests/acceptance_rig.h"
#include "engine/receiver/recording_format.h"
#include "engine/receiver/recording_names.h"
#include <stdlib.h>

namespace acceptance {
namespace {

// A fresh folder under the temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-acceptance-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// What `sox --i -<flag>` prints for `file`, without the line end; empty when sox fails.
std::string SoxInfo(const std::filesystem::path& file, char flag) {
    const std::string command = std::string("sox --i -") + flag + " '" + file.string() + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    if (pclose(pipe) != 0) return {};
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::int32_t Value(const std::uint8_t* p, int bytes) {
    if (bytes == 3) {
        std::int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
        return v >= 0x800000 ? v - 0x1000000 : v;
    }
    return static_cast<std::int16_t>(p[0] | (p[1] << 8));
}

// The counter sample k as the file holds it: I = k mod 2^23 and Q = -I in 24 bits, or their
// top 16 bits rounded half up (held at 0x7FFF) in 16.
std::int32_t Expected(std::int64_t v, int bytes) {
    if (bytes == 3) return static_cast<std::int32_t>(v);
    return static_cast<std::int32_t>(std::min<std::int64_t>((v + 0x80) >> 8, 0x7FFF));
}

// r = 0..4, files of 1 s: the recorder's limit is the whole blocks of 1 s, floor(rate / 1024)
// blocks of 1024 frames of 2 x 3 bytes (2 x 2 at 2000 kS/s), so every file but the last holds
// exactly that and sox states its duration as blocks x 1024 / rate. 1.3 s of signal gives at
// least two files. The data, read across the files, is the counter from the sample the
// recording began at: one value off anywhere (a lost, repeated or reordered block, a wrong
// narrowing) fails. The lowest bit of each block's first I is the overload mark.
TEST(Recording, SeriesOfNumberedFilesHoldsTheCounterStreamAtEveryRate) {
    const double seconds = SignalSeconds(1.3, 3.5);
    for (int r = 0; r < 5; ++r) {
        SCOPED_TRACE(testing::Message() << "r=" << r);
        const int bits = r == 4 ? 16 : 24;
        const int bytes = bits / 8;
        const auto rateHz = static_cast<std::uint32_t>(InputRateHz(r));
        TempFolder dir;
        ASSERT_FALSE(dir.path().empty());
        AcceptanceRig rig(nullptr);
        HarnessSetup setup;
        setup.rateIndex = r;
        ASSERT_EQ(rig.harness->Start(setup), 1) << rig.harness->FailedStep();
        CTolvaneDspLocal& dsp = rig.harness->Dsp();
        ASSERT_EQ(dsp.SetRecordBits(bits), 1);
        ASSERT_EQ(dsp.SetRecordFileTime(1), 1);
        const std::uint64_t blocksPerFile = rateHz / kRecordingBlockFrames;
        const std::uint64_t limit = blocksPerFile * kRecordingBlockFrames * 2 * bytes;
        EXPECT_EQ(dsp.GetRecordFileLimit(), limit);
        const std::filesystem::path first = dir.path() / "rec.wav";
        ASSERT_EQ(dsp.StartRecording(first), 1);
        rig.harness->ClearAudio();
        // The output shifter gives 31 250 audio samples per second of signal.
        ASSERT_TRUE(rig.harness->WaitForAudio(static_cast<std::size_t>(seconds * 31250), 120));
        rig.harness->Board().Stop();
        ASSERT_EQ(dsp.StopRecording(), 1);
        EXPECT_TRUE(rig.window.notifier.Messages().empty())
            << rig.window.notifier.Messages().front().text;

        const auto series = ParseRecordingPath(first);
        ASSERT_TRUE(series.has_value());
        std::vector<std::filesystem::path> files;
        for (int n = 0; std::filesystem::exists(RecordingPartName(*series, n)); ++n)
            files.push_back(RecordingPartName(*series, n));
        ASSERT_GE(files.size(), 2u);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                                std::filesystem::directory_iterator()),
                  static_cast<long>(files.size()));  // nothing but the series

        std::int64_t k = -1;  // the counter sample the next frame must hold
        std::uint64_t errors = 0;
        for (std::size_t f = 0; f < files.size(); ++f) {
            SCOPED_TRACE(files[f].filename().string());
            const auto data = ReadFile(files[f]);
            ASSERT_GE(data.size(), static_cast<std::size_t>(kRecordingHeaderBytes));
            const std::uint64_t dataBytes = data.size() - kRecordingHeaderBytes;
            const std::uint64_t frames = dataBytes / (2 * bytes);
            if (f + 1 < files.size()) EXPECT_EQ(dataBytes, limit);
            else EXPECT_LE(dataBytes, limit);
            EXPECT_EQ(frames % kRecordingBlockFrames, 0u);
            EXPECT_EQ(SoxInfo(files[f], 'c'), "2");
            const std::string rate = SoxInfo(files[f], 'r');  // printed as %g: "2e+06"
            ASSERT_FALSE(rate.empty());
            EXPECT_EQ(std::stod(rate), rateHz);
            EXPECT_EQ(SoxInfo(files[f], 'b'), std::to_string(bits));
            EXPECT_EQ(SoxInfo(files[f], 's'), std::to_string(frames));  // samples per channel
            const std::string duration = SoxInfo(files[f], 'D');
            ASSERT_FALSE(duration.empty());
            EXPECT_NEAR(std::stod(duration), static_cast<double>(frames) / rateHz, 1e-6);

            const std::uint8_t* p = data.data() + kRecordingHeaderBytes;
            for (std::uint64_t i = 0; i < frames; ++i, p += 2 * bytes) {
                std::int32_t re = Value(p, bytes);
                const std::int32_t im = Value(p + bytes, bytes);
                if (k < 0) {
                    // The first frame is a block's first: its I names the counter (at 16
                    // bits the top 16 bits of it, a multiple of 1024 >> 8).
                    k = bytes == 3 ? (re & ~1) : static_cast<std::int64_t>(re) << 8;
                }
                const std::int64_t counter = k & 0x7FFFFF;
                std::int32_t want = Expected(counter, bytes);
                if (bytes == 3 && (k % kRecordingBlockFrames) == 0) {
                    re &= ~1;
                    want &= ~1;
                }
                if (re != want || im != Expected(-counter, bytes)) ++errors;
                ++k;
            }
        }
        EXPECT_EQ(errors, 0u);
    }
}

}  // namespace
}  // namespace acceptance
