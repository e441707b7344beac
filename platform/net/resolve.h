#pragma once

// Name resolution for IPv4 peers: the system resolver, asked for IPv4 addresses only. It may
// block for as long as the system's resolver takes (seconds when a name server does not
// answer), so callers run it off any thread that must stay responsive.

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The first IPv4 address (network byte order) the system gives for a host name or dotted
// quad; nothing when the name is empty or does not resolve to an IPv4 address.
std::optional<std::uint32_t> ResolveIpv4(const std::string& host);

}  // namespace platform
