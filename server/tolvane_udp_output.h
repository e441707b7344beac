#pragma once

// The server's output of its directory announcements: a UDP output that completes the
// header of each 166-byte announcement and enciphers it with the session cipher.

#include <atomic>
#include <cstdint>
#include <string_view>

#include "engine/net/session_cipher.h"
#include "platform/net/udp_output.h"

namespace server {

class CTolvaneUdpOutput : public platform::CQmUdpOutput {
public:
    static constexpr int kAnnouncementBytes = 166;

    // A refused pair (see CTolvaneTcpServer) makes every announcement fail.
    explicit CTolvaneUdpOutput(cipher::ExponentPair exponents = cipher::kDefaultExponents);

    std::string_view CipherError() const { return cipher_.Error(); }

    // message: 166 bytes whose kind, length and peer stamp (0) the caller has written. Sets
    // the stamp to the current time and the sequence to the output's counter (which then
    // advances), enciphers in place and sends. 1 sent, 0 not.
    int SendAnnouncement(std::uint8_t* message);

private:
    SessionCipher cipher_;
    std::atomic<std::uint16_t> sequence_{0};
};

}  // namespace server
