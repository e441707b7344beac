// The receiver program's start-up against fake services: each failure's message and what it
// leaves closed, the start without a receiver, the start-up log, the fonts and the helper.
#include "ui/app/tests/app_fixture.h"

#include <algorithm>
#include <fstream>
#include <regex>

#include "platform/gui/testbench/gui_bench.h"
#include "testsupport/file_size_limit.h"
#include "ui/controls/about_dlg.h"

namespace ui::app::testing {
namespace {

using platform::gui::BoxIcon;

struct FailureCase {
    const char* name;
    void (*set)(AppTest&);
    const char* text;
    BoxIcon icon;
    bool libraryTouched;
    bool networkStarted;
};

const FailureCase kFailures[] = {
    {"NoNetwork", [](AppTest& t) { t.network = false; }, kNetworkErrorText, BoxIcon::kWarning, false, false},
    {"CpuUnsupported", [](AppTest& t) { t.cpu = 36; }, kCpuNotSupportedText, BoxIcon::kNone, false, true},
    {"CpuUnexpected", [](AppTest& t) { t.cpu = -9; }, "Init: unexpected error -9", BoxIcon::kNone, false, true},
    {"LibraryInit", [](AppTest& t) { t.init = 0; }, kLibraryErrorText, BoxIcon::kError, true, true},
    {"Firmware",
     [](AppTest& t) {
         t.open = 1;
         t.firmware = 2;
     },
     kFirmwareErrorText, BoxIcon::kError, true, true},
};

TEST_F(AppTest, StartupFailuresSayWhyAndLeaveNothingOpen) {
    for (const FailureCase& c : kFailures) {
        network = true;
        cpu = 0;
        init = 1;
        open = 0;
        firmware = 0;
        c.set(*this);
        calls.clear();
        gui.boxes.clear();
        {
            CTolvaneApp app(Services());
            EXPECT_EQ(app.InitInstance(), 0) << c.name;
            EXPECT_EQ(app.MainWnd(), nullptr) << c.name;
        }
        ASSERT_EQ(gui.boxes.size(), 1u) << c.name;
        EXPECT_EQ(gui.boxes[0].text, c.text) << c.name;
        EXPECT_EQ(gui.boxes[0].caption, "Tolvane V5") << c.name;
        EXPECT_EQ(gui.boxes[0].icon, c.icon) << c.name;
        // The receiver is closed and the library freed whatever was opened.
        ASSERT_GE(calls.size(), 2u) << c.name;
        const auto close = std::find(calls.begin(), calls.end(), "libClose");
        ASSERT_NE(close, calls.end()) << c.name;
        EXPECT_EQ(*(close + 1), "libFree") << c.name;
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "libInit"), c.libraryTouched ? 1 : 0) << c.name;
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "stopNetwork"), c.networkStarted ? 1 : 0) << c.name;
        EXPECT_EQ(quits, 0);
    }
}

TEST_F(AppTest, ALibraryThatDoesNotStartSaysWhyOnStandardErrorAndInTheStartupLog) {
    init = 0;
    libraryError = "TOLVANE_USB=libusb: no receiver is attached. Install the udev rule.";
    {
        CTolvaneApp app(Services());
        EXPECT_EQ(app.InitInstance(), 0);
    }
    const std::string line = "the receiver library did not start: " + libraryError;
    EXPECT_EQ(logLines, std::vector<std::string>{line});
    // The box keeps its own words.
    ASSERT_EQ(gui.boxes.size(), 1u);
    EXPECT_EQ(gui.boxes[0].text, kLibraryErrorText);
    const std::string log = ReadAll(home.DataFolder() / "tolvanelf.log");
    // The date line, then the reason.
    ASSERT_GT(log.size(), 10u);
    EXPECT_TRUE(std::regex_match(log.substr(0, 10), std::regex(R"(\d\d/\d\d/\d\d\r\n)"))) << log;
    EXPECT_EQ(log.substr(10), line + "\r\n");
    // Without a reason from the library the line says so.
    libraryError.clear();
    logLines.clear();
    CTolvaneApp again(Services());
    EXPECT_EQ(again.InitInstance(), 0);
    EXPECT_EQ(logLines, std::vector<std::string>{"the receiver library did not start: it gave no reason"});
}

// A start-up log the disk refuses (here the file-size limit, "ulimit -f", as a full disk
// would) is named on standard error with the system's reason, once, and the start goes on as
// far as it would have gone; so is a library failure's line that finds the disk full after the
// date line.
TEST_F(AppTest, AStartupLogTheDiskRefusesIsNamedWithTheReason) {
    libraryError = "no receiver is attached";
    const fs::path log = home.DataFolder() / "tolvanelf.log";
    const std::string refused =
        "start-up log not written: " + log.string() + " cannot be written (File too large)";
    const std::string library = "the receiver library did not start: " + libraryError;
    const struct {
        const char* name;
        rlim_t limitBytes;
        int libraryStarts;
        std::vector<std::string> said;
        std::size_t logBytes;
    } kCases[] = {
        {"no room for the date line", 0, 1, {refused}, 0},
        {"no room for the date line, then the library fails", 0, 0, {refused, library}, 0},
        {"room for the date line only, then the library fails", 10, 0, {library, refused}, 10},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        init = c.libraryStarts;
        logLines.clear();
        CTolvaneApp app(Services());
        {
            const testsupport::ScopedFileSizeLimit limit(c.limitBytes);
            EXPECT_EQ(app.InitInstance(), c.libraryStarts);
        }
        // The lines about the log and the library, in order; a start says other things too.
        std::vector<std::string> said;
        for (const std::string& line : logLines) {
            if (line.starts_with("start-up log") || line.starts_with("the receiver library"))
                said.push_back(line);
        }
        EXPECT_EQ(said, c.said);
        EXPECT_EQ(ReadAll(log).size(), c.logBytes);
    }
}

TEST_F(AppTest, WithoutReceiverTheProgramStartsOnTheWavSource) {
    CTolvaneApp app(Services());
    ASSERT_EQ(app.InitInstance(), 1);
    CMainWnd& w = *app.MainWnd();
    EXPECT_TRUE(gui.boxes.empty());
    EXPECT_EQ(w.Settings().InputSource, CMainWnd::kSourceWav);
    EXPECT_FALSE(w.Check(210)->IsEnabledButton());
    EXPECT_TRUE(w.IsVisible());
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "firmware"), 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "sleep"), 0);
    // Said on standard error, not in a box.
    EXPECT_EQ(std::count(logLines.begin(), logLines.end(), kNoReceiverLine), 1);
    EXPECT_EQ(w.TimerPeriodMs(CMainWnd::kStatusTimer), 250);
    ui::controls::CAboutDlg about;
    w.FillAboutBox(about);
    EXPECT_TRUE(about.intelProcessor);
}

TEST_F(AppTest, AnotherProcessorStartsAndIsShownAsNonIntel) {
    cpu = 20;
    CTolvaneApp app(Services());
    ASSERT_EQ(app.InitInstance(), 1);
    ui::controls::CAboutDlg about;
    app.MainWnd()->FillAboutBox(about);
    EXPECT_FALSE(about.intelProcessor);
}

TEST_F(AppTest, ExitSavesTheSettingsAndEndsTheLoop) {
    {
        CTolvaneApp app(Services());
        ASSERT_EQ(app.InitInstance(), 1);
        app.MainWnd()->SendCommand(144, platform::gui::kBnClicked);
        platform::gui::bench::PumpUntil([&] { return quits == 1; });
        EXPECT_EQ(quits, 1);
        EXPECT_FALSE(app.MainWnd()->IsCreated());
    }
    EXPECT_EQ(quits, 1);  // the destructor does not run the exit again
    EXPECT_NE(ReadAll(home.SettingsFile()).find("CenterFreq="), std::string::npos);
    const auto tail = std::vector<std::string>(calls.end() - 3, calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"libClose", "libFree", "stopNetwork"}));
}

TEST_F(AppTest, ControlPortIsPublishedWhileTheProgramRuns) {
    const fs::path link = home.RuntimeFolder() / "tolvane-vcom10";
    {
        CTolvaneApp app(Services());
        ASSERT_EQ(app.InitInstance(), 1);
        EXPECT_EQ(app.MainWnd()->Label("VCom")->Text(), "VCom On");
        EXPECT_TRUE(fs::is_symlink(link));
        // The software settings dialog over the same port (cancelled by the fake).
        app.MainWnd()->OnSoftwareSettings();
        EXPECT_TRUE(gui.boxes.empty());
        app.MainWnd()->OnExit();
        EXPECT_FALSE(fs::is_symlink(link));
    }
    EXPECT_FALSE(fs::exists(link));
}

// The control port opened again by the software settings' "Apply changes" reads its device
// from the settings file as a look while the program runs: a file that has become something
// the start would refuse since then is neither named as a start names it ("using the
// defaults", which the running program is not) nor moved aside, and the port opens where it
// was.
TEST_F(AppTest, TheControlPortOpenedAgainSaysNothingOfASettingsFileChangedSinceTheStart) {
    constexpr int kApplyChanges = 1037;  // the software settings' button
    const struct {
        const char* what;
        void (*change)(const fs::path& file);
        fs::file_type left;
    } kCases[] = {
        {"swapped for a folder",
         [](const fs::path& file) {
             fs::remove(file);
             fs::create_directory(file);
         },
         fs::file_type::directory},
        {"grown past 1 MiB",
         [](const fs::path& file) {
             std::ofstream(file, std::ios::app) << "[Big]\nValue=" << std::string(1 << 20, 'x') << "\n";
         },
         fs::file_type::regular},
    };
    const fs::path link = home.RuntimeFolder() / "tolvane-vcom10";
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(home.SettingsFile());
        fs::create_directories(home.SettingsFile().parent_path());
        std::ofstream(home.SettingsFile()) << "[v5.0b - V5 alpha version]\nVComPort=10\n";
        CTolvaneApp app(Services());
        ASSERT_EQ(app.InitInstance(), 1);
        CMainWnd& w = *app.MainWnd();
        ASSERT_EQ(w.Label("VCom")->Text(), "VCom On");
        c.change(home.SettingsFile());

        // "About", "Software Settings" in it, "Apply changes" and "Close", as a user goes.
        int dialogs = 0;
        gui.runModal = [&](platform::gui::Dialog& d) {
            ++dialogs;
            if (dynamic_cast<ui::controls::CAboutDlg*>(&d) != nullptr) {
                d.ClickItem(ui::controls::CAboutDlg::kSoftwareSettings);
                return platform::gui::kIdOk;
            }
            d.ClickItem(kApplyChanges);
            d.ClickItem(platform::gui::kIdCancel);
            return platform::gui::kIdCancel;
        };
        ::testing::internal::CaptureStderr();
        Click(w, 148);
        const std::string said = ::testing::internal::GetCapturedStderr();
        gui.runModal = nullptr;
        EXPECT_EQ(dialogs, 2);
        EXPECT_EQ(said.find("using the defaults"), std::string::npos) << said;
        EXPECT_EQ(said.find(home.SettingsFile().string()), std::string::npos) << said;
        EXPECT_EQ(w.Label("VCom")->Text(), "VCom On");
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::symlink_status(home.SettingsFile()).type(), c.left);
        EXPECT_EQ(std::distance(fs::directory_iterator(home.SettingsFile().parent_path()), {}), 1);
        w.OnExit();
    }
}

TEST_F(AppTest, AStartStoredMaximisedShowsTheWindowOnEveryScreen) {
    // Up to 2560 x 1440 the window is maximised; on a larger work area it is placed at the
    // area's top-left at 2560 x 1440 at most (outer size) and stays "normal".
    const struct {
        platform::gui::Rect work;
        bool maximised;
    } cases[] = {
        {{0, 0, 1920, 1080}, true},
        {{0, 0, 2560, 1440}, true},
        {{0, 0, 2560, 1600}, false},
        {{0, 0, 3840, 2160}, false},
        {{100, 50, 3100, 1250}, false},  // wider only, and not at the origin
    };
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.work.Width()) + " x " + std::to_string(c.work.Height());
        fs::create_directories(home.SettingsFile().parent_path());
        std::ofstream(home.SettingsFile()) << "[v5.0b - V5 alpha version]\nWinMaximized=1\n";
        AppServices services = Services();
        services.workArea = [&c] { return c.work; };
        CTolvaneApp app(std::move(services));
        ASSERT_EQ(app.InitInstance(), 1) << what;
        CMainWnd& w = *app.MainWnd();
        EXPECT_TRUE(w.IsVisible()) << what;
        EXPECT_EQ(w.IsMaximizedMark(), c.maximised) << what;
        if (!c.maximised) {
            const int f = w.FrameWidth();
            const platform::gui::Rect outer{c.work.left, c.work.top, c.work.left + std::min(c.work.Width(), 2560),
                                            c.work.top + std::min(c.work.Height(), 1440)};
            EXPECT_EQ(w.WindowRect(), (platform::gui::Rect{outer.left + f, outer.top + f, outer.right - f,
                                                           outer.bottom - f}))
                << what;
        }
    }
}

TEST_F(AppTest, StartupLogHoldsOneDateLineAfterTwoStarts) {
    for (int start = 0; start < 2; ++start) {
        CTolvaneApp app(Services());
        ASSERT_EQ(app.InitInstance(), 1);
    }
    const std::string log = ReadAll(home.DataFolder() / "tolvanelf.log");
    EXPECT_TRUE(std::regex_match(log, std::regex(R"(\d\d/\d\d/\d\d\r\n)"))) << log;
}

TEST_F(AppTest, FontsStayForTheRunAndAMissingOneIsSkipped) {
    missingFaces = {"Roman"};
    {
        CTolvaneApp app(Services());
        ASSERT_EQ(app.InitInstance(), 1);
        const ResourceFontSet& fonts = app.Fonts();
        ASSERT_EQ(fonts.count, 2);
        EXPECT_EQ(fonts.handles[0], static_cast<int>(std::string("Arial Rounded MT Bold").size()));
        EXPECT_EQ(fonts.handles[1], static_cast<int>(std::string("Verdana").size()));
        EXPECT_TRUE(removedFonts.empty());
    }
    EXPECT_EQ(removedFonts, (std::vector<int>{21, 7}));
}

TEST_F(AppTest, HelperProgramIsStartedFromTheInstallFolder) {
    const struct {
        HelperResult result;
        const char* box;  // null: none
        std::size_t logLines;
    } cases[] = {
        {HelperResult::kStarted, nullptr, 0},
        {HelperResult::kMissing, nullptr, 1},
        {HelperResult::kNoAccess, kHelperAccessText, 0},
        {HelperResult::kNoMemory, kHelperNoMemoryText, 0},
        {HelperResult::kFailed, kHelperStartText, 0},
    };
    for (const auto& c : cases) {
        helper = c.result;
        gui.boxes.clear();
        logLines.clear();
        calls.clear();
        CTolvaneApp app(Services());
        ASSERT_EQ(app.InitInstance(), 1);  // the start goes on in every case
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "helper qmtps setup_qmtp"), 1);
        ASSERT_EQ(gui.boxes.size(), c.box ? 1u : 0u);
        if (c.box) {
            EXPECT_EQ(gui.boxes[0].text, c.box);
        }
        EXPECT_EQ(std::count_if(logLines.begin(), logLines.end(),
                                [](const std::string& l) { return l.find("helper") != std::string::npos; }),
                  static_cast<std::ptrdiff_t>(c.logLines));
    }
}

}  // namespace
}  // namespace ui::app::testing
