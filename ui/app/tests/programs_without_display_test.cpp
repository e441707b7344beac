// Both programs started where no display can be reached, as a service manager or a login over
// the network starts them: none named (no DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM), or a
// DISPLAY naming one that is not there. Each ends with status 1 and a line of its own that
// says so and how to run without a display, having started nothing: its settings and data
// folder are as they were. Started as that line says, it runs.
#include <string>
#include <vector>

#include "testsupport/program_process.h"
#include "testsupport/time_scale.h"
#include "ui/app/tests/app_fixture.h"

namespace ui::app::testing {
namespace {

using namespace std::chrono_literals;

struct NoDisplayCase {
    const char* name;
    bool receiver;  // the receiver program; otherwise the server
    bool displayNamed;  // DISPLAY names a display that is not there; otherwise none is named
};

void PrintTo(const NoDisplayCase& c, std::ostream* out) { *out << c.name; }

const NoDisplayCase kNoDisplayCases[] = {
    {"ReceiverNoneNamed", true, false},
    {"ReceiverNamedNotThere", true, true},
    {"ServerNoneNamed", false, false},
    {"ServerNamedNotThere", false, true},
};

// A display number that no X server of this machine listens on.
std::string AbsentDisplay() {
    for (int n = 4093; n > 4000; --n) {
        if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n))) return ":" + std::to_string(n);
    }
    return {};
}

// The line of `output` that begins with `head`; empty when none does.
std::string LineBeginning(const std::string& output, const std::string& head) {
    for (std::size_t at = 0; at < output.size();) {
        const std::size_t end = std::min(output.find('\n', at), output.size());
        if (output.compare(at, head.size(), head) == 0) return output.substr(at, end - at);
        at = end + 1;
    }
    return {};
}

class ProgramsWithoutDisplay : public ::testing::TestWithParam<NoDisplayCase> {};

TEST_P(ProgramsWithoutDisplay, EndWithALineOfTheirOwnAndStartNothing) {
    const NoDisplayCase& c = GetParam();
    const bool receiver = c.receiver;
    testsupport::ProgramProcess program(receiver ? TOLVANE_RECEIVER_PROGRAM
                                                 : TOLVANE_SERVER_PROGRAM);
    const fs::path settings = program.ConfigFolder() / "Quillmarsh s.r.l." /
                              (receiver ? "Tolvane V5.ini" : "Tolvanesvr.ini");
    const std::string written = receiver ? "[v5.0b - V5 alpha version]\nCenterFreq=7050000\n"
                                         : "[v2.0a]\nServerPort=8014\n";
    fs::create_directories(settings.parent_path());
    std::ofstream(settings) << written;
    const std::string display = AbsentDisplay();
    ASSERT_FALSE(display.empty());
    std::vector<std::string> environment = {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"};
    if (c.displayNamed) environment.back() = "DISPLAY=" + display;

    ASSERT_TRUE(program.Launch(environment)) << program.Failure();
    const std::optional<int> status = program.WaitForExit(30s);
    ASSERT_TRUE(status.has_value()) << program.Output();
    EXPECT_EQ(*status, 1) << program.Output();
    const std::string output = program.Output();
    const std::string name = receiver ? "tolvane" : "tolvanesvr";
    const std::string line = LineBeginning(output, name + ": no display could be opened");
    ASSERT_FALSE(line.empty()) << output;
    EXPECT_NE(line.find("QT_QPA_PLATFORM=offscreen"), std::string::npos) << line;
    if (c.displayNamed) {
        EXPECT_NE(line.find(display), std::string::npos) << line;
    }
    EXPECT_EQ(output.find("Reinstalling the application"), std::string::npos) << output;
    EXPECT_EQ(ReadAll(settings), written);
    EXPECT_TRUE(fs::is_empty(program.DataFolder())) << output;

    // Started as the line says, it runs.
    environment[0] = "QT_QPA_PLATFORM=offscreen";
    ASSERT_TRUE(program.Launch(environment)) << program.Failure();
    const fs::path started = receiver ? program.RuntimeFolder() / "tolvane-vcom10"
                                      : program.DataFolder() / "tolvane" / "tolvanesvrlog.txt";
    EXPECT_TRUE(testsupport::WaitFor([&] { return fs::exists(started) || !program.Alive(); },
                                     60s));
    EXPECT_TRUE(program.Alive()) << program.Output();
}

INSTANTIATE_TEST_SUITE_P(EachWay, ProgramsWithoutDisplay, ::testing::ValuesIn(kNoDisplayCases),
                         [](const ::testing::TestParamInfo<NoDisplayCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace ui::app::testing
