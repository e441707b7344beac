#pragma once

// The server's main window without a window: it owns the server settings record and every
// receiver object of the server (the acquisition object, the DSP controller, the command
// table with its two command objects, the sine/cosine table and the session object), the
// control loop that drives them, the log and the directory announcer. It copies an admitted
// client's configuration into the chain, switches the server on, runs the window's timers and
// keeps the status model that a window shows.
//
// Threads: everything that drives the controller runs on the control loop's thread (the
// session's calls of ISessionOwner, the timers). The operations a window or the application
// call (Create, ApplySettings, SelectSource, the window's ways in) run there too: from any
// other thread they are posted to the loop and waited for. AddLogLine and the status model
// may be used from any thread.
//
// Timers on the loop (ids as the window numbers them):
//   1  100 ms    S-meter sampling (overload and lock flags of the audio packets)
//   2  250 ms    UTC date and time labels, the FM AFC's follow of the frequency offset
//   4  1 s       data rate label, expiry of unauthenticated sessions
//   5  15 s      keep-alive check, from the end of each hand-shake until the connection drops
//   9  10 s      last-connections tick, while the server runs with a time limit
//   10 30 s      directory announcement (server/directory_announcer.h)
//   11 60 s      re-resolution of the directory host
//   12 1 s       summaries of rate-limited log bursts (server/server_log.h)
// 1, 2 and 4 start at each session start and keep running afterwards. The window's timers 3
// (5 ms) and 8 (1 s) have no duty and are not run: they would only wake the loop 200 times a
// second.

#include <atomic>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "engine/control/tolvane_dsp.h"
#include "engine/receiver/dsp_input.h"
#include "engine/receiver/notifier.h"
#include "server/control_loop.h"
#include "server/blacklist.h"
#include "server/directory_announcer.h"
#include "server/password_hash.h"
#include "server/server_log.h"
#include "server/session_owner.h"
#include "server/status.h"
#include "server/status_model.h"

class CCmdTable;
class CCmdForAcqBoard;
class CCmdForTolvaneDsp;
class CSinCosTable;

namespace server {

class CTolvaneOutOverIp;

constexpr int kSmeterTimer = 1;
constexpr int kSmeterPeriodMs = 100;
constexpr int kStatusTimer = 2;
constexpr int kStatusPeriodMs = 250;
constexpr int kDataRateTimer = 4;
constexpr int kDataRatePeriodMs = 1000;

// Source modes of SelectSource.
constexpr int kSourcePlayback = 1;  // file playback, server stopped
constexpr int kSourceServer = 2;    // receiver input during sessions, server started

// How the receiver objects are made. The defaults make the server's acquisition object on
// the receiver library and the server's DSP controller; tests give fakes.
struct ReceiverParts {
    using LogSink = std::function<void(std::string_view)>;
    // Creates and initialises the acquisition object; null when its initialisation fails.
    std::function<std::unique_ptr<CDspInput>(CNotifier& notifier, CStatus& settings)> makeInput;
    // Creates the controller and builds its chain below the input; null on failure.
    std::function<std::unique_ptr<::CTolvaneDsp>(CStatus& settings, LogSink log, CDspInput& input,
                                                 const CSinCosTable& table)>
        makeDsp;
    // The controller's keep-alive flag, taken and cleared (1 when a keep-alive came since the
    // last call). Null: the server's controller's own flag.
    std::function<int(::CTolvaneDsp& dsp)> takeKeepAlive;

    static ReceiverParts Default();
};

struct MainWndOptions {
    CControlLoop::Clock clock = CControlLoop::Clock::kSteady;
    ReceiverParts parts = ReceiverParts::Default();
    // The log file ("tolvanesvrlog.txt" in the data folder); empty: the ring only.
    std::filesystem::path logPath = DefaultServerLogPath();
    // "blacklist.txt" in the data folder.
    std::filesystem::path blacklistPath = DefaultBlacklistPath();
    // UTC seconds for the log's stamps and the date and time labels; null: the system's.
    std::function<std::time_t()> utcNow;
    // The directory's resolver and port (tests aim at a listener of their own).
    CDirectoryAnnouncer::Resolver resolver = platform::ResolveIpv4;
    int directoryPort = kDirectoryPort;
    // Cost of hashing a password set through ApplyServerSettings.
    PasswordHashLimits hashLimits = InteractiveHashLimits();
    // The receiver library's version word for the About box (0: unknown).
    std::function<unsigned()> libraryVersion;
    // The end of OnExit: close the receiver, free the receiver library, stop the network
    // (the application fills them; null does nothing).
    std::function<void()> closeReceiver;
    std::function<void()> freeLibrary;
    std::function<void()> stopNetwork;
    // One line for whoever runs the server, beside the log: a save that failed (null: the
    // log only).
    std::function<void(const std::string&)> log;
};

// The values of the server settings dialog.
struct ServerSettingsValues {
    int mode = 0;  // ServerMode: 0 LAN, 1 ADSL, 2 GPRS
    int port = 0;
    std::string nickName;
    int bindIpAddr = 0;
    std::string ipAddr;
    std::string welcomeMsg;
    // A new password (hashed before it is kept; empty removes it); none keeps the old one.
    std::optional<std::string> password;
    int allowUnauthenticated = 1;
    int timeoutUnauthenticatedMin = 0;
    int reconnectAfterMin = 2;
    int listOnDirectory = 0;
    std::string domainName;
    std::string country;
    std::string longitude;
    std::string latitude;
    int converterLoHz = 0;  // negative when the LO is above the signal
    double converterGainDb = 0.0;
    std::string directoryHost;
};

struct ApplyServerSettingsResult {
    bool passwordStored = true;  // false: the new password was refused, the old one kept
    bool serverRunning = false;
};

class CMainWnd final : public ISessionOwner, public IDirectoryState {
public:
    explicit CMainWnd(MainWndOptions options = {});
    // OnExit when it has not run.
    ~CMainWnd() override;

    CMainWnd(const CMainWnd&) = delete;
    CMainWnd& operator=(const CMainWnd&) = delete;

    // ---- Start-up (the application) ----
    // The settings record's load (server/status.h): the window's place inside the screen's
    // work area.
    int LoadSettings(const CStatus::ScreenArea& workArea);
    // 0, or -1 when the settings file could not be written: the log (and the options' log)
    // says why, and that the file keeps what it held.
    int SaveSettings();
    // A start that failed before Create: the line goes to the log file, opened for it.
    void LogStartFailure(std::string_view text);
    // The processor-support flag (1 Intel, 0 other) and the receiver's presence.
    void SetProcessorSupport(int flag);
    void SetReceiverPresent(bool present);
    // Opens the log file (and logs what the settings load refused: a settings file too large
    // to read, a stored password too costly to check), starts the directory announcer, then
    // CreateReceiverObjects. 1, or 0 when the acquisition object's initialisation failed.
    int Create();
    // 0 when the acquisition object's initialisation (or the chain) failed, else 1.
    int CreateReceiverObjects();
    // The stored settings through the receiver objects, in order (see main_wnd_apply.cpp).
    void ApplySettings();
    // Nothing when mode is the current one; 1 (playback, server stopped) or 2 (server).
    void SelectSource(int mode);

    // ---- Setters used by ApplySettings and the session ----
    void SetTuneMode(int mode);
    void SetCenterFrequency(int hz);
    void SetFrequencyOffset(int hz);
    void SetNoiseBlankerType(int type);
    // Configures the FPGA for rate index 0..4. On failure logs "<bitstream> not found" (or
    // "<bitstream> not read: " and the loader's reason, for a file that is there but refused)
    // or "Bitstream load error", then "Closing connection to client", and drops the client.
    // The configuration's result (0 loaded).
    int LoadBitstreamForRate(int rateIndex);
    void SetAttenuator(int index);
    void SetPreselector(int on);
    void SetAdcOptions();
    void SetBandwidthIndex(int index);
    void SetDemodMode(int mode);
    void UpdateFrequencyLabel();
    void StopRecordAndPlay();
    // The data folder, where "blacklist.txt" and the log file are.
    std::filesystem::path GetWorkingFolder() const;
    // The window's part of each session start: AGC, demodulator, offset, displays, timers
    // 1, 2 and 4.
    void Start();

    // ---- ISessionOwner (the session object) ----
    void AddLogLine(std::string_view text, bool highlight) override;
    void ApplyClientConfig(const session::ClientConfig& config) override;
    void StartSession() override;
    void StartTimer(int id, int periodMs) override;
    void KillTimer(int id) override;
    int TakeKeepAlive() override;

    // The window's timers by id.
    void OnTimer(int id);

    // ---- The window's ways in (any thread but the loop's) ----
    // The dialog's values: stops the server, stores them, starts it again (with a nickname).
    ApplyServerSettingsResult ApplyServerSettings(const ServerSettingsValues& values);
    ServerSettingsValues CurrentServerSettings();
    // The IP filter: on reads "blacklist.txt", off leaves no rules. The rule count.
    int SetBlacklistEnabled(bool enabled);
    // Reads "blacklist.txt" again; the rule count (the window shows "%d rules imported."), and
    // in note the log's lines on a file read in part or not at all and on rule lines skipped,
    // parted by line feeds.
    int ReloadBlacklist(std::string* note = nullptr);
    // OnExit.
    void Shutdown();

    // The exit order: recording and playback stopped, the settings saved, the input stopped,
    // the server stopped, the receiver objects let go, the receiver closed, the library
    // freed, the network stopped, the log file closed. Runs once.
    void OnExit();
    // True once the exit could not save the settings (the log has said why).
    bool ExitSaveFailed() const { return exitSaveFailed_.load(); }

    // ---- IDirectoryState (the announcer, on the loop) ----
    bool ServerRunning() const override;
    bool ClientAdmitted() const override;

    // ---- What the window shows ----
    CStatusModel& Status() { return status_; }

    // ---- State, for the application and tests ----
    CStatus& Settings() { return settings_; }
    CControlLoop& Loop() { return loop_; }
    CServerLog& Log() { return log_; }
    int SourceMode() const { return sourceMode_.load(); }
    int ReceiverSerial() const { return receiverSerial_.load(); }
    bool PreProductionUnit() const { return preProductionUnit_.load(); }
    double AfcRemainder() const { return afcRemainder_; }
    // Null before CreateReceiverObjects and after OnExit.
    CTolvaneOutOverIp* Session() { return session_.get(); }
    // Why the server's last start did not listen ("port 8014 is in use (Address already in
    // use)"); empty when it listens or was not asked to.
    std::string ServerStartFailure();
    ::CTolvaneDsp* Dsp() { return dsp_.get(); }
    CDspInput* Input() { return input_.get(); }
    // Null before Create.
    CDirectoryAnnouncer* Announcer() { return announcer_.get(); }

private:
    std::atomic<bool> exitSaveFailed_{false};
    class LogNotifier;

    // Runs fn on the loop's thread (directly when already there) and waits for it.
    void Sync(const std::function<void()>& fn);
    // Starts the server (loop thread). One that cannot listen says why on the options' log
    // (standard error) besides its own log line, and its data-rate label says "Port in use"
    // (or "Not started" for another reason) until a start succeeds.
    void StartServer();
    void StopInput();
    int BandwidthIndex() const;
    void RefreshIdentity();
    void LogSettingsRefusals();
    void FollowAfc();
    void ReleaseReceiverObjects();

    MainWndOptions options_;
    CControlLoop loop_;
    CStatus settings_;
    CServerLog log_;
    CStatusModel status_;
    std::unique_ptr<LogNotifier> notifier_;
    // Made at Create, with the cipher pair of the loaded settings.
    std::unique_ptr<CDirectoryAnnouncer> announcer_;

    std::unique_ptr<CSinCosTable> table_;
    std::unique_ptr<CDspInput> input_;
    std::unique_ptr<::CTolvaneDsp> dsp_;
    std::unique_ptr<CCmdTable> commands_;
    std::unique_ptr<CCmdForAcqBoard> boardCommands_;
    std::unique_ptr<CCmdForTolvaneDsp> dspCommands_;
    std::unique_ptr<CTolvaneOutOverIp> session_;

    std::atomic<int> sourceMode_{0};
    // The data-rate label says the server does not listen (loop thread).
    bool notListening_ = false;
    std::atomic<int> receiverSerial_{0xFFFF};
    std::atomic<bool> preProductionUnit_{false};
    std::atomic<bool> receiverPresent_{false};
    int processorSupport_ = 1;
    CDspInput::EepromBlock eeprom_{};
    double afcRemainder_ = 0.0;  // Hz carried between AFC corrections
    bool created_ = false;
    std::atomic<bool> exited_{false};
};

}  // namespace server
