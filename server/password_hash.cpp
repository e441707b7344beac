#include "server/password_hash.h"

#include <sodium.h>

#include <charconv>
#include <cstdint>

namespace server {

namespace {

// The library must be started once before use; sodium_init may be called from any thread
// and any number of times.
bool LibraryReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Reads the decimal number at the front of text and moves past it; any count of digits and
// nothing else, as the library reads them (a number too large for 64 bits reads as the
// largest).
bool TakeNumber(std::string_view& text, std::uint64_t& value) {
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    if (digits == 0) return false;
    if (std::from_chars(text.data(), text.data() + digits, value).ec != std::errc()) {
        value = UINT64_MAX;  // digits only, so the one error is a number out of range
    }
    text.remove_prefix(digits);
    return true;
}

bool TakeText(std::string_view& text, std::string_view expected) {
    if (!text.starts_with(expected)) return false;
    text.remove_prefix(expected.size());
    return true;
}

}  // namespace

bool IsHashCostWithin(std::string_view hash, PasswordHashLimits limits) {
    // "$argon2id" or "$argon2i", an optional "$v=<version>", then "$m=<KiB>,t=<passes>,p=<lanes>".
    if (!TakeText(hash, "$argon2id") && !TakeText(hash, "$argon2i")) return true;
    std::uint64_t version = 0, memoryKiB = 0, passes = 0, lanes = 0;
    if (TakeText(hash, "$v=") && !TakeNumber(hash, version)) return true;
    if (!TakeText(hash, "$m=") || !TakeNumber(hash, memoryKiB) || !TakeText(hash, ",t=") ||
        !TakeNumber(hash, passes) || !TakeText(hash, ",p=") || !TakeNumber(hash, lanes)) {
        return true;
    }
    return passes <= limits.opsLimit && memoryKiB <= limits.memLimitBytes / 1024 && lanes <= 1;
}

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
