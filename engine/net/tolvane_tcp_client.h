#pragma once

// The client's TCP connection to a server: the plain TCP client plus the session cipher and
// the client's 16-bit message counter. The counter starts at 0 when the object is made and
// is never reset: the client enciphers one message per connection (its ClientConfig).

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/net/session_cipher.h"
#include "platform/net/tcp_client.h"

class CStatus;

class CTolvaneTcpClient : public platform::CQmTcpClient {
public:
    // A pair that is not inverse modulo 2^48 - 1 is refused: EncryptMessage then sends
    // nothing and DecryptMessage changes nothing; CipherError() gives the text for the user.
    explicit CTolvaneTcpClient(cipher::ExponentPair exponents = cipher::kDefaultExponents);
    ~CTolvaneTcpClient() override;

    // Takes the pair for the next connection (the same rules as the constructor's). Only
    // while no connection runs and no other thread uses the cipher: between a connection's
    // end (its receive thread joined) and the next ConnectTo, which starts the thread that
    // reads it. A pair equal to the one in use keeps the cipher as it is.
    void SetExponents(cipher::ExponentPair exponents);

    std::string_view CipherError() const { return cipher_->Error(); }

    // The record whose serverStamp and clientStamp the headers carry; set once by the owner
    // before the first connect.
    void SetSessionRecord(CStatus* status) { sessionRecord_ = status; }

    // Writes stamp = clientStamp, sequence = the counter (which then advances, wrapping at
    // 16 bits) and peerStamp = serverStamp into the header of a message of length bytes
    // (at least 14), enciphers it in place and sends it. The result of Send: 1 sent, 0 not
    // (also for a short message, a refused cipher or no session record).
    int EncryptMessage(std::uint8_t* message, int length);

    // Deciphers a received message in place. False, changing nothing, for fewer than 6 bytes
    // or a refused cipher.
    bool DecryptMessage(std::uint8_t* message, int length) const;

    std::uint16_t NextSequence() const { return sequence_.load(); }

private:
    // Replaced only by SetExponents, under the rule it states.
    std::unique_ptr<const SessionCipher> cipher_;
    cipher::ExponentPair exponents_;
    std::atomic<std::uint16_t> sequence_{0};
    CStatus* sessionRecord_ = nullptr;
};
