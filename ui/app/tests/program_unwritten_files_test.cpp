// The receiver program's files that cannot be read or written where they are: the start-up
// log, the station and user lists and the CI-V port's link. The real program, in a process of
// its own, says why each one failed where that kind of failure is said (standard error for
// the log, the lists' box, the port's "Vcom" box; boxes go to standard error without a
// screen), and its start goes on. Run as an ordinary user when the tests run as the
// superuser, whose bypass of file permissions would hide the read-only and unreadable cases.
#include <signal.h>
#include <sys/stat.h>

#include "testsupport/program_process.h"
#include "ui/app/tests/app_fixture.h"

namespace ui::app::testing {
namespace {

namespace bench = platform::gui::bench;

// A program of this tree, as an ordinary user when the tests run as the superuser.
// A test skips, with the reason in program.Failure(), when `reachable` is false.
struct UnprivilegedProgram {
    testsupport::ProgramProcess program{TOLVANE_RECEIVER_PROGRAM};
    bool reachable = program.RunUnprivileged();
    fs::path data = program.DataFolder() / "tolvane";
    fs::path settings = program.ConfigFolder() / "Quillmarsh s.r.l." / "Tolvane V5.ini";

    UnprivilegedProgram() {
        fs::create_directories(data);
        fs::create_directories(settings.parent_path());
        fs::create_directories(program.RuntimeFolder());
    }
    // Runs the GUI thread's events until the output holds text or the program has ended.
    bool WaitForOutput(const std::string& text) {
        return bench::PumpUntil(
                   [&] {
                       return program.Output().find(text) != std::string::npos || !program.Alive();
                   },
                   60000) &&
               program.Output().find(text) != std::string::npos;
    }
    // Waits for the control port's link, which the start publishes once its window exists.
    bool WaitForControlPort() {
        const fs::path link = program.RuntimeFolder() / "tolvane-vcom10";
        return bench::PumpUntil([&] { return fs::exists(link) || !program.Alive(); }, 60000) &&
               fs::exists(link);
    }
    // SIGTERM ends the program through its exit, with status 0: the start went on.
    void StopThroughTheExit() {
        ASSERT_TRUE(program.Signal(SIGTERM));
        EXPECT_EQ(program.WaitForExit(std::chrono::seconds(30)), 0) << program.Output();
        EXPECT_NE(program.Output().find("tolvane: SIGTERM received: exiting"), std::string::npos)
            << program.Output();
    }
};

// A file that no one but the superuser may read.
void UnreadableFile(const fs::path& path) {
    std::ofstream(path) << "not yours\n";
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
}

void LoopOfLinks(const fs::path& path) { fs::create_symlink(path.filename(), path); }

// A start-up log that cannot be written is named with the reason on standard error, once,
// and left as it is; the start goes on.
TEST(ProgramUnwrittenFiles, AStartupLogThatCannotBeWrittenIsNamedWithTheReason) {
    const struct {
        const char* shape;
        void (*make)(const fs::path& log);
        const char* reason;
    } kCases[] = {
        {"a loop of links", LoopOfLinks, "Too many levels of symbolic links"},
        {"a read-only file",
         [](const fs::path& log) {
             std::ofstream(log) << "01/02/03\r\n";
             ASSERT_EQ(chmod(log.c_str(), 0444), 0);
         },
         "Permission denied"},
        {"in a read-only folder",
         [](const fs::path& log) { ASSERT_EQ(chmod(log.parent_path().c_str(), 0555), 0); },
         "Permission denied"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.shape);
        UnprivilegedProgram p;
        if (!p.reachable) GTEST_SKIP() << p.program.Failure();
        const fs::path log = p.data / "tolvanelf.log";
        c.make(log);
        const fs::file_status before = fs::symlink_status(log);
        const std::string text = ReadAll(log);
        ASSERT_TRUE(p.program.Launch()) << p.program.Failure();
        const std::string why = "tolvane: start-up log not written: " + log.string() +
                                " cannot be written (" + c.reason + ")\n";
        ASSERT_TRUE(p.WaitForOutput(why)) << p.program.Output();
        ASSERT_TRUE(p.WaitForControlPort()) << p.program.Output();
        p.StopThroughTheExit();
        const std::string output = p.program.Output();
        EXPECT_EQ(output.find(why), output.rfind(why)) << output;
        EXPECT_EQ(fs::symlink_status(log).type(), before.type());
        EXPECT_EQ(ReadAll(log), text);
        fs::permissions(p.data, fs::perms::owner_all);  // for the folder's removal
    }
}

// Station files and user lists behind a loop of links or unreadable: the start's box names
// each with the reason, as it names a FIFO, instead of reading another copy or nothing in
// silence.
TEST(ProgramUnwrittenFiles, ListFilesBehindALoopOrUnreadableAreNamedInTheListsBox) {
    UnprivilegedProgram p;
    if (!p.reachable) GTEST_SKIP() << p.program.Failure();
    const struct {
        const char* name;
        void (*make)(const fs::path& path);
        const char* reason;
    } kCases[] = {
        {"site.txt", LoopOfLinks, "Too many levels of symbolic links"},
        {"broadcas.txt", UnreadableFile, "Permission denied"},
        {"hfcc.txt", UnreadableFile, "Permission denied"},
        {"sked.txt", LoopOfLinks, "Too many levels of symbolic links"},
        {"user1.txt", LoopOfLinks, "Too many levels of symbolic links"},
        {"user2.txt", UnreadableFile, "Permission denied"},
    };
    for (const auto& c : kCases) c.make(p.data / c.name);
    std::ofstream(p.settings) << "[v5.0b - V5 alpha version]\nUserlist1FileName=user1.txt\n"
                                 "Userlist2FileName=user2.txt\n";
    ASSERT_TRUE(p.program.Launch()) << p.program.Failure();
    ASSERT_TRUE(p.WaitForOutput(CMainWnd::kListFilesRefusedText)) << p.program.Output();
    ASSERT_TRUE(p.WaitForControlPort()) << p.program.Output();
    p.StopThroughTheExit();
    const std::string output = p.program.Output();
    const std::size_t box = output.find(CMainWnd::kListFilesRefusedText);
    for (const auto& c : kCases) {
        const std::string why = (p.data / c.name).string() + " cannot be read (" + c.reason + ")";
        EXPECT_NE(output.find(why, box), std::string::npos) << why << "\n" << output;
        EXPECT_EQ(output.find(why), output.rfind(why)) << why << "\n" << output;
    }
}

// The CI-V port's name taken by a file, a FIFO or a folder, or a device that is no serial
// line: the port is off, and its box says why; the start goes on and what is there stays.
TEST(ProgramUnwrittenFiles, AControlPortThatCannotOpenSaysWhy) {
    const struct {
        const char* shape;
        void (*make)(const fs::path& link);
        std::string device;  // SerialDevice, when set
        const char* kind;
    } kCases[] = {
        {"a file", [](const fs::path& l) { std::ofstream(l) << "mine\n"; }, "", "a regular file"},
        {"a FIFO", [](const fs::path& l) { ASSERT_EQ(mkfifo(l.c_str(), 0600), 0); }, "", "a FIFO"},
        {"a folder", [](const fs::path& l) { fs::create_directory(l); }, "", "a folder"},
        {"/dev/zero", [](const fs::path&) {}, "/dev/zero", "a character device"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.shape);
        UnprivilegedProgram p;
        if (!p.reachable) GTEST_SKIP() << p.program.Failure();
        const fs::path link = p.program.RuntimeFolder() / "tolvane-vcom10";
        c.make(link);
        const fs::file_type before = fs::symlink_status(link).type();
        if (!c.device.empty())
            std::ofstream(p.settings) << "[VCom]\nSerialDevice=" << c.device << "\n";
        ASSERT_TRUE(p.program.Launch()) << p.program.Failure();
        const std::string why =
            c.device.empty() ? link.string() + " is taken by " + c.kind + ", which is left as it is"
                             : c.device + " is not a serial line (" + c.kind + ")";
        const std::string box = "Vcom: Virtual COM port off: " + why + "\n";
        ASSERT_TRUE(p.WaitForOutput(box)) << p.program.Output();
        p.StopThroughTheExit();
        EXPECT_EQ(fs::symlink_status(link).type(), before);
    }
}

}  // namespace
}  // namespace ui::app::testing
