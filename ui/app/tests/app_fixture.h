#pragma once
// The receiver program's start-up in a test: settings and data folders of its own, the
// message boxes and file dialogs answered by the fake, and services that record their calls
// and give the answers a case sets.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio/null_audio_sink.h"
#include "platform/gui/testbench/fake_gui.h"
#include "primitives/cpu_features.h"
#include "ui/app/tolvane_app.h"

namespace ui::app::testing {

namespace fs = std::filesystem;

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
    int open = 0;
    int firmware = 0;
    HelperResult helper = HelperResult::kMissing;
    std::set<std::string> missingFaces;
    // What was called.
    std::vector<std::string> calls;
    std::vector<std::string> logLines;
    std::vector<int> removedFonts;
    int quits = 0;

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

}  // namespace ui::app::testing
