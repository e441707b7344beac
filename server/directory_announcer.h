#pragma once

// The server's announcements to the directory service: every 30 s, while the server runs
// and listing is on, one 166-byte DirectoryAnnounce to the directory's address, UDP port
// 8010. The directory's host name is a setting (empty: no announcements); it is resolved
// once at start and again every 60 s, off the control loop, since a resolver that waits on a
// silent name server would stall the sessions. Only a successful first resolution opens the
// output: after a failed one the server stays unlisted until the next start, as its log line
// says; later resolutions only follow a changed address.
//
// Everything but Start, Stop and Settle runs on the control loop's thread, which is also the
// only thread that reads the settings record here.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "engine/control/cipher_exponents.h"
#include "platform/net/resolve.h"
#include "server/tolvane_udp_output.h"

namespace server {

class CControlLoop;
class CStatus;

constexpr int kDirectoryPort = 8010;
constexpr int kDirectoryTimer = 10;  // announcement
constexpr int kDirectoryPeriodMs = 30000;
constexpr int kDirectoryResolveTimer = 11;  // re-resolution of the directory host
constexpr int kDirectoryResolvePeriodMs = 60000;

// What the announcer asks of the server core; called on the control loop's thread.
class IDirectoryState {
public:
    virtual ~IDirectoryState() = default;
    virtual bool ServerRunning() const = 0;
    // True while a client's connection is admitted.
    virtual bool ClientAdmitted() const = 0;
};

// Fills the 166 bytes of a DirectoryAnnounce in plain text: kind 100, length 166, stamp,
// sequence and peer stamp 0 (the output writes the first two), then the server's identity
// from the settings record; text fields are zero-padded and unterminated when full.
void BuildDirectoryAnnounce(const CStatus& settings, bool clientConnected, std::uint8_t* message);

class CDirectoryAnnouncer {
public:
    // The IPv4 address (network order) of a host name, or nothing. Runs on a thread of its own.
    using Resolver = std::function<std::optional<std::uint32_t>(const std::string& host)>;
    using LogFunction = std::function<void(std::string_view text, bool highlight)>;

    // Everything given outlives the announcer. The resolver is the system's unless a test
    // gives its own; the port is the directory's (tests aim at a listener of their own).
    CDirectoryAnnouncer(CControlLoop* loop, const CStatus* settings, IDirectoryState* state,
                        LogFunction log, Resolver resolver = platform::ResolveIpv4,
                        int port = kDirectoryPort,
                        cipher::ExponentPair exponents = cipher::kDefaultExponents);
    // Stop.
    ~CDirectoryAnnouncer();

    CDirectoryAnnouncer(const CDirectoryAnnouncer&) = delete;
    CDirectoryAnnouncer& operator=(const CDirectoryAnnouncer&) = delete;

    // At the server's creation, from any thread: starts the announcement timer, and with
    // listing on the first resolution and the re-resolution timer. An empty host name logs
    // one line and announces nothing.
    void Start();

    // Kills both timers and waits for a resolution in flight. Not on the loop's thread.
    void Stop();

    // Waits until a resolution started before the call has ended and its result has been
    // applied. Not on the loop's thread.
    void Settle();

    // The directory's address as dotted text (empty until resolved) and whether the output
    // was opened; on the loop's thread, or after Settle.
    const std::string& Address() const { return address_; }
    bool Listed() const { return listed_; }

private:
    void StartOnLoop();
    void Announce();
    void Resolve(bool first);
    void OnResolved(bool first, std::optional<std::uint32_t> address);
    void JoinWorker();

    CControlLoop* const loop_;
    const CStatus* const settings_;
    IDirectoryState* const state_;
    const LogFunction log_;
    const Resolver resolver_;
    const int port_;
    CTolvaneUdpOutput output_;

    // On the loop's thread only.
    std::string host_;
    std::string address_;
    bool listed_ = false;

    std::atomic<bool> stopped_{false};
    std::atomic<bool> resolving_{false};
    std::mutex workerLock_;  // guards worker_ between the loop's thread and Stop or Settle
    std::thread worker_;
};

}  // namespace server
