/*
 * Frames session messages for the server: a SessionCipher built from an exponent pair encrypts or
 * decrypts each message in place. The cipher is rebuilt only when the pair changes. EncryptMessage
 * writes the stamps and a sequence number into the header before encrypting and sending.
 */
#include "engine/net/tolvane_tcp_client.h"

#include "engine/control/status.h"
#include "engine/net/session_messages.h"

CTolvaneTcpClient::CTolvaneTcpClient(cipher::ExponentPair exponents)
    : cipher_(std::make_unique<const SessionCipher>(exponents)), exponents_(exponents) {}

CTolvaneTcpClient::~CTolvaneTcpClient() = default;

void CTolvaneTcpClient::SetExponents(cipher::ExponentPair exponents) {
    // An unchanged pair keeps the existing cipher.
    if (exponents.e == exponents_.e && exponents.d == exponents_.d) return;
    cipher_ = std::make_unique<const SessionCipher>(exponents);
    exponents_ = exponents;
}

int CTolvaneTcpClient::EncryptMessage(std::uint8_t* message, int length) {
    // Refused with 0 before any byte is written.
    if (length < session::kHeaderBytes || !cipher_->Valid() || sessionRecord_ == nullptr) return 0;
    session::StoreU32(message + 0, sessionRecord_->clientStamp.load());
    // fetch_add returns the old value, so each message takes the next sequence number.
    session::StoreU16(message + 4, sequence_.fetch_add(1));
    session::StoreU32(message + 10, sessionRecord_->serverStamp.load());
    cipher_->EncryptMessage(message, static_cast<std::size_t>(length));
    return Send(message, length);
}

bool CTolvaneTcpClient::DecryptMessage(std::uint8_t* message, int length) const {
    // Negative lengths are refused before the cast to size_t.
    if (length < 0) return false;
    return cipher_->DecryptMessage(message, static_cast<std::size_t>(length));
}
