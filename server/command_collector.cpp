/*
 * Finds heavy commands by their DSP command id and keeps a session's sliding-window budget. One
 * deque holds recent turn times for every command and another for heavy ones. Each is held at its
 * per-second count, so its front is the oldest turn still counted.
 */
#include "server/command_collector.h"

#include <algorithm>

namespace server {

bool IsHeavyCommand(std::string_view text) {
    // "1$<id>$...": the DSP object is number 1 (the board is added first).
    if (text.size() < 3 || text[0] != '1' || text[1] != '$') return false;
    text.remove_prefix(2);
    // "1$27$512" leaves "27$512" and the id "27". "1$270" has no further "$", so substr takes all
    // of "270", which is not heavy.
    const std::size_t end = text.find('$');
    const std::string_view id = text.substr(0, end);
    return id == "27" || id == "30" || id == "37";
}

bool CCommandBudget::TryTake(std::int64_t nowMs, bool heavy, std::int64_t* retryAtMs) {
    std::int64_t retry = nowMs;
    if (static_cast<int>(applied_.size()) >= kCommandsPerSecond &&
        nowMs - applied_.front() < kWindowMs) {
        retry = std::max(retry, applied_.front() + kWindowMs);
    }
    if (heavy && static_cast<int>(heavy_.size()) >= kHeavyPerSecond &&
        nowMs - heavy_.front() < kWindowMs) {
        retry = std::max(retry, heavy_.front() + kWindowMs);
    }
    // A refused turn records nothing, so asking again at retryAtMs finds the window moved on.
    if (retry > nowMs) {
        if (retryAtMs) *retryAtMs = retry;
        return false;
    }
    applied_.push_back(nowMs);
    if (static_cast<int>(applied_.size()) > kCommandsPerSecond) applied_.pop_front();
    if (heavy) {
        heavy_.push_back(nowMs);
        if (static_cast<int>(heavy_.size()) > kHeavyPerSecond) heavy_.pop_front();
    }
    return true;
}

void CCommandBudget::Reset() {
    applied_.clear();
    heavy_.clear();
}

}  // namespace server
