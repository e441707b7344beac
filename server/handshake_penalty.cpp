/*
 * Implements the per-address penalty table as a small vector scanned linearly under lock_.
 * RefusedMs reads the time still to run, RecordFailure finds or claims a record and pushes its
 * refusedUntil out, and Clear and ClearAll drop records.
 */
#include "server/handshake_penalty.h"

#include <algorithm>

namespace server {

std::int64_t CHandshakePenalty::RefusedMs(std::uint32_t address, std::int64_t now) const {
    std::lock_guard<std::mutex> hold(lock_);
    for (const Record& r : records_) {
        // Because refusedUntil is exclusive, a call at now == refusedUntil already returns 0.
        if (r.address == address) return r.refusedUntil > now ? r.refusedUntil - now : 0;
    }
    return 0;
}

std::int64_t CHandshakePenalty::RecordFailure(std::uint32_t address, std::int64_t now) {
    std::lock_guard<std::mutex> hold(lock_);
    auto r = std::find_if(records_.begin(), records_.end(),
                          [address](const Record& x) { return x.address == address; });
    if (r == records_.end()) {
        if (records_.size() < kMaxAddresses) {
            r = records_.insert(records_.end(), Record{});
        } else {
            // The penalty that ended longest ago, or failing that the one that ends first: a
            // running penalty goes only when every address has one.
            r = std::min_element(
                records_.begin(), records_.end(),
                [](const Record& a, const Record& b) { return a.refusedUntil < b.refusedUntil; });
            *r = Record{};
        }
        r->address = address;
    }
    // The count restarts once kForgetMs have passed since the last penalty ran out: a penalty that
    // ended at 10000 and a failure at 610000 start again from 2000 ms.
    if (r->failures > 0 && now - r->refusedUntil >= kForgetMs) r->failures = 0;
    // 2 s x 2^(failures - 1), held below the longest before it could overflow.
    std::int64_t penalty = kFirstPenaltyMs;
    // Failures before this one give 0: 2000, 3: 16000, 7: 256000; from 8 on the doubling reaches
    // 512000 and stops, and the min below holds it at 300000.
    for (int i = 0; i < r->failures && penalty < kLongestPenaltyMs; ++i) penalty *= 2;
    penalty = std::min(penalty, kLongestPenaltyMs);
    // The cap keeps the count bounded; the loop above never needs more than 8.
    r->failures = std::min(r->failures + 1, 64);
    // A running penalty that ends later is never shortened by this one.
    r->refusedUntil = std::max(r->refusedUntil, now + penalty);
    return penalty;
}

void CHandshakePenalty::Clear(std::uint32_t address) {
    std::lock_guard<std::mutex> hold(lock_);
    records_.erase(std::remove_if(records_.begin(), records_.end(),
                                  [address](const Record& x) { return x.address == address; }),
                   records_.end());
}

void CHandshakePenalty::ClearAll() {
    std::lock_guard<std::mutex> hold(lock_);
    records_.clear();
}

}  // namespace server
