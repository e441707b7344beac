#pragma once

// What the server's window and dialogs need of the server core: the status labels' texts, the
// log ring, the receiver's identity for the About box, the settings the dialogs edit, and the
// actions the window's buttons and dialogs take. The window never changes the core's state
// itself: each action is handed to the core, which runs it on its control loop. The core
// calls the change listener from any thread when a label or the log changed; the window then
// refreshes on the GUI thread.

#include <array>
#include <functional>
#include <string>

#include "server/log_ring.h"

namespace server {

// The six status labels, in the window's order: tuned frequency, demodulator, sample rate
// (top row); UTC date, UTC time, data rate (bottom row).
using StatusLabelTexts = std::array<std::string, 6>;

// The About box's four texts and the processor type, as shown.
struct AboutTexts {
    std::string serialNumber;
    std::string hardwareVersion;
    std::string softwareVersion;
    std::string libraryVersion;
    bool intelProcessor = true;
};

// A reload of the blacklist file, as the server settings dialog reports it.
struct BlacklistReload {
    int rules = 0;
    // The log's line on a file read in part or not at all; empty when read whole (or missing).
    std::string note;
};

// The server values the server settings dialog edits.
struct ServSettingsDialogValues {
    int mode = 0;  // 0 LAN, 1 ADSL, 2 GPRS
    std::string nickname;
    int port = 8014;
    bool bindToAddress = false;
    std::string bindAddress;
    std::string welcome;
    bool passwordStored = false;  // in: a password is stored
    std::string newPassword;      // out: empty keeps the stored one
    bool allowUnauthenticated = false;
    int sessionTimeoutMin = 0;
    int reconnectionMin = 2;
    bool listOnDirectory = false;
    std::string domain;
    std::string city;
    std::string longitude;
    std::string latitude;
    int loHz = 0;                // magnitude of the down-converter's LO offset
    bool loAboveSignal = false;  // "RF < LO": the offset is stored negative
    double gainDb = 0;
};

// The software settings the server keeps (the receiver program's dialog less the audio
// stream delay and FM de-emphasis). Edits and list indexes as stored.
struct SoftwareSettingsValues {
    int AudioLatency = 9;
    int MouseWheelReverse = 0;
    int RecTime0125K = 15;
    int RecTime0250K = 15;
    int RecTime0500K = 15;
    int RecTime1000K = 10;
    int RecTime2000K = 5;
    int VComPort = 10;
    int VBFilterTaps = 128;
    int AGCRiseTime_ms = 25;
    int AMHighPass = 100;
    int AMPostAGC = 0;
    int AGCThreshold = 2;
    int CWPitch = 600;
    int RTTYPitch = 1360;
    int LevelBarPos = 0;
    int MkrUnits = 0;
    int MkrLogInterval = 3;
    int WFAgc = 2;
    int WFMode = 1;
    friend bool operator==(const SoftwareSettingsValues&, const SoftwareSettingsValues&) = default;
};

class ServerViewCore {
public:
    virtual ~ServerViewCore() = default;

    // ---- Read by the GUI thread. ----
    virtual const CLogRing& LogRing() const = 0;
    virtual StatusLabelTexts StatusLabels() const = 0;
    virtual AboutTexts Identity() const = 0;
    virtual ServSettingsDialogValues ServerSettings() const = 0;
    virtual SoftwareSettingsValues SoftwareSettings() const = 0;
    // Called from any thread after a label or the log changed; empty to stop.
    virtual void SetChangeListener(std::function<void()> listener) = 0;

    // ---- Actions. ----
    // Stops the server, stores the values (the LO negative when above the signal) and
    // starts the server again with them.
    virtual void ApplyServerSettings(const ServSettingsDialogValues& values) = 0;
    // Stores the software settings and re-applies the demodulator, the AGC rise time and
    // threshold and the AM post-AGC switch; nothing else.
    virtual void ApplySoftwareSettings(const SoftwareSettingsValues& values) = 0;
    // The IP filter: on reloads the rules from the blacklist file, off clears them.
    virtual void SetBlacklistEnabled(bool on) = 0;
    // Reloads the rules: how many were read, and what of the file was not.
    virtual BlacklistReload ReloadBlacklist() = 0;
    // The window's top-left screen position, kept as the stored window position.
    virtual void SetWindowPosition(int x, int y) = 0;
    // The exit button: stops the input and the server, saves the settings, closes the log.
    virtual void Shutdown() = 0;
};

}  // namespace server
