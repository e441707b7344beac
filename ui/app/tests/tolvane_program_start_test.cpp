// The receiver program's start where what it is pointed at is not there or not what it should
// be, as a user meets it: the real program in a process of its own starts, says why on
// standard error instead of ending, and a stop signal ends it through its exit.
#include <signal.h>
#include <sys/stat.h>

#include "testsupport/program_process.h"
#include "testsupport/settings_file_shapes.h"
#include "ui/app/tests/app_fixture.h"

namespace ui::app::testing {
namespace {

namespace bench = platform::gui::bench;

constexpr std::uint8_t kCivOk = 0xFB;
constexpr std::uint8_t kCivNg = 0xFA;

// Waits for the control port the start publishes once its window exists; false when the
// program ended first or the wait ran out.
bool WaitForControlPort(testsupport::ProgramProcess& program) {
    const fs::path link = program.RuntimeFolder() / "tolvane-vcom10";
    return bench::PumpUntil([&] { return fs::exists(link) || !program.Alive(); }, 60000) && fs::exists(link);
}

// SIGTERM ends the program through its exit, with status 0.
void StopThroughTheExit(testsupport::ProgramProcess& program) {
    ASSERT_TRUE(program.Signal(SIGTERM));
    EXPECT_EQ(program.WaitForExit(std::chrono::seconds(30)), 0) << program.Output();
    EXPECT_NE(program.Output().find("tolvane: SIGTERM received: exiting"), std::string::npos) << program.Output();
}

// Real receivers only, one listed that no device has (from the open test range, so whatever
// the machine has plugged in): the library starts, no receiver answers, and the program
// starts on the WAV source instead of ending with the library's box.
TEST(TolvaneProgramStart, WithNoReceiverAttachedItStartsOnTheWavSource) {
    testsupport::ProgramProcess program(TOLVANE_RECEIVER_PROGRAM);
    const fs::path usb = program.ConfigFolder() / "Quillmarsh s.r.l." / "Tolvane USB.ini";
    fs::create_directories(usb.parent_path());
    std::ofstream(usb) << "[Usb]\nReceivers=1209:fff3\n";
    ASSERT_TRUE(program.Launch({"TOLVANE_USB=libusb"})) << program.Failure();
    if (!WaitForControlPort(program)) {
        // Where the system's USB stack itself does not start, the library cannot: that start
        // ends, rightly, with the library's box.
        if (program.Output().find("the USB stack could not be started") != std::string::npos)
            GTEST_SKIP() << program.Output();
        FAIL() << program.Output();
    }
    CivLine civ(program.RuntimeFolder() / "tolvane-vcom10");
    ASSERT_TRUE(civ.IsOpen());

    // The WAV source takes no rate of its own; the receiver's would.
    EXPECT_EQ(civ.Ask({0x70, 0x01, 0x02}), CivLine::Bytes{kCivNg});
    // The identity has no receiver serial.
    const CivLine::Bytes identity = civ.Ask({0x70, 0x0F});
    const std::string text(identity.begin(), identity.end());
    EXPECT_EQ(text.substr(text.size() - 4), "|N/A") << text;
    // Demodulation and the volume still answer.
    EXPECT_EQ(civ.Ask({0x06, 0x01}), CivLine::Bytes{kCivOk});

    EXPECT_NE(program.Output().find(std::string("tolvane: ") + kNoReceiverLine), std::string::npos)
        << program.Output();
    EXPECT_EQ(program.Output().find(kLibraryErrorText), std::string::npos) << program.Output();
    StopThroughTheExit(program);
}

// Settings and the data folder naming files that are not regular files: /dev/zero (read for
// ever before), FIFOs (waited on for ever), a folder. Each is refused, named on standard error
// (where a box goes without a screen), the window comes up and a stop signal ends it.
TEST(TolvaneProgramStart, ListAndBankFilesThatAreNotRegularFilesAreRefusedAndTheStartGoesOn) {
    testsupport::ProgramProcess program(TOLVANE_RECEIVER_PROGRAM);
    const fs::path data = program.DataFolder() / "tolvane";
    fs::create_directories(data);
    ASSERT_EQ(mkfifo((data / "fifo.txt").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((data / "membank1.dat").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", data / "hfcc.txt");
    fs::create_directories(data / "sked.txt");
    const fs::path settings = program.ConfigFolder() / "Quillmarsh s.r.l." / "Tolvane V5.ini";
    fs::create_directories(settings.parent_path());
    std::ofstream(settings) << "[v5.0b - V5 alpha version]\nUserlist1FileName=/dev/zero\n"
                               "Userlist2FileName=fifo.txt\nMemListIdx=4\n";
    ASSERT_TRUE(program.Launch()) << program.Failure();
    ASSERT_TRUE(WaitForControlPort(program)) << program.Output();
    CivLine civ(program.RuntimeFolder() / "tolvane-vcom10");
    ASSERT_TRUE(civ.IsOpen());
    EXPECT_EQ(civ.Ask({0x06, 0x01}), CivLine::Bytes{kCivOk});

    const std::string output = program.Output();
    for (const std::string& why : std::vector<std::string>{"/dev/zero is not a regular file (a character device)",
                                   (data / "fifo.txt").string() + " is not a regular file (a FIFO)",
                                   (data / "hfcc.txt").string() + " is not a regular file (a character device)",
                                   (data / "sked.txt").string() + " is not a regular file (a folder)",
                                   (data / "membank1.dat").string() + " is not a regular file (a FIFO)"}) {
        EXPECT_NE(output.find(why), std::string::npos) << why << "\n" << output;
    }
    StopThroughTheExit(program);
    // One box names them all, station lists and user lists alike.
    const std::string all = program.Output();
    const std::string box = CMainWnd::kListFilesRefusedText;
    EXPECT_NE(all.find(box), std::string::npos) << all;
    EXPECT_EQ(all.find(box), all.rfind(box)) << all;
    // Nothing was written over them.
    EXPECT_EQ(fs::status(data / "fifo.txt").type(), fs::file_type::fifo);
    EXPECT_EQ(fs::status(data / "membank1.dat").type(), fs::file_type::fifo);
}

// The settings file and the start-up log as a FIFO (waited on for ever before) or a folder:
// each is named once on standard error, the settings file in the start's box too (on standard
// error without a screen), the window comes up on the defaults, and the exit says that the
// settings were not saved instead of writing over what is there.
TEST(TolvaneProgramStart, ASettingsFileOrStartupLogThatIsNotARegularFileIsNamedAndLeftAsItIs) {
    const struct {
        const char* kind;
        void (*make)(const fs::path& path);
        fs::file_type type;
    } kCases[] = {
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         fs::file_type::fifo},
        {"a folder", [](const fs::path& p) { fs::create_directories(p); },
         fs::file_type::directory},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.kind);
        testsupport::ProgramProcess program(TOLVANE_RECEIVER_PROGRAM);
        const fs::path log = program.DataFolder() / "tolvane" / "tolvanelf.log";
        const fs::path settings = program.ConfigFolder() / "Quillmarsh s.r.l." / "Tolvane V5.ini";
        fs::create_directories(log.parent_path());
        fs::create_directories(settings.parent_path());
        c.make(log);
        c.make(settings);
        ASSERT_TRUE(program.Launch()) << program.Failure();
        ASSERT_TRUE(WaitForControlPort(program)) << program.Output();
        // Its exit ends with status 1: the settings were not saved.
        ASSERT_TRUE(program.Signal(SIGTERM));
        EXPECT_EQ(program.WaitForExit(std::chrono::seconds(30)), 1) << program.Output();

        const std::string output = program.Output();
        EXPECT_NE(output.find("tolvane: SIGTERM received: exiting"), std::string::npos) << output;
        const std::string logWhy = log.string() + " is not a regular file (" + c.kind + ")";
        const std::string settingsWhy =
            settings.string() + " is not a regular file (" + c.kind + ")";
        EXPECT_NE(output.find("tolvane: start-up log not written: " + logWhy + "\n"),
                  std::string::npos)
            << output;
        EXPECT_EQ(output.find(logWhy), output.rfind(logWhy)) << output;
        EXPECT_NE(output.find("tolvane: settings file " + settingsWhy + "; using the defaults"),
                  std::string::npos)
            << output;
        EXPECT_NE(output.find(std::string(kSettingsNotRegularText) + "\n\n" + settingsWhy),
                  std::string::npos)
            << output;
        EXPECT_NE(output.find("tolvane: settings not saved: " + settingsWhy + "\n"),
                  std::string::npos)
            << output;
        EXPECT_EQ(fs::symlink_status(log).type(), c.type);
        EXPECT_EQ(fs::symlink_status(settings).type(), c.type);
    }
}

// The settings file in each shape of the shared table, the program run as an ordinary user:
// a file it may not read, a loop of links or a link to nothing is named at the start (standard
// error and the start's box) and left as it is, and the exit says that the settings were not
// saved and why, with status 1; so does a file a save would make too large to read, or one
// swapped for a folder while the program runs, without a word of the start's. A chain of links
// is read through and saved through: the links stay, and the file they end at holds the saved
// values.
TEST(TolvaneProgramStart, EachShapeOfTheSettingsFileIsReadAndSavedOrNamedAndLeftAsItIs) {
    const std::string kText =
        "[Kept]\nName=the user's\n\n[v5.0b - V5 alpha version]\nMemListIdx=4\n";
    for (const testsupport::SettingsFileShape& shape : testsupport::SettingsFileShapes()) {
        SCOPED_TRACE(shape.name);
        testsupport::ProgramProcess program(TOLVANE_RECEIVER_PROGRAM);
        if (!program.RunUnprivileged()) GTEST_SKIP() << program.Failure();
        const fs::path settings = program.ConfigFolder() / "Quillmarsh s.r.l." / "Tolvane V5.ini";
        fs::create_directories(settings.parent_path());
        shape.make(settings, kText);
        ASSERT_TRUE(program.Launch()) << program.Failure();
        ASSERT_TRUE(WaitForControlPort(program)) << program.Output();
        if (shape.whileRunning) shape.whileRunning(settings);
        auto before = testsupport::FolderContents(program.ConfigFolder());
        ASSERT_TRUE(program.Signal(SIGTERM));
        const std::string why = shape.why(settings);
        EXPECT_EQ(program.WaitForExit(std::chrono::seconds(30)), why.empty() ? 0 : 1)
            << program.Output();

        const std::string output = program.Output();
        const auto count = [&output](const std::string& part) {
            int n = 0;
            for (std::size_t at = output.find(part); at != std::string::npos;
                 at = output.find(part, at + 1))
                ++n;
            return n;
        };
        const int atStart = shape.refusedAtStart ? 1 : 0;
        EXPECT_EQ(count("using the defaults"), atStart) << output;
        EXPECT_EQ(count("tolvane: settings file " + why + "; using the defaults"), atStart)
            << output;
        EXPECT_EQ(count(std::string(kSettingsNotRegularText) + "\n\n" + why + "\n\n"), atStart)
            << output;
        EXPECT_EQ(count("tolvane: settings not saved: " + why), why.empty() ? 0 : 1) << output;
        if (!why.empty()) {
            EXPECT_EQ(testsupport::FolderContents(program.ConfigFolder()), before);
            continue;
        }
        // The links as they were, and no file beside them.
        auto after = testsupport::FolderContents(program.ConfigFolder());
        const fs::path target = testsupport::LinkedFile(settings);
        EXPECT_TRUE(after[target.string()].starts_with("file: ")) << target;
        after.erase(target.string());
        before.erase(target.string());
        EXPECT_EQ(after, before);
        const std::string saved = testsupport::ReadWholeFile(target);
        EXPECT_TRUE(saved.starts_with("[Kept]\nName=the user's\n\n[v5.0b - V5 alpha version]\n"))
            << saved;
        EXPECT_NE(saved.find("\nMemListIdx=4\n"), std::string::npos) << saved;
        EXPECT_NE(saved.find("\nCenterFreq=14000000\n"), std::string::npos) << saved;
    }
}

// The program's own text values written by hand as the shared table has them, a few to a
// start, with a line that gives no value: each value is read as written and the exit saves it
// as the table says; the line is named with its number, once, on standard error, and the exit
// keeps it where it was.
TEST(TolvaneProgramStart, HandWrittenValuesAreReadAsWrittenAndTheExitSavesThemToReadBackTheSame) {
    const char* const kValues[] = {"ClientNickname",   "ClientCountry",   "ClientLong",
                                   "ClientLat",        "ServerLastIpAddr", "ServerLastPassw",
                                   "ServerMapPage"};
    const std::size_t rows = testsupport::HandWrittenValues().size();
    for (std::size_t first = 0; first < rows; first += std::size(kValues)) {
        const std::size_t count = std::min(std::size(kValues), rows - first);
        testsupport::ProgramProcess program(TOLVANE_RECEIVER_PROGRAM);
        const fs::path settings = program.ConfigFolder() / "Quillmarsh s.r.l." / "Tolvane V5.ini";
        fs::create_directories(settings.parent_path());
        const std::string text =
            testsupport::HandWrittenSettings("[v5.0b - V5 alpha version]", kValues, first, count);
        std::ofstream(settings, std::ios::binary) << text;
        ASSERT_TRUE(program.Launch()) << program.Failure();
        ASSERT_TRUE(WaitForControlPort(program)) << program.Output();
        StopThroughTheExit(program);

        const std::string output = program.Output();
        const std::string named = "tolvane: settings file " + settings.string() + ", line " +
                                  std::to_string(count + 2) +
                                  ": \"a note without an equals sign\" has no \"=\": it is not "
                                  "read, and saves keep it as it is\n";
        EXPECT_NE(output.find(named), std::string::npos) << output;
        EXPECT_EQ(output.find(", line "), output.rfind(", line ")) << output;
        testsupport::ExpectHandWrittenSettingsSaved(testsupport::ReadWholeFile(settings), kValues,
                                                    first, count);
    }
}

}  // namespace
}  // namespace ui::app::testing
