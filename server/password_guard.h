#pragma once

// Limits password guessing per IPv4 address: kFailuresToBlock failed passwords within
// kWindowSeconds block the address for kBlockSeconds, during which its passwords are not
// checked (the session refuses its connects, or admits them as unauthenticated where the
// settings allow that). Times are whole seconds of a monotonic clock that the caller passes
// in, so tests step time without waiting.
//
// The table holds at most kMaxAddresses addresses, so many addresses cannot grow it without
// bound; when it is full, an address with nothing left to count goes first, then the
// unblocked one whose last failure is oldest, and a running block only when all are blocked.

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace server {

class CPasswordGuard {
public:
    static constexpr int kFailuresToBlock = 5;
    static constexpr std::int64_t kWindowSeconds = 600;
    static constexpr std::int64_t kBlockSeconds = 600;
    static constexpr std::size_t kMaxAddresses = 256;

    // Seconds the address (network order) stays blocked from nowSeconds on; 0 when it is not.
    std::int64_t BlockedSeconds(std::uint32_t addressNetworkOrder, std::int64_t nowSeconds) const;

    // Counts a failed password. True when this failure starts the address's block, so that
    // the caller logs it once.
    bool RecordFailure(std::uint32_t addressNetworkOrder, std::int64_t nowSeconds);

    // For a connect from the address while it is blocked: true for the first such connect
    // of each block, so that the caller logs one line per block about them; false for the
    // rest and for an address that is not blocked.
    bool NoteBlockedConnect(std::uint32_t addressNetworkOrder, std::int64_t nowSeconds);

    void Clear();

private:
    struct Record {
        std::uint32_t address = 0;
        std::array<std::int64_t, kFailuresToBlock> failures{};  // a ring of failure times
        int count = 0;                  // failures held, up to kFailuresToBlock
        int next = 0;                   // the ring slot the next failure goes to
        std::int64_t blockedUntil = 0;  // exclusive; no block when not after now
        std::int64_t lastFailure = 0;
        bool connectNoted = false;  // a connect during the running block was reported
    };

    Record* FindLocked(std::uint32_t address);
    const Record* FindLocked(std::uint32_t address) const;

    mutable std::mutex lock_;
    std::vector<Record> records_;
};

// "9 min and 58 s", as the log tells the time a lock-out has left.
std::string MinutesAndSeconds(std::int64_t seconds);

}  // namespace server
