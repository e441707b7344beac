// The receiver program as a service manager, a terminal or a power cut stops it: the real
// program in a process of its own, tuned and recording through its control port. Stop
// signals, alone or as several come together, end it through its exit, which saves the
// settings and closes the recording whole; a kill leaves a recording whose header states the
// whole blocks written up to about a second before it.
#include <signal.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "engine/receiver/dsp_recorder.h"
#include "engine/receiver/recording_check.h"
#include "engine/receiver/recording_format.h"
#include "platform/stop_signals.h"
#include "testsupport/program_process.h"
#include "ui/app/tests/app_fixture.h"

namespace ui::app::testing {
namespace {

namespace bench = platform::gui::bench;

// The stated size at a header offset (little-endian).
std::uint32_t StatedBytes(const std::string& file, int offset) {
    std::uint32_t v = 0;
    for (int b = 3; b >= 0; --b)
        v = v << 8 | static_cast<std::uint8_t>(file[static_cast<std::size_t>(offset + b)]);
    return v;
}

int SavedInt(const std::string& settings, const std::string& name) {
    const std::size_t at = settings.find("\n" + name + "=");
    return at == std::string::npos ? -1 : std::stoi(settings.substr(at + name.size() + 2));
}

// The frames per channel that `sox --i -s` reads in the file; -1 when sox fails.
long long SoxFrames(const fs::path& file) {
    FILE* pipe = popen(("sox --i -s '" + file.string() + "' 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return -1;
    char line[64] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    return pclose(pipe) == 0 && read ? std::atoll(line) : -1;
}

// The first 86 bytes of a file (fewer while it is shorter).
std::string HeaderOf(const fs::path& file) {
    std::string bytes(kRecordingHeaderBytes, '\0');
    std::ifstream in(file, std::ios::binary);
    in.read(bytes.data(), kRecordingHeaderBytes);
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// The receiver program started, with its attenuator set to 30 dB (after the start, through
// CI-V "11 30"), tuned to 7.050 MHz and recording `name`_000.wav through its control port,
// which holds 8 blocks of data once Start returns.
class RecordingProgram {
public:
    explicit RecordingProgram(const std::string& name) : name_(name) {}

    ::testing::AssertionResult Start() {
        if (!program_.Launch({"TOLVANE_AUDIO_WAV=" + (program_.Root() / "sound.wav").string()}))
            return ::testing::AssertionFailure() << program_.Failure();
        // The control port is published during the start-up, before the event loop runs.
        const fs::path link = program_.RuntimeFolder() / "tolvane-vcom10";
        if (!bench::PumpUntil([&] { return fs::exists(link) || !program_.Alive(); }, 60000) ||
            !fs::exists(link))
            return ::testing::AssertionFailure() << "no control port: " << program_.Output();
        civ_ = std::make_unique<CivLine>(link);
        if (!civ_->IsOpen()) return ::testing::AssertionFailure() << "cannot open the port";

        const CivLine::Bytes ok{0xFB};
        if (civ_->Ask({0x11, 0x30}) != ok)
            return ::testing::AssertionFailure() << "attenuator: " << program_.Output();
        if (civ_->Tune(7050000) != ok) return ::testing::AssertionFailure() << "tuning";
        CivLine::Bytes record{0x70, 0x02};
        for (const char c : name_ + ".wav") record.push_back(static_cast<std::uint8_t>(c));
        record.push_back(0x00);
        if (civ_->Ask(record) != ok) return ::testing::AssertionFailure() << "recording";
        const bool data = bench::PumpUntil(
            [&] {
                std::error_code ec;
                return fs::file_size(Take(), ec) >
                       static_cast<std::uintmax_t>(kRecordingHeaderBytes) + 1024 * 6 * 8;
            },
            20000);
        if (!data) return ::testing::AssertionFailure() << "no data in " << Take();
        return ::testing::AssertionSuccess();
    }

    testsupport::ProgramProcess& Process() { return program_; }
    fs::path Take() const {
        return program_.DataFolder() / "tolvane" / "recordings" / (name_ + "_000.wav");
    }
    std::string Settings() const {
        return ReadAll(program_.ConfigFolder() / "Quillmarsh s.r.l." / "Tolvane V5.ini");
    }

private:
    std::string name_;
    testsupport::ProgramProcess program_{TOLVANE_RECEIVER_PROGRAM};
    std::unique_ptr<CivLine> civ_;
};

enum class Second {
    kNone,
    kBackToBack,        // two kill() calls with nothing between them
    kWhileTheExitRuns,  // once the program has said it exits
};

// One stop signal, two back to back (a closing terminal's two SIGHUPs, a service manager's
// SIGTERM and SIGHUP), or a second one while the exit runs: every time the program ends
// through its one exit with status 0, the settings (the tuning and the attenuator set after
// the start) saved, and the recording closed with the sizes of what it holds, which sox reads
// in full.
TEST(TolvaneProgramProcess, AStopSignalSavesTheSettingsAndClosesTheRecordingWhole) {
    const struct {
        int first, second;
        Second when;
    } kCases[] = {
        {SIGTERM, 0, Second::kNone},
        {SIGHUP, SIGHUP, Second::kBackToBack},
        {SIGTERM, SIGHUP, Second::kBackToBack},
        {SIGTERM, SIGTERM, Second::kWhileTheExitRuns},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE("case " + std::to_string(&c - kCases));
        RecordingProgram program("stopped");
        ASSERT_TRUE(program.Start());
        testsupport::ProgramProcess& process = program.Process();

        const pid_t pid = process.Pid();
        ASSERT_EQ(::kill(pid, c.first), 0);
        if (c.when == Second::kBackToBack) ::kill(pid, c.second);
        if (c.when == Second::kWhileTheExitRuns) {
            ASSERT_TRUE(bench::PumpUntil(
                [&] { return process.Output().find("received: exiting") != std::string::npos; },
                20000));
            process.Signal(c.second);
        }
        EXPECT_EQ(process.WaitForExit(std::chrono::seconds(30)), 0) << process.Output();
        // The one exit, said once, for the first signal taken: of two pending at once the
        // lower number (SIGHUP before SIGTERM) is taken first.
        const std::string output = process.Output();
        const auto told = [&](int signal) {
            return output.find(std::string("tolvane: ") + platform::StopSignalName(signal) +
                               " received: exiting") != std::string::npos;
        };
        EXPECT_TRUE(told(c.first) || (c.when == Second::kBackToBack && told(c.second))) << output;
        EXPECT_EQ(output.find("received: exiting"), output.rfind("received: exiting")) << output;

        const std::string settings = program.Settings();
        EXPECT_EQ(SavedInt(settings, "CenterFreq") + SavedInt(settings, "FreqOffset"), 7050000)
            << settings;
        EXPECT_EQ(SavedInt(settings, "AttenuatorIdx"), 3) << settings;
        // A recording of whole blocks whose header states the sizes the file has.
        const std::string file = ReadAll(program.Take());
        ASSERT_GT(file.size(), static_cast<std::size_t>(kRecordingHeaderBytes));
        const auto info =
            CheckRecordingHeader(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
        ASSERT_TRUE(info);
        EXPECT_EQ(info->attenuatorIdx, 3);
        EXPECT_GT(info->dataBytes, 0);
        EXPECT_EQ(info->dataBytes % info->BlockBytes(), 0);
        EXPECT_EQ(StatedBytes(file, kRecordingDataSizeOffset), file.size() - kRecordingHeaderBytes);
        EXPECT_EQ(StatedBytes(file, kRecordingSizeOffset), file.size() - 8);
        EXPECT_EQ(SoxFrames(program.Take()),
                  static_cast<long long>(file.size() - kRecordingHeaderBytes) / info->FrameBytes());
    }
}

// A recording the program never closes (SIGKILL, as a power cut ends it), killed between two
// of the header's updates: the header states the whole blocks written up to a moment shortly
// before the kill, which sox reads, and the player plays every whole block the file holds.
TEST(TolvaneProgramProcess, ARecordingCutByAKillStatesTheWholeBlocksWrittenBeforeIt) {
    RecordingProgram program("cut");
    ASSERT_TRUE(program.Start());
    const fs::path take = program.Take();
    // Past the header's first update, and half a second of data beyond what it states.
    std::uint32_t stated = 0;
    std::uint32_t byteRate = 0;
    ASSERT_TRUE(bench::PumpUntil(
        [&] {
            const std::string header = HeaderOf(take);
            if (header.size() < kRecordingHeaderBytes) return false;
            stated = StatedBytes(header, kRecordingDataSizeOffset);
            byteRate = StatedBytes(header, 28);  // bytes per second
            std::error_code ec;
            const std::uintmax_t size = fs::file_size(take, ec);
            return stated > 0 && size > kRecordingHeaderBytes + stated + byteRate / 2;
        },
        30000))
        << "stated " << stated;
    ASSERT_TRUE(program.Process().Signal(SIGKILL));
    EXPECT_EQ(program.Process().WaitForExit(std::chrono::seconds(30)), 128 + SIGKILL);

    const std::string file = ReadAll(take);
    const std::uint64_t held = file.size() - kRecordingHeaderBytes;
    const std::uint32_t data = StatedBytes(file, kRecordingDataSizeOffset);
    const auto info =
        CheckRecordingHeader(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
    ASSERT_TRUE(info);
    EXPECT_EQ(data % info->BlockBytes(), 0u) << data;
    EXPECT_GE(data, stated);
    EXPECT_LE(data, held);
    EXPECT_EQ(StatedBytes(file, kRecordingSizeOffset), data + kRecordingRiffOverhead);
    // The header follows once a second, behind the writer, which is at most its ring behind
    // the receiver: generous, so that a busy machine passes.
    const std::uint64_t behind = held - data;
    EXPECT_LE(behind, (CDspRecorder::kRingSeconds + 1) * std::uint64_t{byteRate}) << behind;
    EXPECT_EQ(SoxFrames(take), static_cast<long long>(data / info->FrameBytes()));
    EXPECT_EQ(info->dataBytes, static_cast<std::int64_t>(held / info->BlockBytes() * info->BlockBytes()));
}

}  // namespace
}  // namespace ui::app::testing
