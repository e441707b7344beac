#pragma once

// IPv4 addresses as the server's admission code keeps them: 32 bits in network order, as
// sockaddr_in holds them.

#include <bit>
#include <cstdint>
#include <string>

namespace server {

// Network order to host order, and back.
constexpr std::uint32_t SwapIpv4Order(std::uint32_t address) {
    if constexpr (std::endian::native == std::endian::big) return address;
    return address >> 24 | (address >> 8 & 0xFF00u) | (address << 8 & 0xFF0000u) | address << 24;
}

// The dotted text of an address in network order ("127.0.0.1").
std::string DottedAddress(std::uint32_t addressNetworkOrder);

}  // namespace server
