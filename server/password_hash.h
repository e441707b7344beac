#pragma once

// Salted hashes of the server password. A hash is kept as the hashing library's text form
// ("$argon2id$v=19$m=<KiB>,t=<passes>,p=1$<salt>$<hash>", below 128 characters), which
// carries its own salt and cost: a stored hash verifies whatever the limits are when it is
// checked, and two servers with the same password store different texts.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace server {

// Cost of making (and later verifying) one hash.
struct PasswordHashLimits {
    unsigned long long opsLimit;  // passes over the memory
    std::size_t memLimitBytes;
};

// The library's interactive level: 64 MiB and two passes, a fraction of a second per hash
// (0.46 s measured on a loaded desktop core), the cost each password check of a connecting
// client pays once and a guesser pays per guess.
PasswordHashLimits InteractiveHashLimits();

// The library's lowest level (8 KiB, one pass): for tests, which make many hashes.
PasswordHashLimits MinimumHashLimits();

// True when the text has the form of a hash this code makes or verifies (an argon2i or
// argon2id text of the library), as opposed to a password kept in the clear.
bool IsPasswordHash(std::string_view text);

// True when checking a password against the hash costs no more than making one at the given
// limits: no more passes, no more memory and one lane, as this code makes them. A stored hash
// states its own cost, and the check runs on a connection's thread during the hand-shake, so
// a hash asking for hours of work or gigabytes would hold every client there. A text that
// does not state a cost in the library's form counts as within: the library refuses it at
// once.
bool IsHashCostWithin(std::string_view hash, PasswordHashLimits limits);

// A new salted hash of password; nothing when the library cannot make one (it could not
// start, or the memory the limits ask for is not available).
std::optional<std::string> HashPassword(std::string_view password, PasswordHashLimits limits);

// True when password is the one hash was made from. The comparison takes the same time
// whatever bytes differ; a text that is no valid hash verifies nothing.
bool VerifyPasswordHash(const std::string& hash, std::string_view password);

}  // namespace server
