#include "platform/net/resolve.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/thread_name.h"

namespace platform {

namespace {

addrinfo Ipv4Hints(int flags) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = flags;
    return hints;
}

// The first IPv4 address of a list that getaddrinfo gave; frees the list.
std::optional<std::uint32_t> TakeFirstIpv4(addrinfo* found) {
    std::optional<std::uint32_t> address;
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(sockaddr_in)) {
            address = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
            break;
        }
    }
    if (found != nullptr) freeaddrinfo(found);
    return address;
}

}  // namespace

std::optional<std::uint32_t> ResolveIpv4(const std::string& host) {
    if (host.empty()) return std::nullopt;
    const addrinfo hints = Ipv4Hints(0);
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return std::nullopt;
    return TakeFirstIpv4(found);
}

// A lookup's state, shared by its owner and its thread.
struct Ipv4Lookup::Request {
    std::mutex lock;
    Ipv4Found found;  // empty once called or abandoned
    bool answered = false;  // found has been called: the thread is at its end
    std::atomic<bool> ended{false};
    std::thread thread;
};

namespace {

using Request = Ipv4Lookup::Request;

void Call(Request& request, std::optional<std::uint32_t> address) {
    const std::lock_guard<std::mutex> hold(request.lock);
    if (!request.found) return;
    const Ipv4Found found = std::exchange(request.found, nullptr);
    request.answered = true;
    found(address);
}

// The threads of abandoned lookups that had not ended: each is joined once it has, at the
// next lookup's start or end; one that never ends is left to the end of the process. Never
// destroyed, for that reason.
std::mutex gAbandonedLock;
std::vector<std::shared_ptr<Request>>& Abandoned() {
    static auto* abandoned = new std::vector<std::shared_ptr<Request>>;
    return *abandoned;
}

// Joins the threads of the abandoned lookups that have ended, once `more` (a lookup just
// abandoned, or null) has joined them.
void JoinEnded(std::shared_ptr<Request> more) {
    std::vector<std::shared_ptr<Request>> ended;
    {
        const std::lock_guard<std::mutex> hold(gAbandonedLock);
        std::vector<std::shared_ptr<Request>>& abandoned = Abandoned();
        if (more) abandoned.push_back(std::move(more));
        for (auto it = abandoned.begin(); it != abandoned.end();) {
            if ((*it)->ended.load()) {
                ended.push_back(std::move(*it));
                it = abandoned.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Each has set `ended` as its last step: the joins wait for no lookup.
    for (const std::shared_ptr<Request>& r : ended) r->thread.join();
}

}  // namespace

Ipv4Lookup::Ipv4Lookup(const std::string& host, Ipv4Found found)
    : request_(std::make_shared<Request>()) {
    request_->found = std::move(found);
    // A numeric address, or no name at all, asks no name server.
    const addrinfo numeric = Ipv4Hints(AI_NUMERICHOST);
    addrinfo* list = nullptr;
    if (host.empty() || getaddrinfo(host.c_str(), nullptr, &numeric, &list) == 0) {
        Call(*request_, host.empty() ? std::nullopt : TakeFirstIpv4(list));
        request_->ended.store(true);
        return;
    }
    Begin(host, ResolveIpv4);
}

Ipv4Lookup::Ipv4Lookup(const std::string& host, Ipv4Found found, Ipv4Resolver resolve)
    : request_(std::make_shared<Request>()) {
    request_->found = std::move(found);
    Begin(host, std::move(resolve));
}

void Ipv4Lookup::Begin(const std::string& host, Ipv4Resolver resolve) {
    JoinEnded(nullptr);
    // The thread holds the state it shares: an abandoned lookup writes only there.
    request_->thread = std::thread([request = request_, host, resolve = std::move(resolve)] {
        NameCurrentThread("lookup");
        Call(*request, resolve(host));
        request->ended.store(true);
    });
}

Ipv4Lookup::~Ipv4Lookup() {
    bool answered;
    {
        const std::lock_guard<std::mutex> hold(request_->lock);
        request_->found = nullptr;
        answered = request_->answered;
    }
    if (!request_->thread.joinable()) return;
    // A lookup that has answered has nothing left to wait for: its thread is joined here.
    if (answered || request_->ended.load()) {
        request_->thread.join();
        JoinEnded(nullptr);
        return;
    }
    JoinEnded(std::move(request_));
}

}  // namespace platform
