#include "server/directory_announcer.h"

#include <cassert>

#include "engine/net/session_messages.h"
#include "platform/net/ipv4.h"
#include "platform/thread_name.h"
#include "server/control_loop.h"
#include "server/status.h"

namespace server {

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
    stopped_.store(false);
    loop_->Post([this] { StartOnLoop(); });
}

void CDirectoryAnnouncer::StartOnLoop() {
    if (stopped_.load()) return;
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
    // stop check arms both timers, so they are killed only after it. The worker is joined
    // next, and its posted result has been dropped before this returns.
    loop_->Flush();
    loop_->KillTimer(kDirectoryTimer);
    loop_->KillTimer(kDirectoryResolveTimer);
    JoinWorker();
    loop_->Flush();
}

void CDirectoryAnnouncer::Settle() {
    assert(!loop_->OnLoopThread());
    loop_->Flush();
    JoinWorker();
    loop_->Flush();
}

void CDirectoryAnnouncer::JoinWorker() {
    std::lock_guard<std::mutex> guard(workerLock_);
    if (worker_.joinable()) worker_.join();
}

void CDirectoryAnnouncer::Announce() {
    if (stopped_.load()) return;
    if (!state_->ServerRunning() || settings_->ServerListOnDir != 1 || !listed_ || address_.empty())
        return;
    std::uint8_t message[CTolvaneUdpOutput::kAnnouncementBytes];
    BuildDirectoryAnnounce(*settings_, state_->ClientAdmitted(), message);
    output_.SendAnnouncement(message);
}

void CDirectoryAnnouncer::Resolve(bool first) {
    if (stopped_.load()) return;
    // A resolution that still waits on its name server keeps its turn; this one is skipped.
    if (resolving_.exchange(true)) return;
    std::lock_guard<std::mutex> guard(workerLock_);
    if (worker_.joinable()) worker_.join();  // done: it cleared resolving_ as its last step
    worker_ = std::thread([this, first, host = host_] {
        platform::NameCurrentThread("announce");
        const std::optional<std::uint32_t> address = resolver_(host);
        loop_->Post([this, first, address] { OnResolved(first, address); });
        resolving_.store(false);
    });
}

void CDirectoryAnnouncer::OnResolved(bool first, std::optional<std::uint32_t> address) {
    if (stopped_.load()) return;
    if (first) {
        if (address && output_.Init(platform::Ipv4Text(*address).c_str(), port_) == 1) {
            address_ = platform::Ipv4Text(*address);
            listed_ = true;
        } else {
            log_("Failed to resolve the domain name of the Tolvane Directory server", false);
            log_("This server will not be listed on the Tolvane Directory", false);
        }
        return;
    }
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
