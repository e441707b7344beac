#pragma once

// Name resolution for IPv4 peers: the system resolver, asked for IPv4 addresses only. A lookup
// may take as long as the system's resolver takes (seconds when a name server does not
// answer, for ever when its configuration waits on something that never comes), so a thread
// that must stay responsive either runs ResolveIpv4 on a thread of its own or starts an
// Ipv4Lookup, which no thread of ours waits for.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// The first IPv4 address (network byte order) the system gives for a host name or dotted
// quad; nothing when the name is empty or does not resolve to an IPv4 address.
std::optional<std::uint32_t> ResolveIpv4(const std::string& host);

// What a lookup found: ResolveIpv4's answer.
using Ipv4Found = std::function<void(std::optional<std::uint32_t> address)>;

// What a lookup asks in place of ResolveIpv4 (a test's stand-in for the system's resolver).
using Ipv4Resolver = std::function<std::optional<std::uint32_t>(const std::string& host)>;

// ResolveIpv4 run on a thread of its own ("lookup"): `found` is called once with its answer,
// on that thread; for a numeric address or an empty name on the caller's, before the
// constructor returns. Destroying the lookup abandons it: `found` is not called once the
// destructor has returned (it waits for a call under way, which must therefore not destroy the
// lookup itself), and joins the thread of a lookup that has answered. A lookup that has not
// answered, which nothing can stop once a name server has been asked, goes on unseen, and its
// thread is joined once it has ended (at a later lookup's start or end), or left to the end of
// the process. So neither a window nor the end of a program ever waits on a name server.
class Ipv4Lookup {
public:
    Ipv4Lookup(const std::string& host, Ipv4Found found);
    // The same with `resolve` asked in place of ResolveIpv4, always on the lookup's thread (a
    // numeric address and an empty name too). The thread keeps its copy of `resolve` until it
    // ends, abandoned or not: what `resolve` refers to must outlive the call.
    Ipv4Lookup(const std::string& host, Ipv4Found found, Ipv4Resolver resolve);
    ~Ipv4Lookup();
    Ipv4Lookup(const Ipv4Lookup&) = delete;
    Ipv4Lookup& operator=(const Ipv4Lookup&) = delete;

    struct Request;

private:
    void Begin(const std::string& host, Ipv4Resolver resolve);

    std::shared_ptr<Request> request_;
};

// Starts a lookup of `host` that calls `found` as an Ipv4Lookup does (which it may return; null
// when there is nothing to abandon): how a window that looks names up starts its lookups.
using Ipv4LookupStart =
    std::function<std::unique_ptr<Ipv4Lookup>(const std::string& host, Ipv4Found found)>;

}  // namespace platform
