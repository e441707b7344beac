#pragma once

// The server's TCP server for the session: the plain server of the socket layer plus the
// session cipher and the server's message counter. Session messages start with the 14-byte
// header
//   offset 0  u32 stamp      the sender's session stamp
//   offset 4  u16 sequence   the sender's message counter
//   offset 6  u16 kind
//   offset 8  u16 length     whole message, header included
//   offset 10 u32 peerStamp  the stamp last received from the peer, 0 when none
// little-endian; the first 6 bytes are enciphered and every later byte scrambled.

#include <atomic>
#include <cstdint>
#include <string_view>

#include "engine/net/session_cipher.h"
#include "platform/net/tcp_server.h"

namespace server {

constexpr int kMessageHeaderBytes = 14;

// The stamps of a running session: the server's own (taken when it admitted the client)
// and the client's.
struct SessionStamps {
    std::uint32_t stamp;
    std::uint32_t peerStamp;
};

// Writes the header fields the sender owns (stamp, sequence, peer stamp) into a message.
void WriteMessageStamps(std::uint8_t* message, std::uint32_t stamp, std::uint16_t sequence,
                        std::uint32_t peerStamp);

// An address has at most one connection whose hand-shake is not done (the owner settles a
// connection once it is): a further connect from it meanwhile is closed at once, so that one
// address reconnecting in a loop cannot hold both records of the pool and keep every other
// client from even a refusal.
class CTolvaneTcpServer : public platform::CQmTcpServer {
public:
    // A pair that is not inverse modulo 2^48 - 1 is refused: the server then neither starts
    // nor sends, and CipherError() gives the text for the user.
    explicit CTolvaneTcpServer(cipher::ExponentPair exponents = cipher::kDefaultExponents);
    ~CTolvaneTcpServer() override;

    std::string_view CipherError() const { return cipher_.Error(); }

    // As the plain server's Start; 0 also when the cipher pair was refused.
    int Start(int port, const char* bindAddress = nullptr);

    // Completes and sends one session message whose kind and length the caller has written.
    // With stamps: the session's; without (nullptr): the current time and peer stamp 0. The
    // sequence field takes the server's counter, which then advances (16-bit wrap). The
    // message is enciphered in place, so the caller's bytes are cipher text afterwards.
    // 1 sent; 0 not sent (length below 14, refused cipher, or the send failed).
    // Any thread may call it, also several at once.
    int SendMessage(platform::CQmConnectionDescriptor* descriptor, std::uint8_t* message, int length,
                    const SessionStamps* stamps);

    // Deciphers a received message in place. 1 done; 0 for fewer than 6 bytes or a refused
    // cipher, the bytes unchanged.
    int DecipherMessage(std::uint8_t* message, int length) const;

    // The sequence number the next message will carry.
    std::uint16_t NextSequence() const { return sequence_.load(); }

private:
    SessionCipher cipher_;
    std::atomic<std::uint16_t> sequence_{0};
};

}  // namespace server
