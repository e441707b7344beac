#pragma once

// The cipher of the session messages and the directory announcements. The first 6 bytes of
// a message (the stamp and the sequence number of its header) are raised to the encryption
// exponent; every later byte is XORed with a key stream seeded from those 6 plain bytes, so
// each message carries its own key stream and no state passes from one message to the next.
//
// This hides the protocol from casual eyes; it is not a security measure. Peers agree only
// when they share the exponent pair (engine/control/cipher_exponents.h).
//
// The object is immutable after construction and keeps all per-message state on the
// caller's stack: one cipher serves any number of threads at once, without allocation.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/control/cipher_exponents.h"
#include "engine/net/gfcrypt.h"
#include "engine/net/gfield.h"

class SessionCipher {
public:
    static constexpr std::size_t kBlockBytes = gfield::kDegree;  // 6

    // A pair that fails cipher::IsExponentPair is refused: the cipher is then not Valid() and
    // every transform fails, leaving the message as it was.
    explicit SessionCipher(cipher::ExponentPair exponents = cipher::kDefaultExponents);

    SessionCipher(const SessionCipher&) = delete;
    SessionCipher& operator=(const SessionCipher&) = delete;

    bool Valid() const { return valid_; }
    // Empty when valid; else the text to show the user.
    std::string_view Error() const { return valid_ ? std::string_view() : cipher::kBadPairText; }

    // In place on the whole message of n bytes. False, changing nothing, when the cipher is
    // not valid or n < 6 (no complete block: a received fragment must not be read past its
    // end).
    bool EncryptMessage(std::uint8_t* message, std::size_t n) const;
    bool DecryptMessage(std::uint8_t* message, std::size_t n) const;

private:
    bool valid_;
    gfield field_;
    gfcrypt crypt_;
};
