#pragma once
// The receiver program's start-up and end: the network and processor checks, the main window
// with its settings, the start-up log, the receiver library, the receiver and its firmware, the
// window with its receiver objects, the input source, the helper program, the input's start,
// the program's fonts, the stored receiver state and timers, and the first show. A start-up
// that fails says why in a message box and leaves nothing open.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "ui/app/resource_fonts.h"
#include "ui/db/db_paths.h"
#include "ui/main/main_wnd.h"

namespace ui::app {

using ui::mainwnd::CMainWnd;

// The name the program's lines on standard error begin with (platform/program_name.h).
constexpr const char* kProgramName = "tolvane";

// Start-up messages, each in a box without owner under the application title.
constexpr const char* kNetworkErrorText = "Can't initialize network operations";
constexpr const char* kCpuNotSupportedText = "This CPU is not supported";
constexpr const char* kCpuUnexpectedErrorFormat = "Init: unexpected error %d";
constexpr const char* kLibraryErrorText =
    "Tolvane USB access (libusb) not available or shared memory error allocation.";
constexpr const char* kFirmwareErrorText = "Firmware download error";
// On standard error when no receiver answered the open: the start goes on without one.
constexpr const char* kNoReceiverLine =
    "no receiver answered (none is attached, or another program holds it): starting on the "
    "WAV source; recordings can be played and a server reached";
// The helper program beside the program, and the argument it is started with.
constexpr const char* kHelperName = "qmtps";
constexpr const char* kHelperArgument = "setup_qmtp";
constexpr const char* kHelperNoMemoryText = "Out of memory starting qmtps.";
constexpr const char* kHelperAccessText = "Could not access qmtps.";
constexpr const char* kHelperStartText = "Could not register qmtps.";
// A settings file too large to read (platform/profile_store.h): the box names it, then says
// where it is kept, or that it stays in place and this session's settings are not saved.
constexpr const char* kSettingsRefusedText =
    "The settings file is larger than 1 MiB and was not read, so Tolvane starts with its "
    "default settings. The file:";
constexpr const char* kSettingsKeptText = "has been kept, unchanged, as:";
constexpr const char* kSettingsNotKeptText =
    "could not be moved aside: it is left as it is, and the settings of this session will "
    "not be saved.";
// Anything but a readable regular file under the settings file's name (a FIFO, a folder, a
// device, a file without read permission, a loop of links, a link to nothing): the box says
// why, and that it stays and this session's settings are not saved over it.
constexpr const char* kSettingsNotRegularText =
    "The settings file was not read, so Tolvane starts with its default settings:";
constexpr const char* kSettingsLeftText =
    "It is left as it is, and the settings of this session will not be saved.";

// Why a helper program did not start.
enum class HelperResult { kStarted, kMissing, kNoAccess, kNoMemory, kFailed };

// The process-wide services of the start-up. System() gives the real ones (the receiver
// library chooses its device through TOLVANE_USB); tests replace members.
struct AppServices {
    // Sockets need no start on this platform; the calls keep their place.
    std::function<bool()> startNetwork;
    std::function<void()> stopNetwork;
    // The vector library's processor selection: 0 Intel, 20 another processor (both run), 36
    // not supported, anything else unexpected.
    std::function<int()> selectCpuVariant;
    // The receiver library: init 1, open 1 (a receiver answered), firmware 0 on success.
    std::function<int()> libInit;
    // Why the last libInit failed, with what the user can do; empty when it gave no reason.
    std::function<std::string()> libInitError;
    std::function<int()> libOpen;
    std::function<int()> libClose;
    std::function<int()> libFree;
    std::function<int()> firmwareDownload;
    // After a firmwareDownload that failed: the firmware file that was there but refused (a
    // FIFO, a folder, too large), named with what it is; empty for any other failure.
    std::function<std::string()> libFileError;
    // The pause that lets a receiver settle after the window is made.
    std::function<void(std::chrono::milliseconds)> sleep;
    // Starts the helper program at path with one argument.
    std::function<HelperResult(const std::filesystem::path& path, const std::string& argument)> runHelper;
    // Where the helper program is looked for: the program's own folder.
    std::filesystem::path installFolder;
    // The user's folders; the start-up log goes to the data folder.
    ui::DbPaths paths;
    FontServices fonts;
    // The window's receiver objects (the sound card by default).
    CMainWnd::ReceiverOptions receiver;
    // The desktop's work area: for the default window position, and for the first show of a
    // window stored maximised.
    std::function<platform::gui::Rect()> workArea;
    // Ends the program's event loop once the window has gone.
    std::function<void()> quit;
    // One line about the start for whoever runs the program (standard error by default).
    std::function<void(const std::string&)> log;

    static AppServices System();
};

class CTolvaneApp {
public:
    explicit CTolvaneApp(AppServices services = AppServices::System());
    // Runs the window's exit when it has not run, lets go of the window (every thread of its
    // receiver objects joined) and of the fonts.
    ~CTolvaneApp();
    CTolvaneApp(const CTolvaneApp&) = delete;
    CTolvaneApp& operator=(const CTolvaneApp&) = delete;

    // 1 to run the event loop; 0 when start-up failed (its message shown, the receiver
    // closed, the library freed and the window gone).
    int InitInstance();
    // The start-up's steps in order. 1 or 0.
    int Initialize();
    // The processor check: 1 to go on with flag 1 (Intel) or 0 (another processor), 0 to quit
    // after its message.
    int InitProcessorSupport(int& flag);

    // The window, once made (null after a failed start).
    CMainWnd* MainWnd() { return window_.get(); }
    const ResourceFontSet& Fonts() const { return fonts_; }

private:
    void Fail();
    // The box that says a settings file was refused at load and where it is.
    void ShowRefusedSettings();
    // The receiver library's reason for not starting, on standard error and in the start-up log.
    void LogLibraryFailure();
    void StartHelper();
    void ShowFirst();

    AppServices services_;
    std::unique_ptr<CMainWnd> window_;
    ResourceFontSet fonts_;
    bool networkStarted_ = false;
    bool startupLogRefused_ = false;  // the start-up log's date line was not written
};

}  // namespace ui::app
