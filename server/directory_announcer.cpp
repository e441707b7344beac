/*
 * Builds the directory's announcement record and drives its sending from the control loop. Start
 * posts StartOnLoop, which arms the announcement timer and, with listing on and a host set, starts
 * a first resolution and arms the re-resolution timer. Each resolution runs in a
 * platform::Ipv4Lookup whose callback posts OnResolved to the loop and then clears resolving_
 * under lookupLock_. Every loop-side step returns at once when stopped_ is set, so work queued
 * before Stop does nothing after it.
 */
#include "server/directory_announcer.h"

#include <cassert>

#include "engine/net/session_messages.h"
#include "platform/net/ipv4.h"
#include "server/control_loop.h"
#include "server/status.h"

namespace server {

// Stores fill bytes 6 to 165; bytes 0 to 5 and 10 to 13 stay zero from the fill. The serial, mode
// and port keep only their low 16 bits.
void BuildDirectoryAnnounce(const CStatus& s, bool clientConnected, std::uint8_t* m) {
    using namespace session;
    std::fill(m, m + CTolvaneUdpOutput::kAnnouncementBytes, std::uint8_t{0});
    StoreU16(m + 6, DirectoryAnnounceKind);
    StoreU16(m + 8, static_cast<std::uint16_t>(CTolvaneUdpOutput::kAnnouncementBytes));
    StoreU16(m + 14, static_cast<std::uint16_t>(s.ReceiverSerial.load()));
    StoreU16(m + 16, static_cast<std::uint16_t>(s.ServerMode));
    StoreText(m + 18, 16, s.ServerNickName);
    StoreText(m + 34, 64, s.ServerDomainName);
    StoreU16(m + 98, static_cast<std::uint16_t>(s.ServerPort));
    StoreText(m + 100, 32, s.ServerCountry);
    StoreText(m + 132, 16, s.ServerLong);
    StoreText(m + 148, 16, s.ServerLat);
    m[164] = static_cast<std::uint8_t>(s.ServerAllowUnaut & 0xFF);
    m[165] = clientConnected ? 1 : 0;
}

CDirectoryAnnouncer::CDirectoryAnnouncer(CControlLoop* loop, const CStatus* settings,
                                         IDirectoryState* state, LogFunction log, Resolver resolver,
                                         int port, cipher::ExponentPair exponents)
    : loop_(loop),
      settings_(settings),
      state_(state),
      log_(std::move(log)),
      resolver_(std::move(resolver)),
      port_(port),
      output_(exponents) {}

CDirectoryAnnouncer::~CDirectoryAnnouncer() { Stop(); }

void CDirectoryAnnouncer::Start() {
    // Cleared before posting so the queued start passes its check; a Stop after this sets it
    // again, and that start then does nothing.
    stopped_.store(false);
    loop_->Post([this] { StartOnLoop(); });
}

void CDirectoryAnnouncer::StartOnLoop() {
    if (stopped_.load()) return;
    // The announcement timer is armed even with listing off; Announce checks listing on every
    // tick.
    loop_->SetTimer(kDirectoryTimer, kDirectoryPeriodMs, [this] { Announce(); });
    if (settings_->ServerListOnDir == 0) return;
    host_ = settings_->DirectoryHost;
    if (host_.empty()) {
        log_("No directory host is set: this server will not be listed on the Tolvane Directory",
             false);
        return;
    }
    Resolve(true);
    loop_->SetTimer(kDirectoryResolveTimer, kDirectoryResolvePeriodMs, [this] { Resolve(false); });
}

void CDirectoryAnnouncer::Stop() {
    assert(!loop_->OnLoopThread());
    stopped_.store(true);
    // A start or timer task still queued or running ends first: a start already past its
    // stop check arms both timers, so they are killed only after it. The lookup is abandoned
    // next, and a result it posted before that has been dropped before this returns.
    loop_->Flush();
    loop_->KillTimer(kDirectoryTimer);
    loop_->KillTimer(kDirectoryResolveTimer);
    DropLookup();
    {
        std::lock_guard<std::mutex> guard(lookupLock_);
        resolving_ = false;  // an abandoned resolution never answers: the next start resolves
    }
    // Wakes a Settle that waits on the abandoned resolution.
    resolved_.notify_all();
    loop_->Flush();
}

void CDirectoryAnnouncer::Settle() {
    assert(!loop_->OnLoopThread());
    // The first Flush lets a queued start set resolving_ before it is waited on; the last Flush
    // runs the OnResolved that the answer posted.
    loop_->Flush();
    {
        std::unique_lock<std::mutex> guard(lookupLock_);
        resolved_.wait(guard, [this] { return !resolving_; });
    }
    loop_->Flush();
}

void CDirectoryAnnouncer::DropLookup() {
    // The lookup is moved out under the lock and destroyed when the function returns, after the
    // guard's scope, since its end may wait for a callback that takes lookupLock_.
    std::unique_ptr<platform::Ipv4Lookup> lookup;
    {
        std::lock_guard<std::mutex> guard(lookupLock_);
        lookup = std::move(lookup_);
    }
}

void CDirectoryAnnouncer::Announce() {
    if (stopped_.load()) return;
    if (!state_->ServerRunning() || settings_->ServerListOnDir != 1 || !listed_ || address_.empty())
        return;
    // Rebuilt on every tick, so changed settings and a newly admitted client show in the next
    // announcement.
    std::uint8_t message[CTolvaneUdpOutput::kAnnouncementBytes];
    BuildDirectoryAnnounce(*settings_, state_->ClientAdmitted(), message);
    output_.SendAnnouncement(message);
}

void CDirectoryAnnouncer::Resolve(bool first) {
    if (stopped_.load()) return;
    {
        // A resolution that still waits on its name server keeps its turn; this one is skipped.
        std::lock_guard<std::mutex> guard(lookupLock_);
        if (resolving_) return;
        resolving_ = true;
    }
    DropLookup();  // the last one has answered
    auto lookup = std::make_unique<platform::Ipv4Lookup>(
        host_,
        [this, first](std::optional<std::uint32_t> address) {
            // Posting before clearing resolving_ means that once Settle sees it false, the result
            // is already queued for its last Flush.
            loop_->Post([this, first, address] { OnResolved(first, address); });
            {
                std::lock_guard<std::mutex> guard(lookupLock_);
                resolving_ = false;
            }
            resolved_.notify_all();
        },
        resolver_);
    std::lock_guard<std::mutex> guard(lookupLock_);
    lookup_ = std::move(lookup);
}

void CDirectoryAnnouncer::OnResolved(bool first, std::optional<std::uint32_t> address) {
    if (stopped_.load()) return;
    if (first) {
        // Listing needs both an address and an output that opens (Init gives 1).
        if (address && output_.Init(platform::Ipv4Text(*address).c_str(), port_) == 1) {
            address_ = platform::Ipv4Text(*address);
            listed_ = true;
        } else {
            log_("Failed to resolve the domain name of the Tolvane Directory server", false);
            log_("This server will not be listed on the Tolvane Directory", false);
        }
        return;
    }
    // A later failure keeps the last address and leaves the output as it is.
    if (!address) {
        log_("Tolvane Directory server is unreachable", false);
        return;
    }
    // After a failed first resolution the output stays closed until the next start.
    if (!listed_) return;
    const std::string text = platform::Ipv4Text(*address);
    if (text == address_) return;
    log_("Updating server map IP (" + address_ + " -> " + text + ")", false);
    address_ = text;
    output_.SetDestination(address_.c_str(), port_);
}

}  // namespace server
