/*
 * Converts between dotted-decimal text and IPv4 addresses in network byte order. ParseDottedQuad
 * builds the value in host order, most significant part first, and converts it once at the end;
 * IsDottedQuad reduces that result to 1 or 0.
 */
#include "platform/net/ipv4.h"

#include <arpa/inet.h>

namespace platform {

std::optional<std::uint32_t> ParseDottedQuad(std::string_view text) {
    std::uint32_t hostOrder = 0;
    std::size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        int value = 0;
        int digits = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            // A fourth digit is refused at once, so "0001" fails and value never passes 999.
            if (++digits > 3) return std::nullopt;
            value = value * 10 + (text[pos] - '0');
            ++pos;
        }
        if (digits == 0 || value > 255) return std::nullopt;
        hostOrder = (hostOrder << 8) | static_cast<std::uint32_t>(value);
        if (part < 3) {
            if (pos >= text.size() || text[pos] != '.') return std::nullopt;
            ++pos;
        }
    }
    if (pos != text.size()) return std::nullopt;
    return htonl(hostOrder);
}

int IsDottedQuad(std::string_view text) { return ParseDottedQuad(text) ? 1 : 0; }

std::string Ipv4Text(std::uint32_t address) {
    in_addr a{};
    a.s_addr = address;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

}  // namespace platform
