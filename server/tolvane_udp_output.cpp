/*
 * Sends directory announcements over UDP. Each fixed 166-byte message gets the current time as its
 * stamp and the next value of the output's own atomic counter, and is then enciphered in place.
 */
#include "server/tolvane_udp_output.h"

#include <ctime>

#include "server/tolvane_tcp_server.h"

namespace server {

CTolvaneUdpOutput::CTolvaneUdpOutput(cipher::ExponentPair exponents) : cipher_(exponents) {}

int CTolvaneUdpOutput::SendAnnouncement(std::uint8_t* message) {
    if (!cipher_.Valid()) return 0;
    // Read back so that the caller's peer stamp survives the rewrite of bytes 10 to 13.
    const std::uint32_t peerStamp = static_cast<std::uint32_t>(message[10]) |
                                    static_cast<std::uint32_t>(message[11]) << 8 |
                                    static_cast<std::uint32_t>(message[12]) << 16 |
                                    static_cast<std::uint32_t>(message[13]) << 24;
    WriteMessageStamps(message, static_cast<std::uint32_t>(std::time(nullptr)), sequence_.fetch_add(1),
                       peerStamp);
    cipher_.EncryptMessage(message, kAnnouncementBytes);
    return Send(message, kAnnouncementBytes);
}

}  // namespace server
