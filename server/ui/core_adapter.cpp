/*
 * Connects the server window to the server core. Dialog values are converted to and from the
 * core's settings record, settings are read and written on the core's control loop, and the change
 * listener is installed on the core's status model. Synchronous work goes through OnLoop, which
 * posts and then flushes, so its lambdas may capture locals by reference; the window position is
 * only posted. ServerSettings must run before ApplyServerSettings, because it captures the
 * directory host that the apply sends back.
 */
#include "server/ui/core_adapter.h"

#include <cstdlib>

namespace server {

ServSettingsDialogValues ToDialogValues(const ServerSettingsValues& v, bool passwordStored) {
    ServSettingsDialogValues d;
    d.mode = v.mode;
    d.nickname = v.nickName;
    d.port = v.port;
    // Any non-zero flag counts as set; the way back writes 1 or 0.
    d.bindToAddress = v.bindIpAddr != 0;
    d.bindAddress = v.ipAddr;
    d.welcome = v.welcomeMsg;
    d.passwordStored = passwordStored;
    d.allowUnauthenticated = v.allowUnauthenticated != 0;
    d.sessionTimeoutMin = v.timeoutUnauthenticatedMin;
    d.reconnectionMin = v.reconnectAfterMin;
    d.listOnDirectory = v.listOnDirectory != 0;
    d.domain = v.domainName;
    d.city = v.country;
    d.longitude = v.longitude;
    d.latitude = v.latitude;
    // The LO sign becomes a separate flag: -100000000 gives loHz 100000000 with loAboveSignal
    // true, and FromDialogValues turns that back into -100000000.
    d.loHz = std::abs(v.converterLoHz);
    d.loAboveSignal = v.converterLoHz < 0;
    d.gainDb = v.converterGainDb;
    return d;
}

ServerSettingsValues FromDialogValues(const ServSettingsDialogValues& d, const std::string& directoryHost) {
    ServerSettingsValues v;
    v.mode = d.mode;
    v.port = d.port;
    v.nickName = d.nickname;
    v.bindIpAddr = d.bindToAddress ? 1 : 0;
    v.ipAddr = d.bindAddress;
    v.welcomeMsg = d.welcome;
    // Left empty with a password stored: keep it (the dialog refuses an empty one otherwise).
    if (!d.newPassword.empty() || !d.passwordStored) v.password = d.newPassword;
    v.allowUnauthenticated = d.allowUnauthenticated ? 1 : 0;
    v.timeoutUnauthenticatedMin = d.sessionTimeoutMin;
    v.reconnectAfterMin = d.reconnectionMin;
    v.listOnDirectory = d.listOnDirectory ? 1 : 0;
    v.domainName = d.domain;
    v.country = d.city;
    v.longitude = d.longitude;
    v.latitude = d.latitude;
    v.converterLoHz = d.loAboveSignal ? -d.loHz : d.loHz;
    v.converterGainDb = d.gainDb;
    v.directoryHost = directoryHost;
    return v;
}

CoreAdapter::CoreAdapter(CMainWnd& core) : core_(core) {}

// Clears the listener installed through this adapter, so the core does not call it after the
// adapter is gone.
CoreAdapter::~CoreAdapter() { core_.Status().SetListener({}); }

void CoreAdapter::OnLoop(const std::function<void()>& fn) const {
    // Flush is relied on to wait for fn, which keeps the callers' reference captures valid.
    core_.Loop().Post(fn);
    core_.Loop().Flush();
}

const CLogRing& CoreAdapter::LogRing() const { return core_.Log().Ring(); }

StatusLabelTexts CoreAdapter::StatusLabels() const { return core_.Status().Labels(); }

AboutTexts CoreAdapter::Identity() const {
    const AboutIdentity id = core_.Status().Identity();
    return {id.serialNumber, id.hardwareVersion, id.softwareVersion, id.libraryVersion, id.intelProcessor};
}

ServSettingsDialogValues CoreAdapter::ServerSettings() const {
    const ServerSettingsValues v = core_.CurrentServerSettings();
    // Kept for ApplyServerSettings; before the first call it is empty.
    directoryHost_ = v.directoryHost;
    bool stored = false;
    // The password flag is read on the loop; the rest of the record comes from
    // CurrentServerSettings.
    OnLoop([&] { stored = core_.Settings().HasServerPassword(); });
    return ToDialogValues(v, stored);
}

SoftwareSettingsValues CoreAdapter::SoftwareSettings() const {
    SoftwareSettingsValues v;
    OnLoop([&] {
        const CStatus& s = core_.Settings();
        v.AudioLatency = s.AudioLatency;
        v.MouseWheelReverse = s.MouseWheelReverse;
        v.RecTime0125K = s.RecTime0125K;
        v.RecTime0250K = s.RecTime0250K;
        v.RecTime0500K = s.RecTime0500K;
        v.RecTime1000K = s.RecTime1000K;
        v.RecTime2000K = s.RecTime2000K;
        v.VComPort = s.VComPort;
        v.VBFilterTaps = s.VBFilterTaps;
        v.AGCRiseTime_ms = s.AGCRiseTime_ms;
        v.AMHighPass = s.AMHighPass;
        v.AMPostAGC = s.AMPostAGC;
        v.AGCThreshold = s.AGCThreshold;
        v.CWPitch = s.CWPitch;
        v.RTTYPitch = s.RTTYPitch;
        v.LevelBarPos = s.LevelBarPos;
        v.MkrUnits = s.MkrUnits;
        v.MkrLogInterval = s.MkrLogInterval;
        v.WFAgc = s.WFAgc;
        v.WFMode = s.WFMode;
    });
    return v;
}

void CoreAdapter::SetChangeListener(std::function<void()> listener) {
    if (!listener) {
        // An empty function removes the current listener instead of being wrapped.
        core_.Status().SetListener({});
        return;
    }
    // The status model's argument is dropped, so the listener only learns that something changed.
    core_.Status().SetListener([l = std::move(listener)](unsigned) { l(); });
}

void CoreAdapter::ApplyServerSettings(const ServSettingsDialogValues& values) {
    core_.ApplyServerSettings(FromDialogValues(values, directoryHost_));
}

void CoreAdapter::ApplySoftwareSettings(const SoftwareSettingsValues& v) {
    OnLoop([&] {
        CStatus& s = core_.Settings();
        s.AudioLatency = v.AudioLatency;
        s.MouseWheelReverse = v.MouseWheelReverse;
        s.RecTime0125K = v.RecTime0125K;
        s.RecTime0250K = v.RecTime0250K;
        s.RecTime0500K = v.RecTime0500K;
        s.RecTime1000K = v.RecTime1000K;
        s.RecTime2000K = v.RecTime2000K;
        s.VComPort = v.VComPort;
        s.VBFilterTaps = v.VBFilterTaps;
        s.AGCRiseTime_ms = v.AGCRiseTime_ms;
        s.AMHighPass = v.AMHighPass;
        s.AMPostAGC = v.AMPostAGC;
        s.AGCThreshold = v.AGCThreshold;
        s.CWPitch = v.CWPitch;
        s.RTTYPitch = v.RTTYPitch;
        s.LevelBarPos = v.LevelBarPos;
        s.MkrUnits = v.MkrUnits;
        s.MkrLogInterval = v.MkrLogInterval;
        s.WFAgc = v.WFAgc;
        s.WFMode = v.WFMode;
        // The server applies the demodulator, the AGC and the AM post-AGC switch: it has no
        // sound output, audio delay or serial port to re-apply.
        core_.SetDemodMode(s.DemIdx);
        // Without a DSP object, only the stored settings change.
        if (::CTolvaneDsp* dsp = core_.Dsp()) {
            dsp->SetAgcRiseTime(s.AGCRiseTime_ms);
            // The dialog's threshold is in millionths: 500 becomes 0.0005.
            dsp->SetAgcThreshold(s.AGCThreshold * 1e-6);
            dsp->SetAmPostAgc(s.AMPostAGC);
        }
    });
}

void CoreAdapter::SetBlacklistEnabled(bool on) { core_.SetBlacklistEnabled(on); }

BlacklistReload CoreAdapter::ReloadBlacklist() {
    BlacklistReload reload;
    // The core returns the rules and writes its note through the pointer.
    reload.rules = core_.ReloadBlacklist(&reload.note);
    return reload;
}

void CoreAdapter::SetWindowPosition(int x, int y) {
    CMainWnd& core = core_;
    // Only posted, not flushed, so x and y are copied and the core is captured by reference; the
    // call returns before the position is stored.
    core.Loop().Post([&core, x, y] {
        core.Settings().X = x;
        core.Settings().Y = y;
    });
}

void CoreAdapter::Shutdown() { core_.Shutdown(); }

}  // namespace server
