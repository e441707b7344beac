#pragma once

// The server program's start-up and exit without a window: the network, the processor
// check, the settings, the receiver library, the receiver (asked for again until one answers
// or the operator gives up), its firmware, then the main window's core, which applies the
// settings and starts the server. The messages go through a prompt interface that the
// program fills with message boxes; every failure closes what was opened. A start that fails
// also says why, in more words than its box, on standard error and in the log file, where an
// operator of an unattended server looks.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "server/main_wnd_core.h"

namespace server {

// The application title: the caption of the start-up messages.
constexpr const char* kServerAppTitle = "Tolvanesvr";
// The name the server's lines on standard error begin with (platform/program_name.h).
constexpr const char* kServerProgramName = "tolvanesvr";

// Start-up messages.
constexpr const char* kNetworkErrorText = "Can't initialize network operations";
constexpr const char* kCpuNotSupportedText = "This CPU is not supported";
constexpr const char* kCpuUnexpectedErrorFormat = "Init: unexpected error %d";
constexpr const char* kDriversNotDetectedText = "Tolvane drivers not detected.";
constexpr const char* kReceiverNotFoundText =
    "Tolvane receiver not found or already attached to the client software\n"
    "Click Retry to check again or Cancel to quit";
constexpr const char* kFirmwareErrorText = "Firmware download error";

// The start-up's messages, each shown modally with the caption kServerAppTitle and no owner.
class IStartupPrompt {
public:
    virtual ~IStartupPrompt() = default;
    // Warning icon, Retry and Cancel buttons: true for Retry.
    virtual bool RetryCancel(std::string_view text) = 0;
    // Warning icon, OK button.
    virtual void Warning(std::string_view text) = 0;
    // Error icon, OK button.
    virtual void Error(std::string_view text) = 0;
    // No icon, OK button.
    virtual void Message(std::string_view text) = 0;
    // True when no one can see the window or answer a box (no screen, or a stop signal has
    // come): a server that cannot listen then ends its start instead of running on unseen.
    virtual bool Unattended() const { return false; }
};

// The process-wide services the start-up uses. The defaults are the system's and the
// receiver library's (TOLVANE_USB chooses its backend); tests give fakes.
struct AppServices {
    // Network start and stop (nothing to start on this platform but the check).
    std::function<bool()> startNetwork;
    std::function<void()> stopNetwork;
    // The signal-processing library's processor selection: 0 Intel, 20 other processor
    // (both run), 36 not supported, anything else unexpected.
    std::function<int()> selectCpuVariant;
    // The receiver library: init 1 success; open 1 success; firmware 0 loaded.
    std::function<int()> libInit;
    // Why the last libInit failed, with what the operator can do; empty when it gave no reason.
    std::function<std::string()> libInitError;
    std::function<int()> libOpen;
    std::function<int()> libClose;
    std::function<int()> libFree;
    std::function<int()> firmwareDownload;
    // After a firmwareDownload that failed: the firmware file that was there but refused (a
    // FIFO, a folder, too large), named with what it is; empty for any other failure.
    std::function<std::string()> libFileError;
    std::function<unsigned()> libVersion;
    // The pause between creating the window and applying the settings.
    std::function<void(std::chrono::milliseconds)> sleep;
    // The screen's work area: the window's default place is centred in it, and a stored one
    // is brought inside it. Null (System() leaves it to the program's window): an area of
    // nothing, which puts the window at the screen's top-left corner.
    std::function<CStatus::ScreenArea()> workArea;
    // One line for whoever runs the server, beside its log (standard error by default): why
    // it did not start, a save that failed.
    std::function<void(const std::string&)> log;

    static AppServices System();
};

struct AppOptions {
    MainWndOptions window;
    // Shows the window (between ApplySettings and SelectSource(2)); null: nothing to show.
    std::function<void(CMainWnd& window)> show;
    // Lets go of what show made, before the window core goes after a start that fails once
    // the window was shown (a server that cannot listen, unattended); null: nothing.
    std::function<void()> unshow;
};

class CTolvaneApp {
public:
    // The prompt outlives the application.
    CTolvaneApp(IStartupPrompt& prompt, AppServices services = AppServices::System(),
                AppOptions options = {});
    // ExitInstance.
    ~CTolvaneApp();

    CTolvaneApp(const CTolvaneApp&) = delete;
    CTolvaneApp& operator=(const CTolvaneApp&) = delete;

    // Network start, then Initialize; a failure of Initialize closes the receiver, frees the
    // library, stops the network and lets go of the window core. 1 running, 0 quit.
    int InitInstance();
    // Processor check, the window core with its settings (and the check of their cipher
    // exponent pair, before any socket opens), the library, the receiver, the firmware, the
    // window core's Create, the pause, ApplySettings, show, SelectSource(2). 1 or 0. A server
    // that cannot listen (its port in use) runs on with the reason in its log and window,
    // where the operator can choose another port; unattended, the start fails with it.
    int Initialize();
    // The processor selection: 1 to go on (flag 1 Intel, 0 other), 0 to quit after its
    // message.
    int InitProcessorSupport(int& flag);

    // The window core (null before Initialize has made it and after a failed start).
    CMainWnd* MainWnd() { return window_.get(); }

    // The window core's exit (OnExit) and its release; safe to call twice.
    void ExitInstance();
    // After ExitInstance: 1 when the exit could not save the settings (the log and standard
    // error said why), else 0.
    int ExitStatus() const { return exitSaveFailed_ ? 1 : 0; }

private:
    // "Not started: <why>" on standard error, and in the log once the window core exists.
    void ReportFailure(const std::string& why);

    IStartupPrompt& prompt_;
    AppServices services_;
    AppOptions options_;
    std::unique_ptr<CMainWnd> window_;
    bool shown_ = false;
    bool networkStarted_ = false;
    bool libraryInitialised_ = false;
    bool exitSaveFailed_ = false;
};

}  // namespace server
