#pragma once

// The server's announcements to the directory service: every 30 s, while the server runs
// and listing is on, one 166-byte DirectoryAnnounce to the directory's address, UDP port
// 8010. The directory's host name is a setting (empty: no announcements); it is resolved
// once at start and again every 60 s, off the control loop, since a resolver that waits on a
// silent name server would stall the sessions; a resolution in flight is abandoned at Stop, so
// that the server's exit never waits on one either (platform::Ipv4Lookup). Only a successful
// first resolution opens the output: after a failed one the server stays unlisted until the
// next start, as its log line says; later resolutions only follow a changed address.
//
// Everything but Start, Stop and Settle runs on the control loop's thread, which is also the
// only thread that reads the settings record here.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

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
    // The IPv4 address (network order) of a host name, or nothing. Runs on a lookup's thread,
    // which keeps it until the resolution ends, even after Stop.
    using Resolver = platform::Ipv4Resolver;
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

    // Kills both timers and abandons a resolution in flight: it waits for no name server, and
    // nothing of the resolution reaches the announcer once it has returned. Not on the loop's
    // thread.
    void Stop();

    // Waits until a resolution started before the call has ended and its result has been
    // applied, however long its resolver takes. Not on the loop's thread.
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
    // Abandons the lookup of a resolution in flight, or ends that of one that has ended.
    void DropLookup();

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
    // Guards both below between the loop's thread, the lookup's, and Stop or Settle. Never
    // held while a lookup is made or destroyed, which may call or wait for its answer.
    std::mutex lookupLock_;
    std::condition_variable resolved_;
    bool resolving_ = false;  // from a resolution's start until its answer is posted
    std::unique_ptr<platform::Ipv4Lookup> lookup_;
};

}  // namespace server
