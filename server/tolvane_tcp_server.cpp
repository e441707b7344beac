/*
 * Completes and enciphers session messages for the TCP server, which accepts only one pending
 * hand-shake per address. WriteMessageStamps writes the header fields the sender owns, low byte
 * first. SendMessage picks the stamps, takes a sequence from the shared atomic counter, enciphers
 * the message in place and passes it to the base Send. DecipherMessage reverses the cipher on
 * received bytes. Start and SendMessage return 0 when the cipher refused its pair.
 */
#include "server/tolvane_tcp_server.h"

#include <ctime>

namespace server {

namespace {

void PutU16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void PutU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

// Bytes 6 to 9 (kind and length) stay as the caller wrote them.
void WriteMessageStamps(std::uint8_t* message, std::uint32_t stamp, std::uint16_t sequence,
                        std::uint32_t peerStamp) {
    PutU32(message, stamp);
    PutU16(message + 4, sequence);
    PutU32(message + 10, peerStamp);
}

CTolvaneTcpServer::CTolvaneTcpServer(cipher::ExponentPair exponents) : cipher_(exponents) {
    SetOnePendingPerAddress(true);
}

// The callbacks may reach the owner through this object: stop before it goes.
CTolvaneTcpServer::~CTolvaneTcpServer() { Stop(); }

int CTolvaneTcpServer::Start(int port, const char* bindAddress) {
    if (!cipher_.Valid()) return 0;
    return CQmTcpServer::Start(port, bindAddress);
}

int CTolvaneTcpServer::SendMessage(platform::CQmConnectionDescriptor* descriptor,
                                   std::uint8_t* message, int length, const SessionStamps* stamps) {
    if (!cipher_.Valid() || length < kMessageHeaderBytes) return 0;
    const SessionStamps s = stamps ? *stamps : SessionStamps{static_cast<std::uint32_t>(std::time(nullptr)), 0};
    // fetch_add is atomic, so concurrent senders get distinct sequence numbers; after 65535 the
    // next one is 0.
    WriteMessageStamps(message, s.stamp, sequence_.fetch_add(1), s.peerStamp);
    cipher_.EncryptMessage(message, static_cast<std::size_t>(length));
    return Send(descriptor, message, length);
}

int CTolvaneTcpServer::DecipherMessage(std::uint8_t* message, int length) const {
    if (length < 0) return 0;
    return cipher_.DecryptMessage(message, static_cast<std::size_t>(length)) ? 1 : 0;
}

}  // namespace server
