// The exit's saves on the last resort's thread while the window thread, held up until then,
// comes back and goes on with its work: a lookup's answer brings a server's address, password
// and port into the settings, and a bank whose file cannot be written fails its own saves and
// says why. The saves read only what the window thread handed over between its events, and
// the window thread reads only its own failures.
#include "ui/main/tests/main_wnd_fixture.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "platform/gui/testbench/fake_gui.h"
#include "testsupport/runtime_folder.h"

namespace ui::mainwnd::testing {
namespace {

namespace fs = std::filesystem;
namespace bench = platform::gui::bench;

// A folder of this test's own, the settings store pointed into it.
class ScratchHome {
public:
    ScratchHome() {
        std::string pattern = (fs::temp_directory_path() / "tolvane-exit-threads-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) root_ = pattern;
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) saved_ = old;
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    }
    ~ScratchHome() {
        if (saved_) setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    const fs::path& Root() const { return root_; }
    fs::path SettingsFile() const { return root_ / "config" / "Quillmarsh s.r.l." / "Tolvane V5.ini"; }

private:
    fs::path root_;
    std::optional<std::string> saved_;
};

// The server a lookup's answer of each round brings.
std::string ServerAddress(int round) { return "receiver-" + std::to_string(round) + ".example.net"; }
std::string ServerPassword(int round) { return "the password of round " + std::to_string(round); }
void TakeServer(CStatus& s, int round) {
    s.ServerLastIpAddr = ServerAddress(round);
    s.ServerLastPassw = ServerPassword(round);
    s.ServerLastPort = 8000 + round;
}

// The value of a line "name=value" of a settings file's text; nothing without one.
std::optional<std::string> SavedValue(const std::string& settings, const std::string& name) {
    const std::size_t at = settings.find("\n" + name + "=");
    if (at == std::string::npos) return std::nullopt;
    const std::size_t from = at + name.size() + 2;
    return settings.substr(from, settings.find('\n', from) - from);
}

// The window thread hands round 0's server over at a turn of its event loop, then takes round
// 1's, and runs no loop turn until the exit's saves have ended: what they save is round 0's,
// and a save that read the window's own settings would show a later round.
TEST(MainWndExitThreads, SavesOnTheLastResortsThreadReadNothingTheWindowThreadWrites) {
    ScratchHome home;
    testsupport::ScopedRuntimeFolder runtime;
    // A plain file where the data folder's parent should be: every bank save fails at once.
    std::ofstream(home.Root() / "blocked") << "not a folder";
    bench::FakeGui gui;
    CMainWnd w(ui::DbPaths{home.Root() / "blocked" / "data", {}});
    CStatus& s = w.Settings();
    s.W = kBaseWidth;
    s.H = kBaseHeight;
    ASSERT_EQ(w.Create(), 1);
    w.SelectFreqList(4);
    MemoryRecord memory;
    memory.used = 1;
    memory.frequency = 9500000;
    memory.SetDescription("stored");
    w.ListPanel().Bank()->SetRecord(0, memory);
    TakeServer(s, 0);
    bench::Pump();
    gui.boxes.clear();

    constexpr int kRounds = 40;
    TakeServer(s, 1);
    std::thread lastResort([&w] { w.ExitSaves().RunAll(); });
    for (int round = 2; round <= kRounds; ++round) {
        TakeServer(s, round);
        EXPECT_FALSE(w.ListPanel().SaveBankOrWarn());
    }
    lastResort.join();

    EXPECT_TRUE(w.ExitSaves().AnyFailed());  // the bank
    std::ifstream in(home.SettingsFile());
    const std::string settings{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(SavedValue(settings, "ServerLastIpAddr"), ServerAddress(0)) << settings;
    EXPECT_EQ(SavedValue(settings, "ServerLastPassw"), ServerPassword(0)) << settings;
    EXPECT_EQ(SavedValue(settings, "ServerLastPort"), "8000") << settings;
    ASSERT_EQ(gui.boxes.size(), static_cast<std::size_t>(kRounds - 1));
    for (const auto& box : gui.boxes)
        EXPECT_EQ(box.text, std::string(CDbUserMemFreqList::kSaveFailedText) + "\n\n" +
                                w.ListPanel().Bank()->LastError());
    w.Destroy();
}

}  // namespace
}  // namespace ui::mainwnd::testing
