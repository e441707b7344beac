#pragma once
// The receiver program's start-up in a test: settings and data folders of its own, the
// message boxes and file dialogs answered by the fake, services that record their calls and
// give the answers a case sets, and the tone of what the program plays.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/receiver/wave_out_loop.h"
#include "platform/audio/null_audio_sink.h"
#include "platform/gui/testbench/fake_gui.h"
#include "platform/gui/testbench/gui_bench.h"
#include "primitives/cpu_features.h"
#include "testsupport/child_test.h"
#include "testsupport/dsp_measure.h"
#include "ui/app/tolvane_app.h"
#include "ui/display/display.h"

namespace ui::app::testing {

namespace fs = std::filesystem;

// A UDP port nothing holds now, for the program's client port: each test that connects
// binds its own, since tests that run at the same time would each find the default held.
inline int FreeUdpPort() {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t n = sizeof a;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

// The plot's last frame shows a trace: drawn in the live trace's pale colour.
inline bool ShowsTrace(PlotWndBase& plot) {
    std::lock_guard hold(plot.PlotLock());
    const platform::gui::MemDC& shown = plot.DrawingDC();
    for (int y = 0; y < shown.Height(); ++y)
        for (int x = 0; x < shown.Width(); ++x)
            if (shown.GetPixel(x, y) == CDisplay::kPale) return true;
    return false;
}

// Points the settings, data and runtime folders at a fresh folder (and the receiver library at
// its simulator) for one test.
class ScopedProgramHome {
public:
    ScopedProgramHome() {
        std::string pattern = (fs::temp_directory_path() / "tolvane-app-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        root_ = pattern;
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "TOLVANE_USB"}) {
            const char* old = std::getenv(name);
            saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        }
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        setenv("TOLVANE_USB", "sim", 1);
        // The control port publishes its link here.
        fs::create_directories(root_ / "run");
        fs::permissions(root_ / "run", fs::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
    }
    fs::path RuntimeFolder() const { return root_ / "run"; }
    ~ScopedProgramHome() {
        for (const auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    fs::path SettingsFile() const { return root_ / "config" / "Quillmarsh s.r.l." / "Tolvane V5.ini"; }
    fs::path DataFolder() const { return root_ / "data" / "tolvane"; }

private:
    fs::path root_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

inline std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Presses a control of the main window where a person does: the middle of it.
inline void Click(CMainWnd& w, int id) {
    platform::gui::Wnd* control = w.ChildById(id);
    ASSERT_NE(control, nullptr) << id;
    const platform::gui::Rect r = control->ClientRect();
    platform::gui::bench::Click(*control, platform::gui::bench::Button::kLeft,
                                {r.right / 2, r.bottom / 2});
}

// Sound outputs without a sound card, paced by the system clock as a card would be.
inline CMainWnd::ReceiverOptions SilentReceiver() {
    CMainWnd::ReceiverOptions r;
    r.makeSink = [] {
        platform::NullAudioSink::Options o;
        o.nativeRateHz = 31250;
        return std::make_unique<platform::NullAudioSink>(o);
    };
    return r;
}

// A program on the other end of the serial control port, as a CAT program opens it.
class CivLine {
public:
    using Bytes = std::vector<std::uint8_t>;
    explicit CivLine(const fs::path& link) : fd_(::open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
    ~CivLine() {
        if (fd_ >= 0) ::close(fd_);
    }
    CivLine(const CivLine&) = delete;
    CivLine& operator=(const CivLine&) = delete;
    bool IsOpen() const { return fd_ >= 0; }

    // Sends FE FE E1 E0 <body> FD and runs the GUI thread's events until its echo and one
    // answer have come back. The answer's command byte and data; empty when the echo was
    // wrong or nothing came within timeoutMs.
    Bytes Ask(const Bytes& body, int timeoutMs = 10000) {
        Bytes request{0xFE, 0xFE, 0xE1, 0xE0};
        request.insert(request.end(), body.begin(), body.end());
        request.push_back(0xFD);
        if (::write(fd_, request.data(), request.size()) != static_cast<ssize_t>(request.size())) return {};
        std::vector<Bytes> frames;
        platform::gui::bench::PumpUntil(
            [&] {
                std::uint8_t buffer[256];
                const ssize_t n = ::read(fd_, buffer, sizeof buffer);
                if (n > 0) pending_.insert(pending_.end(), buffer, buffer + n);
                for (;;) {
                    const auto end = std::find(pending_.begin(), pending_.end(), 0xFD);
                    if (end == pending_.end()) break;
                    frames.emplace_back(pending_.begin(), end + 1);
                    pending_.erase(pending_.begin(), end + 1);
                }
                return frames.size() >= 2;
            },
            timeoutMs);
        if (frames.size() < 2 || frames[0] != request || frames[1].size() < 6) return {};
        return Bytes(frames[1].begin() + 4, frames[1].end() - 1);
    }

    // CI-V `05`: tunes to hz; the answer FB (done) or FA (refused).
    Bytes Tune(std::int64_t hz) {
        Bytes request{0x05};
        const Bytes bcd = Frequency(hz);
        request.insert(request.end(), bcd.begin(), bcd.end());
        return Ask(request);
    }

    // 5 bytes of packed BCD, least significant pair first.
    static Bytes Frequency(std::int64_t hz) {
        Bytes b;
        for (int i = 0; i < 5; ++i, hz /= 100) {
            b.push_back(static_cast<std::uint8_t>((hz % 100 / 10) << 4 | hz % 10));
        }
        return b;
    }
    // The frequency of an answer: its command byte, then 5 bytes of packed BCD.
    static std::int64_t FrequencyOf(const Bytes& answer) {
        std::int64_t hz = 0;
        for (std::size_t i = answer.size(); i-- > 1;) {
            hz = hz * 100 + (answer[i] >> 4) * 10 + (answer[i] & 15);
        }
        return hz;
    }

private:
    int fd_;
    Bytes pending_;
};

// What the main sound output plays, its left channel, in the order played.
class AudioCapture {
public:
    void Append(const std::int16_t* frames, int count) {
        std::lock_guard<std::mutex> hold(lock_);
        for (int i = 0; i < count; ++i) left_.push_back(frames[2 * i]);
    }
    std::size_t Size() const {
        std::lock_guard<std::mutex> hold(lock_);
        return left_.size();
    }
    // count samples from index first on, full scale 1.0.
    std::vector<double> Samples(std::size_t first, std::size_t count) const {
        std::lock_guard<std::mutex> hold(lock_);
        std::vector<double> out;
        for (std::size_t i = first; i < first + count && i < left_.size(); ++i) {
            out.push_back(left_[i] / 32768.0);
        }
        return out;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::int16_t> left_;
};

// A sound output without sound, paced by the system clock as a card would be, that hands
// what it plays to a capture.
class CapturingSink final : public platform::NullAudioSink {
public:
    static constexpr int kRateHz = 31250;
    explicit CapturingSink(AudioCapture& capture) : NullAudioSink(RateOptions()), capture_(capture) {}

protected:
    void Played(const std::int16_t* frames, int count) override { capture_.Append(frames, count); }

private:
    static Options RateOptions() {
        Options o;
        o.nativeRateHz = kRateHz;
        return o;
    }
    AudioCapture& capture_;
};

// How far a tone may lie from expectedHz. A receiver tuned off by a display bin is 50 Hz off.
// The sound output's loop resamples by up to its integrator's limit (2 %) while it brings its
// queue back to the target, which on a loaded machine takes tens of seconds after a stall, and
// that moves every tone by as much: 1.4 % has been seen.
inline double ToneToleranceHz(double expectedHz) {
    return 5.0 + CWaveOutLoop::kMaxIntegrator * expectedHz;
}

// Where the last gap in x ends: a gap is a run of silent samples, played while the output's
// queue ran dry. 0 when x has none.
inline std::size_t AfterLastGap(const std::vector<double>& x) {
    constexpr std::size_t kGapSamples = 4;  // a tone this loud never crosses zero for so long
    std::size_t run = 0;
    std::size_t after = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        run = x[i] == 0.0 ? run + 1 : 0;
        if (run >= kGapSamples) after = i + 1;
    }
    return after;
}

// The strongest tone of 8192 samples of sound without a gap, played from half a second after
// now on (the chain, the AGC and the output's queue settle first). A gap would move the
// reading by several hertz, so a window with one starts again after it, within 20 s.
inline double ToneNowHz(const AudioCapture& audio) {
    std::size_t first = audio.Size() + CapturingSink::kRateHz / 2;
    constexpr std::size_t kCount = 8192;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!platform::gui::bench::PumpUntil([&] { return audio.Size() >= first + kCount; }, 20000)) break;
        const std::vector<double> x = audio.Samples(first, kCount);
        const std::size_t after = AfterLastGap(x);
        if (after == 0) {
            return testsupport::measureTone(std::span<const double>(x), CapturingSink::kRateHz)
                .frequencyHz;
        }
        first += after;
    }
    return 0.0;
}

// The reading of up to three that comes nearest expectedHz. On a loaded machine a transfer
// dropped inside one reading moves it by several hertz; a receiver tuned wrong moves every
// reading.
inline double ToneNearHz(const AudioCapture& audio, double expectedHz) {
    double nearest = ToneNowHz(audio);
    for (int reading = 1;
         reading < 3 && std::abs(nearest - expectedHz) > ToneToleranceHz(expectedHz); ++reading) {
        const double hz = ToneNowHz(audio);
        if (std::abs(hz - expectedHz) < std::abs(nearest - expectedHz)) nearest = hz;
    }
    return nearest;
}

// The main window's exit button.
inline constexpr int kExitButton = 144;

struct AppTest : ::testing::Test {
    // The processor selection the fake services leave out.
    struct StartUp {
        StartUp() { vspStartUp(); }
    } startUp;
    ScopedProgramHome home;
    platform::gui::bench::FakeGui gui;
    // Answers.
    bool network = true;
    int cpu = 0;
    int init = 1;
    std::string libraryError;
    int open = 0;
    int firmware = 0;
    HelperResult helper = HelperResult::kMissing;
    std::set<std::string> missingFaces;
    // What was called.
    std::vector<std::string> calls;
    std::vector<std::string> logLines;
    std::vector<int> removedFonts;
    int quits = 0;

    // Two copies of the program on one data folder: the test of the first starts the second's
    // test as a testsupport::ChildTest with SharedFolders(); the second's test starts its copy
    // with SecondCopyServices(), on the first's data folder and runtime folder (where it
    // numbers itself #2). Nothing when the child was not given the folders.
    testsupport::ChildTest::Environment SharedFolders() const {
        return {{kSharedDataFolder, home.DataFolder().string()},
                {kSharedRuntimeFolder, home.RuntimeFolder().string()}};
    }
    std::optional<AppServices> SecondCopyServices() {
        const char* data = std::getenv(kSharedDataFolder);
        const char* runtime = std::getenv(kSharedRuntimeFolder);
        if (data == nullptr || runtime == nullptr) return std::nullopt;
        setenv("XDG_RUNTIME_DIR", runtime, 1);
        AppServices services = Services();
        services.paths = {data, {}};
        return services;
    }
    static constexpr const char* kSharedDataFolder = "TOLVANE_TEST_SHARED_DATA";
    static constexpr const char* kSharedRuntimeFolder = "TOLVANE_TEST_SHARED_RUNTIME";

    AppServices Services() {
        AppServices s;
        s.startNetwork = [this] {
            calls.push_back("startNetwork");
            return network;
        };
        s.stopNetwork = [this] { calls.push_back("stopNetwork"); };
        s.selectCpuVariant = [this] { return cpu; };
        s.libInit = [this] {
            calls.push_back("libInit");
            return init;
        };
        s.libInitError = [this] { return libraryError; };
        s.libOpen = [this] {
            calls.push_back("libOpen");
            return open;
        };
        s.libClose = [this] {
            calls.push_back("libClose");
            return 1;
        };
        s.libFree = [this] {
            calls.push_back("libFree");
            return 1;
        };
        s.firmwareDownload = [this] {
            calls.push_back("firmware");
            return firmware;
        };
        s.sleep = [this](std::chrono::milliseconds) { calls.push_back("sleep"); };
        s.runHelper = [this](const fs::path& path, const std::string& argument) {
            calls.push_back("helper " + path.filename().string() + " " + argument);
            return helper;
        };
        s.installFolder = "/opt/tolvane";
        s.paths = {home.DataFolder(), {}};
        s.fonts.add = [this](const std::string& face) {
            return missingFaces.count(face) != 0 ? 0 : static_cast<int>(face.size());
        };
        s.fonts.remove = [this](int handle) { removedFonts.push_back(handle); };
        s.receiver = SilentReceiver();
        s.workArea = [] { return platform::gui::Rect{0, 0, 1920, 1080}; };
        s.quit = [this] { ++quits; };
        s.log = [this](const std::string& line) { logLines.push_back(line); };
        return s;
    }
};

// The receiver program with the system's services on the simulated receiver, in folders of
// its own, its sound captured.
struct ProgramTest : ::testing::Test {
    ScopedProgramHome home;
    platform::gui::bench::FakeGui gui;
    AudioCapture audio;
    int quits = 0;
    std::unique_ptr<CTolvaneApp> app;

    AppServices Services() {
        AppServices services = AppServices::System();
        services.receiver.makeSink = [this] { return std::make_unique<CapturingSink>(audio); };
        services.quit = [this] { ++quits; };
        services.log = [](const std::string&) {};
        services.paths = ui::DefaultDbPaths();
        return services;
    }
    // Starts the program; null when the start failed.
    CMainWnd* StartProgram() {
        app = std::make_unique<CTolvaneApp>(Services());
        if (app->InitInstance() != 1) return nullptr;
        return app->MainWnd();
    }
};

}  // namespace ui::app::testing
