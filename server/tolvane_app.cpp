#include "server/tolvane_app.h"

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "engine/control/cipher_exponents.h"
#include "engine/receiver/lib_functions.h"
#include "platform/process.h"
#include "platform/program_name.h"
#include "primitives/cpu_features.h"
#include "primitives/version.h"

namespace server {

namespace {

// Results of the processor selection.
constexpr int kCpuIntel = 0;
constexpr int kCpuOther = 20;
constexpr int kCpuUnsupported = 36;

// The pieces of a failure line, one after the other. (Built by appending: g++ 12 warns, falsely,
// of a copy out of bounds where "text" + std::string() chains are inlined.)
std::string Joined(std::initializer_list<std::string_view> pieces) {
    std::string line;
    for (const std::string_view piece : pieces) line += piece;
    return line;
}

}  // namespace

AppServices AppServices::System() {
    AppServices s;
    // Sockets need no start here; peers that vanish must not raise SIGPIPE, which every send
    // of the server already asks for (MSG_NOSIGNAL).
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
    s.libVersion = [] { return LibGetDLLVersion(); };
    s.sleep = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
    s.log = [](const std::string& line) { platform::WriteErrorLine(line); };
    return s;
}

CTolvaneApp::CTolvaneApp(IStartupPrompt& prompt, AppServices services, AppOptions options)
    : prompt_(prompt), services_(std::move(services)), options_(std::move(options)) {
    platform::SetProgramName(kServerProgramName);
}

CTolvaneApp::~CTolvaneApp() { ExitInstance(); }

int CTolvaneApp::InitInstance() {
    // A save or a log that reaches the file-size limit then fails like a full disk instead of
    // ending the server with its settings unsaved.
    platform::IgnoreFileSizeLimitSignal();
    // The settings store keeps the company key's folder itself (platform/profile_store.h).
    if (!services_.startNetwork()) {
        ReportFailure(kNetworkErrorText);
        prompt_.Warning(kNetworkErrorText);
        return 0;
    }
    networkStarted_ = true;
    if (Initialize() == 1) return 1;
    // Nothing of a failed start stays open: the window first, then its core (its log file,
    // its announcer, its receiver objects), then the receiver, the library and the network.
    if (shown_ && options_.unshow) options_.unshow();
    shown_ = false;
    window_.reset();
    if (libraryInitialised_) {
        services_.libClose();
        services_.libFree();
        libraryInitialised_ = false;
    }
    if (networkStarted_) services_.stopNetwork();
    networkStarted_ = false;
    return 0;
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
        ReportFailure(kCpuNotSupportedText);
        prompt_.Message(kCpuNotSupportedText);
        return 0;
    }
    char text[64];
    std::snprintf(text, sizeof text, kCpuUnexpectedErrorFormat, result);
    ReportFailure(text);
    prompt_.Message(text);
    return 0;
}

int CTolvaneApp::Initialize() {
    int processorFlag = 1;
    if (InitProcessorSupport(processorFlag) == 0) return 0;

    MainWndOptions windowOptions = options_.window;
    windowOptions.libraryVersion = services_.libVersion;
    windowOptions.log = services_.log;
    // The window core's exit closes what the start-up opened.
    windowOptions.closeReceiver = [this] { services_.libClose(); };
    windowOptions.freeLibrary = [this] {
        services_.libFree();
        libraryInitialised_ = false;
    };
    windowOptions.stopNetwork = [this] {
        services_.stopNetwork();
        networkStarted_ = false;
    };
    window_ = std::make_unique<CMainWnd>(std::move(windowOptions));
    window_->LoadSettings(services_.workArea ? services_.workArea() : CStatus::ScreenArea{});
    window_->SetProcessorSupport(processorFlag);
    // A broken exponent pair would let the server listen and then refuse every session.
    const CStatus& s = window_->Settings();
    if (const cipher::ExponentPair pair = s.CipherExponents();
        !cipher::IsExponentPair(pair.e, pair.d)) {
        ReportFailure("the cipher exponents in the settings are not a valid pair: " +
                      s.CipherPairFault());
        prompt_.Error(cipher::kBadPairText);
        return 0;
    }

    if (services_.libInit() != 1) {
        std::string why = services_.libInitError ? services_.libInitError() : std::string();
        if (why.empty()) why = "it gave no reason";
        ReportFailure(
            Joined({kDriversNotDetectedText, " The receiver library did not start: ", why}));
        prompt_.Warning(kDriversNotDetectedText);
        return 0;
    }
    libraryInitialised_ = true;
    // The server never runs without a receiver: ask until one answers or the operator quits.
    while (services_.libOpen() != 1) {
        if (!prompt_.RetryCancel(kReceiverNotFoundText)) {
            ReportFailure("Tolvane receiver not found or already attached to the client software");
            return 0;
        }
    }
    window_->SetReceiverPresent(true);
    if (const int result = services_.firmwareDownload(); result != 0) {
        const std::string why = services_.libFileError ? services_.libFileError() : std::string();
        ReportFailure(Joined({kFirmwareErrorText, " (result ", std::to_string(result), ")",
                              why.empty() ? std::string() : ": " + why}));
        prompt_.Error(kFirmwareErrorText);
        return 0;
    }
    if (window_->Create() != 1) {
        ReportFailure("the receiver's input or its chain could not be set up");
        return 0;
    }
    services_.sleep(std::chrono::milliseconds(200));
    window_->ApplySettings();
    if (options_.show) options_.show(*window_);
    shown_ = true;
    window_->SelectSource(kSourceServer);
    // The window core said why, on standard error and in the log, as the start failed.
    if (!window_->ServerStartFailure().empty() && prompt_.Unattended()) return 0;
    return 1;
}

void CTolvaneApp::ReportFailure(const std::string& why) {
    const std::string line = "Not started: " + why;
    if (services_.log) services_.log(line);
    if (window_) window_->LogStartFailure(line);
}

void CTolvaneApp::ExitInstance() {
    if (window_) {
        window_->OnExit();
        exitSaveFailed_ = exitSaveFailed_ || window_->ExitSaveFailed();
        window_.reset();
    }
    if (networkStarted_) {
        services_.stopNetwork();
        networkStarted_ = false;
    }
}

}  // namespace server
