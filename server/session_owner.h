#pragma once

// What the session object needs of the server's window core: its log, the client's
// receiver settings, the window's session timers and the controller's keep-alive flag.
// Every call but AddLogLine comes from the control loop's thread.

#include <string_view>

#include "engine/net/session_messages.h"

namespace server {

// Window timers the session starts and kills.
constexpr int kKeepAliveTimer = 5;  // 15 s keep-alive check, from the hand-shake's end
constexpr int kKeepAlivePeriodMs = 15000;
constexpr int kLastConnectionsTimer = 9;  // 10 s last-connections tick, while the server runs
constexpr int kLastConnectionsPeriodMs = 10000;

class ISessionOwner {
public:
    virtual ~ISessionOwner() = default;

    // One line of the server's log; highlight picks the pane's second colour. Any thread.
    virtual void AddLogLine(std::string_view text, bool highlight) = 0;

    // Copies the client's receiver settings into the settings record and applies them. The
    // session has checked every field that becomes an index, a divisor or a rate.
    virtual void ApplyClientConfig(const session::ClientConfig& config) = 0;

    // The window's part of a session start: its session timers (S-meter, status, data rate
    // with the expiry check), and the ADC options, attenuator and preselector re-applied to
    // the receiver.
    virtual void StartSession() = 0;

    // The window's timers by id (see above).
    virtual void StartTimer(int id, int periodMs) = 0;
    virtual void KillTimer(int id) = 0;

    // Takes and clears the controller's keep-alive flag: 1 when the client's keep-alive (or
    // a session start) came since the last call, else 0.
    virtual int TakeKeepAlive() = 0;
};

}  // namespace server
