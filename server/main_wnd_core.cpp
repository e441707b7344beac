// The window core's life: construction, Create, the receiver objects, the window's ways in
// and the exit. Settings application, the session's calls and the timers are in
// main_wnd_apply.cpp.

#include "server/main_wnd_core.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <future>
#include <utility>

#include "engine/dsp/filters/sin_cos_table.h"
#include "engine/net/cmd_for_acq_board.h"
#include "engine/net/cmd_for_tolvane_dsp.h"
#include "engine/net/cmd_table.h"
#include "server/acq_board.h"
#include "server/tolvane_dsp.h"
#include "server/tolvane_out_over_ip.h"

namespace server {

// The engine's messages (a playback file that cannot be opened, a recorder's failure)
// become highlighted log lines.
class CMainWnd::LogNotifier final : public CNotifier {
public:
    explicit LogNotifier(CMainWnd& owner) : owner_(owner) {}
    // A message without a caption logs its text alone; otherwise it logs "caption: text".
    void Notify(const std::string& caption, const std::string& text) override {
        owner_.AddLogLine(caption.empty() ? text : caption + ": " + text, true);
    }

private:
    CMainWnd& owner_;
};

// The default factories build the acquisition board and the own DSP. Each returns null when its
// initialisation does not report 1, and CreateReceiverObjects treats null as a failed creation.
ReceiverParts ReceiverParts::Default() {
    ReceiverParts parts;
    parts.makeInput = [](CNotifier& notifier, CStatus& settings) -> std::unique_ptr<CDspInput> {
        auto board = std::make_unique<CAcqBoard>();
        if (board->Init(notifier, &settings) != 1) return nullptr;
        return board;
    };
    parts.makeDsp = [](CStatus& settings, LogSink log, CDspInput& input,
                       const CSinCosTable& table) -> std::unique_ptr<::CTolvaneDsp> {
        auto dsp = std::make_unique<CTolvaneDsp>(&settings, std::move(log));
        if (dsp->BuildChain(&input, &table) != 1) return nullptr;
        return dsp;
    };
    return parts;
}

namespace {

// The log reads milliseconds from the loop, held by reference, and UTC from the injected source,
// falling back on time(nullptr) when none is given.
CServerLog::Clock LogClock(CControlLoop& loop, const std::function<std::time_t()>& utcNow) {
    CServerLog::Clock clock;
    clock.nowMs = [&loop] { return loop.NowMs(); };
    clock.utcSeconds = utcNow ? utcNow : [] { return std::time(nullptr); };
    return clock;
}

}  // namespace

// The log's clock refers to loop_, and status_ shows the log's own ring.
CMainWnd::CMainWnd(MainWndOptions options)
    : options_(std::move(options)),
      loop_(options_.clock),
      settings_(options_.hashLimits),
      log_(LogClock(loop_, options_.utcNow)),
      status_(log_.Ring()),
      notifier_(std::make_unique<LogNotifier>(*this)) {
    // LogClock has already applied its own fallback, since it ran before this default was set.
    if (!options_.utcNow) options_.utcNow = [] { return std::time(nullptr); };
    RefreshIdentity();
}

CMainWnd::~CMainWnd() {
    // OnExit posts its shutdown steps to the loop and waits for them, so it runs before the loop
    // stops.
    OnExit();
    loop_.Stop();
}

int CMainWnd::LoadSettings(const CStatus::ScreenArea& workArea) { return settings_.Load(workArea); }

int CMainWnd::SaveSettings() {
    std::string why;
    // On a failed save the reason goes to the window log, highlighted, and to the injected log,
    // and -1 is returned.
    if (settings_.Save(&why) == 0) return 0;
    const std::string line = "Settings not saved (" + why + "); the file is left as it was";
    AddLogLine(line, true);
    if (options_.log) options_.log(line);
    return -1;
}

void CMainWnd::LogStartFailure(std::string_view text) {
    // A start failure opens the log file first when none was chosen, so the line reaches the file
    // even before Create ran.
    if (!log_.FileChosen() && !options_.logPath.empty()) log_.OpenFile(options_.logPath);
    AddLogLine(text, true);
}

void CMainWnd::LogSettingsRefusals() {
    // The kept name holds the file's own; log lines are cut at 255 characters.
    if (!settings_.RefusedSettingsFile.empty() && !settings_.RefusedSettingsTooLarge) {
        AddLogLine("Settings file not read: " + settings_.RefusedSettingsWhy +
                       ": defaults in use; it is left as it is, so the settings will not be saved",
                   true);
    } else if (!settings_.RefusedSettingsFile.empty()) {
        AddLogLine(settings_.RefusedSettingsKeptAs.empty()
                       ? "Settings file " + settings_.RefusedSettingsFile +
                             " too large to read (over 1 MiB): defaults in use; it could not be "
                             "moved aside, so the settings will not be saved"
                       : "Settings file too large to read (over 1 MiB): defaults in use; it is "
                         "kept as " + settings_.RefusedSettingsKeptAs,
                   true);
    }
    // Each settings line that could not be read gets its own highlighted log line.
    for (const std::string& line : settings_.SettingsLinesNotRead) {
        AddLogLine("Settings file " + line, true);
    }
    if (const std::string& clear = settings_.ClearPasswordKept(); !clear.empty()) {
        AddLogLine(clear, true);
        if (options_.log) options_.log(clear);
    }
    if (settings_.RefusedPasswordHash()) {
        AddLogLine("The stored server password costs more to check than this server's own "
                   "and was ignored: no password is set",
                   true);
    }
}

void CMainWnd::SetProcessorSupport(int flag) {
    processorSupport_ = flag;
    RefreshIdentity();
}

void CMainWnd::SetReceiverPresent(bool present) {
    receiverPresent_.store(present);
    RefreshIdentity();
}

void CMainWnd::RefreshIdentity() {
    // Without a version provider the identity shows version 0.
    const unsigned version = options_.libraryVersion ? options_.libraryVersion() : 0;
    status_.SetIdentity(MakeAboutIdentity(eeprom_, receiverPresent_.load(),
                                          preProductionUnit_.load(), version,
                                          processorSupport_ != 0));
}

// Opens the log file, reports any settings problems, starts the directory announcer, then builds
// the receiver objects. It returns 1 only when those objects were built.
int CMainWnd::Create() {
    if (!options_.logPath.empty()) log_.OpenFile(options_.logPath);
    LogSettingsRefusals();
    log_.AttachLoop(&loop_);
    announcer_ = std::make_unique<CDirectoryAnnouncer>(
        &loop_, &settings_, this,
        [this](std::string_view text, bool highlight) { AddLogLine(text, highlight); },
        options_.resolver, options_.directoryPort, settings_.CipherExponents());
    announcer_->Start();
    // Only a core that made its receiver objects saves the settings and closes the receiver
    // at exit; after a failed creation the application closes what it opened.
    created_ = CreateReceiverObjects() == 1;
    return created_ ? 1 : 0;
}

int CMainWnd::CreateReceiverObjects() {
    int result = 0;
    // Runs on the loop thread. A call made after a successful creation returns 1 without building
    // again. Each failure undoes the earlier steps: a DSP that cannot be made also drops the
    // input.
    Sync([&] {
        if (session_) {
            result = 1;
            return;
        }
        input_ = options_.parts.makeInput(*notifier_, settings_);
        if (!input_) return;
        table_ = std::make_unique<CSinCosTable>();
        dsp_ = options_.parts.makeDsp(
            settings_, [this](std::string_view text) { AddLogLine(text, false); }, *input_, *table_);
        if (!dsp_) {
            input_.reset();
            return;
        }
        commands_ = std::make_unique<CCmdTable>();
        // The command objects share one table and reach the DSP. The session then takes the DSP's
        // output into its chain, and the DSP sends to the session.
        boardCommands_ = std::make_unique<CCmdForAcqBoard>(commands_.get(), dsp_.get());
        dspCommands_ = std::make_unique<CCmdForTolvaneDsp>(commands_.get(), dsp_.get());
        session_ = std::make_unique<CTolvaneOutOverIp>(this, &settings_, commands_.get(), &loop_);
        session_->BuildSessionChain(*table_, dsp_->GetOutput());
        dsp_->AttachOutput(session_.get());
        std::string note;
        session_->ReadBlacklist(options_.blacklistPath, false, &note);
        // Whoever runs the server unattended learns of rules it cannot apply.
        for (std::size_t at = 0; at < note.size() && options_.log;) {
            const std::size_t end = std::min(note.find('\n', at), note.size());
            options_.log(note.substr(at, end - at));
            at = end + 1;
        }
        result = 1;
    });
    return result;
}

void CMainWnd::StartServer() {
    // Clients know a server by its nickname (its hello, its directory entry), so without one
    // it does not listen; the line says so where a failed start's line would.
    if (settings_.ServerNickName.empty()) {
        const std::string line = "Server not started: no server nickname is set (ServerNickName)";
        AddLogLine(line, true);
        if (options_.log) options_.log(line);
        return;
    }
    if (session_->StartServer() == 1) {
        // A success after a failure puts the data-rate label back to zero, replacing the failure
        // text.
        if (notListening_) status_.SetLabel(StatusLabel::kDataRate, FormatDataRateLabel(0));
        notListening_ = false;
        return;
    }
    const std::string why = session_->StartFailure();
    // An empty failure text leaves the label and notListening_ as they were.
    if (why.empty()) return;
    if (options_.log) options_.log("Server not started: " + why);
    // The label is as wide as "2930 kbps": the log line above names the port.
    status_.SetLabel(StatusLabel::kDataRate,
                     session_->StartError() == EADDRINUSE ? "Port in use" : "Not started");
    // While this flag is set, the data-rate timer leaves the failure label alone.
    notListening_ = true;
}

std::string CMainWnd::ServerStartFailure() {
    std::string why;
    Sync([&] {
        if (session_ && !session_->ServerRunning()) why = session_->StartFailure();
    });
    return why;
}

// Runs fn on the loop thread and waits for it: directly when the caller is already there,
// otherwise by posting it with a promise. The posted lambda captures by reference, which holds
// because this call blocks until fn has run.
void CMainWnd::Sync(const std::function<void()>& fn) {
    if (loop_.OnLoopThread()) {
        fn();
        return;
    }
    std::promise<void> done;
    std::future<void> ran = done.get_future();
    loop_.Post([&] {
        fn();
        done.set_value();
    });
    ran.wait();
}

// ---- The window's ways in ----

ServerSettingsValues CMainWnd::CurrentServerSettings() {
    ServerSettingsValues v;
    Sync([&] {
        const CStatus& s = settings_;
        v.mode = s.ServerMode;
        v.port = s.ServerPort;
        v.nickName = s.ServerNickName;
        v.bindIpAddr = s.ServerBindIpAddr;
        v.ipAddr = s.ServerIpAddr;
        v.welcomeMsg = s.ServerWelcomeMsg;
        v.allowUnauthenticated = s.ServerAllowUnaut;
        v.timeoutUnauthenticatedMin = s.ServerTimeoutUnaut;
        v.reconnectAfterMin = s.ServerTimeoutReconAfter;
        v.listOnDirectory = s.ServerListOnDir;
        v.domainName = s.ServerDomainName;
        v.country = s.ServerCountry;
        v.longitude = s.ServerLong;
        v.latitude = s.ServerLat;
        v.converterLoHz = s.ExtDCFreq;
        v.converterGainDb = s.ExtDCGain;
        v.directoryHost = s.DirectoryHost;
    });
    return v;
}

ApplyServerSettingsResult CMainWnd::ApplyServerSettings(const ServerSettingsValues& v) {
    // Stops the server, stores the values and restarts listening on the loop. The announcer is
    // restarted afterwards, outside the loop's work, and only when the listing flag or the
    // directory host changed.
    assert(!loop_.OnLoopThread());
    ApplyServerSettingsResult result;
    bool listingChanged = false;
    Sync([&] {
        if (session_) session_->StopServer();
        CStatus& s = settings_;
        listingChanged = s.ServerListOnDir != v.listOnDirectory || s.DirectoryHost != v.directoryHost;
        s.ServerMode = v.mode;
        s.ServerPort = v.port;
        s.ServerNickName = v.nickName;
        s.ServerBindIpAddr = v.bindIpAddr;
        s.ServerIpAddr = v.ipAddr;
        s.ServerWelcomeMsg = v.welcomeMsg;
        // The password changes only when the values carry one.
        if (v.password) result.passwordStored = s.SetServerPassword(*v.password);
        s.ServerAllowUnaut = v.allowUnauthenticated;
        s.ServerTimeoutUnaut = v.timeoutUnauthenticatedMin;
        s.ServerTimeoutReconAfter = v.reconnectAfterMin;
        s.ServerListOnDir = v.listOnDirectory;
        s.ServerDomainName = v.domainName;
        s.ServerCountry = v.country;
        s.ServerLong = v.longitude;
        s.ServerLat = v.latitude;
        s.SetDownConverter(v.converterLoHz, v.converterGainDb);
        s.DirectoryHost = v.directoryHost;
        if (!result.passwordStored) {
            AddLogLine("The new server password was refused; the old one is kept", true);
        }
        // The server listens only in server mode (and with a nickname: StartServer).
        if (session_ && sourceMode_.load() == kSourceServer) StartServer();
        result.serverRunning = session_ && session_->ServerRunning();
    });
    // A changed listing takes effect now rather than at the next start: the announcer
    // resolves the (new) host again.
    if (listingChanged && announcer_) {
        announcer_->Stop();
        announcer_->Start();
    }
    return result;
}

int CMainWnd::SetBlacklistEnabled(bool enabled) {
    int count = 0;
    Sync([&] {
        // Disabling passes an empty path in place of the blacklist file.
        if (session_) count = session_->ReadBlacklist(enabled ? options_.blacklistPath : std::filesystem::path(), false);
    });
    return count;
}

int CMainWnd::ReloadBlacklist(std::string* note) {
    int count = 0;
    Sync([&] {
        if (session_) count = session_->ReadBlacklist(options_.blacklistPath, true, note);
    });
    return count;
}

void CMainWnd::Shutdown() { OnExit(); }

std::filesystem::path CMainWnd::GetWorkingFolder() const {
    // The working folder is the blacklist file's folder, or empty when no path is set.
    return options_.blacklistPath.empty() ? std::filesystem::path() : options_.blacklistPath.parent_path();
}

// ---- Exit ----

void CMainWnd::ReleaseReceiverObjects() {
    // The spectrum workers stop calling the session, and the session chain lets go of the
    // controller's output, before the controller goes; the command objects before their
    // controller; the input last.
    if (dsp_) {
        dsp_->SetMainSpectrumCallback(nullptr, nullptr);
        dsp_->SetSecSpectrumCallback(nullptr, nullptr);
    }
    session_.reset();
    dspCommands_.reset();
    boardCommands_.reset();
    commands_.reset();
    dsp_.reset();
    input_.reset();
    table_.reset();
}

// Runs once: exited_ turns a second call, such as the destructor's after Shutdown, into a no-op.
// Only a created core saves settings, stops the input and server, kills the timers and calls the
// close hooks. Every path stops the announcer, releases the objects, flushes the loop and closes
// the log.
void CMainWnd::OnExit() {
    assert(!loop_.OnLoopThread());
    if (exited_.exchange(true)) return;
    if (created_) {
        Sync([&] {
            StopRecordAndPlay();
            // A failed save at exit is recorded in exitSaveFailed_.
            if (SaveSettings() < 0) exitSaveFailed_.store(true);
            StopInput();
            if (session_) session_->StopServer();
            for (const int id : {kSmeterTimer, kStatusTimer, kDataRateTimer, kKeepAliveTimer,
                                 kLastConnectionsTimer}) {
                loop_.KillTimer(id);
            }
        });
    }
    if (announcer_) announcer_->Stop();
    ReleaseReceiverObjects();
    loop_.Flush();
    if (created_) {
        if (options_.closeReceiver) options_.closeReceiver();
        if (options_.freeLibrary) options_.freeLibrary();
        if (options_.stopNetwork) options_.stopNetwork();
    }
    log_.DetachLoop();
    log_.CloseFile();
}

// ---- IDirectoryState (on the loop) ----

bool CMainWnd::ServerRunning() const { return session_ && session_->ServerRunning(); }

// False when there is no session; otherwise the session says whether a connection was admitted.
bool CMainWnd::ClientAdmitted() const { return session_ && session_->ConnectionAdmitted(); }

}  // namespace server
