#pragma once

// IPv4 addresses as the socket classes pass them around: the address in network byte order
// and the port in host order, so that no caller needs the system's socket headers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct Ipv4Endpoint {
    std::uint32_t address = 0;  // network byte order
    int port = 0;               // host byte order
};

// 1 when the text is an IPv4 address in dotted-decimal form: exactly four parts of one to
// three decimal digits, each at most 255 (leading zeros allowed and read as decimal, so
// "010" is 10), separated by single dots, nothing before or after. Else 0.
int IsDottedQuad(std::string_view text);

// The address of a dotted quad (the rules above), in network byte order; nothing otherwise.
std::optional<std::uint32_t> ParseDottedQuad(std::string_view text);

// "a.b.c.d" of an address in network byte order.
std::string Ipv4Text(std::uint32_t address);

}  // namespace platform
