/*
 * Keeps the last lines in a fixed ring under one mutex: Add writes the slot at next_ and moves
 * next_ on, Lines copies the stored slots out oldest first, and AddedCount keeps counting past the
 * capacity.
 */
#include "server/log_ring.h"

namespace server {

void CLogRing::Add(std::string_view line, bool highlight) {
    if (line.size() > kMaxLineChars) line = line.substr(0, kMaxLineChars);
    std::lock_guard<std::mutex> guard(lock_);
    LogLine& slot = lines_[next_];
    slot.text.assign(line);
    slot.highlight = highlight;
    next_ = (next_ + 1) % kCapacity;
    if (stored_ < kCapacity) ++stored_;
    ++added_;
}

std::vector<LogLine> CLogRing::Lines() const {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<LogLine> out;
    out.reserve(stored_);
    // This finds the oldest slot. With 160 stored and next_ at 5 it gives (5+160-160)%160 = 5, and
    // with 3 stored and next_ at 3 it gives 0.
    std::size_t i = (next_ + kCapacity - stored_) % kCapacity;
    for (std::size_t n = 0; n < stored_; ++n, i = (i + 1) % kCapacity) out.push_back(lines_[i]);
    return out;
}

std::uint64_t CLogRing::AddedCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    return added_;
}

}  // namespace server
