#pragma once

// Keeps one IPv4 address that never finishes its hand-shake from holding the session's place:
// each time a connection of the address took the place and ended without a finished
// hand-shake (no configuration in time, a forged, short or refused one, a reset after the
// hello), the address's connects are refused for a while: kFirstPenaltyMs, doubled with each
// further failure up to kLongestPenaltyMs. A finished hand-shake clears the address; so do
// kForgetMs without a failure after its penalty has run out. Times are milliseconds of a
// monotonic clock that the caller passes in, so tests step time without waiting.
//
// The table holds at most kMaxAddresses addresses, so many addresses cannot grow it without
// bound; when it is full, the address whose penalty ended longest ago goes first, and a
// running penalty only when all are running (the one that ends first). Thread-safe.

#include <cstdint>
#include <mutex>
#include <vector>

namespace server {

class CHandshakePenalty {
public:
    static constexpr std::int64_t kFirstPenaltyMs = 2000;
    static constexpr std::int64_t kLongestPenaltyMs = 300000;
    static constexpr std::int64_t kForgetMs = 600000;
    static constexpr std::size_t kMaxAddresses = 256;

    // Milliseconds the address (network order) stays refused from nowMs on; 0 when it is not.
    std::int64_t RefusedMs(std::uint32_t addressNetworkOrder, std::int64_t nowMs) const;

    // Counts a hand-shake of the address that ended unfinished; returns the penalty it starts,
    // ms. Called while no penalty of the address runs (its connects are refused meanwhile,
    // and a refused connect takes no place); one that comes during a running penalty (a
    // connection admitted just before it began) only lengthens it as the count says.
    std::int64_t RecordFailure(std::uint32_t addressNetworkOrder, std::int64_t nowMs);

    // The address finished a hand-shake: its count starts afresh.
    void Clear(std::uint32_t addressNetworkOrder);
    void ClearAll();

private:
    struct Record {
        std::uint32_t address = 0;
        int failures = 0;               // in a row, without a finished hand-shake between
        std::int64_t refusedUntil = 0;  // exclusive
    };

    mutable std::mutex lock_;
    std::vector<Record> records_;
};

}  // namespace server
