#include "server/ipv4_address.h"

namespace server {

std::string DottedAddress(std::uint32_t addressNetworkOrder) {
    const std::uint32_t a = SwapIpv4Order(addressNetworkOrder);
    std::string text;
    text.reserve(15);
    for (int shift = 24; shift >= 0; shift -= 8) {
        text += std::to_string(a >> shift & 255u);
        if (shift) text += '.';
    }
    return text;
}

}  // namespace server
