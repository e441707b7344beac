#include "server/password_guard.h"

#include <algorithm>
#include <utility>

namespace server {

const CPasswordGuard::Record* CPasswordGuard::FindLocked(std::uint32_t address) const {
    for (const auto& r : records_) {
        if (r.address == address) return &r;
    }
    return nullptr;
}

CPasswordGuard::Record* CPasswordGuard::FindLocked(std::uint32_t address) {
    return const_cast<Record*>(static_cast<const CPasswordGuard*>(this)->FindLocked(address));
}

std::int64_t CPasswordGuard::BlockedSeconds(std::uint32_t address, std::int64_t now) const {
    std::lock_guard<std::mutex> hold(lock_);
    const Record* r = FindLocked(address);
    return r && r->blockedUntil > now ? r->blockedUntil - now : 0;
}

bool CPasswordGuard::RecordFailure(std::uint32_t address, std::int64_t now) {
    std::lock_guard<std::mutex> hold(lock_);
    Record* r = FindLocked(address);
    if (r == nullptr) {
        if (records_.size() == kMaxAddresses) {
            // Prefer a record with nothing left to count (no block running, its newest
            // failure outside the window); else the unblocked one whose newest failure is
            // oldest; a running block goes last, so that fresh addresses cannot push it out.
            auto spent = [now](const Record& x) {
                return x.blockedUntil <= now && now - x.lastFailure >= kWindowSeconds;
            };
            auto victim = std::find_if(records_.begin(), records_.end(), spent);
            if (victim == records_.end()) {
                auto rank = [now](const Record& x) {
                    const bool blocked = x.blockedUntil > now;
                    return std::pair(blocked, blocked ? x.blockedUntil : x.lastFailure);
                };
                victim = std::min_element(records_.begin(), records_.end(),
                                          [&](const Record& a, const Record& b) {
                                              return rank(a) < rank(b);
                                          });
            }
            *victim = Record{};
            r = &*victim;
        } else {
            r = &records_.emplace_back();
        }
        r->address = address;
    }
    if (r->blockedUntil > now) {
        r->lastFailure = now;
        return false;  // already blocked: logged when the block began
    }
    r->failures[r->next] = now;
    r->next = (r->next + 1) % kFailuresToBlock;
    r->count = std::min(r->count + 1, kFailuresToBlock);
    r->lastFailure = now;
    if (r->count < kFailuresToBlock) return false;
    // The ring is full: its oldest entry is the one the next failure would overwrite.
    const std::int64_t oldest = r->failures[r->next];
    if (now - oldest >= kWindowSeconds) return false;
    r->blockedUntil = now + kBlockSeconds;
    r->count = 0;
    r->next = 0;
    r->connectNoted = false;
    return true;
}

bool CPasswordGuard::NoteBlockedConnect(std::uint32_t address, std::int64_t now) {
    std::lock_guard<std::mutex> hold(lock_);
    Record* r = FindLocked(address);
    if (r == nullptr || r->blockedUntil <= now || r->connectNoted) return false;
    r->connectNoted = true;
    return true;
}

std::string MinutesAndSeconds(std::int64_t seconds) {
    return std::to_string(seconds / 60) + " min and " + std::to_string(seconds % 60) + " s";
}

void CPasswordGuard::Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    records_.clear();
}

}  // namespace server
