#include "ui/app/tolvane_app.h"

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/control/tolvane_dsp.h"
#include "engine/receiver/dsp_input.h"
#include "engine/receiver/lib_functions.h"
#include "platform/gui/boxes.h"
#include "platform/gui/gui_system.h"
#include "platform/process.h"
#include "platform/program_name.h"
#include "primitives/cpu_features.h"
#include "primitives/version.h"
#include "ui/app/startup_log.h"

namespace ui::app {

namespace {

constexpr int kCpuIntel = 0;
constexpr int kCpuOther = 20;
constexpr int kCpuUnsupported = 36;
constexpr auto kSettlePause = std::chrono::milliseconds(200);

using platform::gui::BoxButtons;
using platform::gui::BoxIcon;

void Box(std::string_view text, BoxIcon icon = BoxIcon::kNone) {
    platform::gui::ShowMessageBox(nullptr, text, CMainWnd::kApplicationTitle, BoxButtons::kOk, icon);
}

HelperResult RunDetached(const std::filesystem::path& path, const std::string& argument) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::is_regular_file(status)) return HelperResult::kMissing;
    using std::filesystem::perms;
    if ((status.permissions() & (perms::owner_exec | perms::group_exec | perms::others_exec)) == perms::none)
        return HelperResult::kNoAccess;
    // Detached: the helper outlives nothing of ours and leaves no child to reap.
    const bool started = QProcess::startDetached(QString::fromStdString(path.string()),
                                                 QStringList{QString::fromStdString(argument)});
    return started ? HelperResult::kStarted : HelperResult::kFailed;
}

}  // namespace

AppServices AppServices::System() {
    AppServices s;
    // Every send of the network classes asks for no SIGPIPE itself.
    s.startNetwork = [] { return true; };
    s.stopNetwork = [] {};
    s.selectCpuVariant = [] {
        vspVersionInfo();
        return static_cast<int>(vspSelectCpuVariant());
    };
    s.libInit = [] { return LibInit(); };
    s.libInitError = [] {
        const char* why = TolvaneLibInitError();
        return std::string(why != nullptr ? why : "");
    };
    s.libOpen = [] { return LibOpen(); };
    s.libClose = [] { return LibClose(); };
    s.libFree = [] {
        const int result = TolvaneLibFree();
        LibTable() = LibFunctionTable{};
        return result;
    };
    s.firmwareDownload = [] { return LibFirmwareDownload(); };
    s.libFileError = [] { return LibFileError(); };
    s.sleep = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
    s.runHelper = RunDetached;
    s.installFolder = platform::ExecutableFolder();
    s.paths = ui::DefaultDbPaths();
    s.fonts = FontServices::System();
    s.workArea = [] { return platform::gui::WorkArea(); };
    s.quit = [] { QCoreApplication::quit(); };
    s.log = [](const std::string& line) { platform::WriteErrorLine(line); };
    return s;
}

CTolvaneApp::CTolvaneApp(AppServices services) : services_(std::move(services)) {
    platform::SetProgramName(kProgramName);
}

CTolvaneApp::~CTolvaneApp() {
    if (window_) {
        window_->OnExit();
        window_.reset();
    }
    RemoveResourceFonts(fonts_, services_.fonts);
}

int CTolvaneApp::InitInstance() {
    if (Initialize() == 1) return 1;
    Fail();
    return 0;
}

void CTolvaneApp::Fail() {
    // The window's receiver objects stop and join their threads before the library goes.
    window_.reset();
    services_.libClose();
    services_.libFree();
    if (networkStarted_) services_.stopNetwork();
    networkStarted_ = false;
    RemoveResourceFonts(fonts_, services_.fonts);
}

int CTolvaneApp::InitProcessorSupport(int& flag) {
    flag = 1;
    const int result = services_.selectCpuVariant();
    if (result == kCpuIntel) return 1;
    if (result == kCpuOther) {
        flag = 0;
        return 1;
    }
    if (result == kCpuUnsupported) {
        Box(kCpuNotSupportedText);
        return 0;
    }
    char text[64];
    std::snprintf(text, sizeof text, kCpuUnexpectedErrorFormat, result);
    Box(text);
    return 0;
}

int CTolvaneApp::Initialize() {
    // A recording, a save or a log that reaches the file-size limit then fails like a full
    // disk (the recorder ends the recording, leaving a readable file) instead of ending the
    // program with the session's settings and banks unsaved.
    platform::IgnoreFileSizeLimitSignal();
    // 1. The settings store keeps the company key's folder itself (platform/profile_store.h).
    // 2.
    if (!services_.startNetwork()) {
        Box(kNetworkErrorText, BoxIcon::kWarning);
        return 0;
    }
    networkStarted_ = true;
    // 3.
    int processorFlag = 1;
    if (InitProcessorSupport(processorFlag) == 0) return 0;
    // 4.-5. The icon comes with the window; the window object with its settings.
    window_ = std::make_unique<CMainWnd>(services_.paths);
    const platform::gui::Rect desk = services_.workArea ? services_.workArea() : platform::gui::Rect{};
    window_->LoadSettings(desk);
    ShowRefusedSettings();
    window_->SetIntelProcessor(processorFlag == 1);
    // 6. Closed before the receiver library is touched.
    ui::EnsureDataFolder(services_.paths);
    std::string logRefused;
    CloseLog(WriteStartupLog(services_.paths.dataFolder, logRefused));
    startupLogRefused_ = !logRefused.empty();
    if (startupLogRefused_ && services_.log)
        services_.log("start-up log not written: " + logRefused);
    // 7.
    if (services_.libInit() != 1) {
        LogLibraryFailure();
        Box(kLibraryErrorText, BoxIcon::kError);
        return 0;
    }
    // 8. Without a receiver the recordings and the network source remain.
    const bool present = services_.libOpen() == 1;
    window_->SetReceiverPresent(present);
    if (!present && services_.log) services_.log(kNoReceiverLine);
    // 9.
    if (present && services_.firmwareDownload() != 0) {
        std::string text = kFirmwareErrorText;
        if (services_.libFileError) {
            const std::string why = services_.libFileError();
            if (!why.empty()) {
                text += "\n\n";
                text += why;
            }
        }
        Box(text, BoxIcon::kError);
        return 0;
    }
    // 10. The window (hidden) and its receiver objects; the exit closes what start-up opened.
    window_->SetReceiverOptions(services_.receiver);
    CMainWnd::ExitServices exit;
    exit.closeReceiver = [this] { services_.libClose(); };
    exit.freeLibrary = [this] { services_.libFree(); };
    exit.stopNetwork = [this] {
        if (networkStarted_) services_.stopNetwork();
        networkStarted_ = false;
    };
    exit.quit = services_.quit;
    exit.log = services_.log;
    window_->SetExitServices(std::move(exit));
    if (window_->Create() != 1 || window_->CreateReceiverObjects() != 1) return 0;
    window_->OpenControlPort();
    // 11.
    if (present) services_.sleep(kSettlePause);
    // 12. The receiver, or the WAV source when none answered.
    if (window_->SelectSource(CMainWnd::kSourceReceiver, false) != 1) return 0;
    // 13.
    StartHelper();
    // 14.-15.
    if (present) {
        CDspInput* input = window_->ActiveDsp() != nullptr ? window_->ActiveDsp()->GetInput() : nullptr;
        if (input == nullptr || input->Start("") == 0) return 0;
    }
    // 16. The fonts stay for the whole run: the windows draw with them until the end.
    AddResourceFonts(fonts_, services_.fonts);
    // 17.
    window_->Start();
    window_->RefreshInputControls();
    // 18.-19.
    ShowFirst();
    window_->SetStarted(true);
    return 1;
}

void CTolvaneApp::ShowRefusedSettings() {
    const CStatus& s = window_->Settings();
    if (s.RefusedSettingsFile.empty()) return;
    // Appended piece by piece: g++ 12 mistakes a chain of temporaries here for an overrun.
    if (!s.RefusedSettingsTooLarge) {
        std::string text(kSettingsNotRegularText);
        text.append("\n\n").append(s.RefusedSettingsWhy).append("\n\n").append(kSettingsLeftText);
        Box(text, BoxIcon::kWarning);
        return;
    }
    std::string text(kSettingsRefusedText);
    text.append("\n\n").append(s.RefusedSettingsFile).append("\n\n");
    if (s.RefusedSettingsKeptAs.empty()) {
        text.append(kSettingsNotKeptText);
    } else {
        text.append(kSettingsKeptText).append("\n\n").append(s.RefusedSettingsKeptAs);
    }
    Box(text, BoxIcon::kWarning);
}

void CTolvaneApp::LogLibraryFailure() {
    std::string why = services_.libInitError ? services_.libInitError() : std::string();
    if (why.empty()) why = "it gave no reason";
    const std::string line = "the receiver library did not start: " + why;
    if (services_.log) services_.log(line);
    // A log already said to be refused is not said again.
    if (startupLogRefused_) return;
    const std::string refused = AppendStartupLog(services_.paths.dataFolder, line);
    if (!refused.empty() && services_.log)
        services_.log("start-up log not written: " + refused);
}

void CTolvaneApp::StartHelper() {
    const std::filesystem::path path = services_.installFolder / kHelperName;
    switch (services_.runHelper ? services_.runHelper(path, kHelperArgument) : HelperResult::kMissing) {
        case HelperResult::kStarted: return;
        case HelperResult::kMissing:
            if (services_.log) services_.log("no helper program at " + path.string() + "; none started");
            return;
        case HelperResult::kNoMemory: Box(kHelperNoMemoryText); return;
        case HelperResult::kNoAccess: Box(kHelperAccessText); return;
        case HelperResult::kFailed: Box(kHelperStartText); return;
    }
}

void CTolvaneApp::ShowFirst() {
    if (window_->Settings().WinMaximized != 0) {
        // Maximised up to 2560 x 1440; on a larger work area placed at its top-left at most
        // that large, and shown either way.
        window_->OnMaximizeIn(services_.workArea ? services_.workArea() : platform::gui::WorkArea());
        return;
    }
    window_->Move(window_->GetStartRect());
    window_->Show(platform::gui::ShowCmd::kShow);
}

}  // namespace ui::app
