#include "server/password_hash.h"

#include <sodium.h>

namespace server {

namespace {

// The library must be started once before use; sodium_init may be called from any thread
// and any number of times.
bool LibraryReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace

PasswordHashLimits InteractiveHashLimits() {
    return {crypto_pwhash_opslimit_interactive(), crypto_pwhash_memlimit_interactive()};
}

PasswordHashLimits MinimumHashLimits() {
    return {crypto_pwhash_opslimit_min(), crypto_pwhash_memlimit_min()};
}

bool IsPasswordHash(std::string_view text) {
    return text.starts_with("$argon2id$") || text.starts_with("$argon2i$");
}

std::optional<std::string> HashPassword(std::string_view password, PasswordHashLimits limits) {
    if (!LibraryReady()) return std::nullopt;
    char text[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(text, password.data(), password.size(), limits.opsLimit,
                          limits.memLimitBytes) != 0) {
        return std::nullopt;
    }
    return std::string(text);
}

bool VerifyPasswordHash(const std::string& hash, std::string_view password) {
    // The library reads the hash up to its terminating zero, within crypto_pwhash_STRBYTES.
    if (!LibraryReady() || !IsPasswordHash(hash) || hash.size() >= crypto_pwhash_STRBYTES) {
        return false;
    }
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

}  // namespace server
