/*
 * Admit keys windows_ by source and class of line. It opens a window on a source's first line and
 * opens it afresh once kWindowMs have passed since its start. Suppressed counts of ended windows
 * come back through ended or from TakeEnded, and SuppressedLinesText words them as one line.
 */
#include "server/log_rate_limit.h"

namespace server {

namespace {

// The shared window of sources beyond kMaxSources; no address looks like it.
constexpr const char* kOverflowSource = "other sources";

}  // namespace

bool CLogRateLimit::Admit(const std::string& source, std::int64_t nowMs,
                          std::vector<SuppressedLines>* ended, LineClass lines) {
    std::pair<std::string, LineClass> key{source, lines};
    // A full table is swept of ended windows before a new key is added; only when none has ended
    // does the line go to the shared window of its class.
    if (windows_.size() >= kMaxSources && windows_.find(key) == windows_.end()) {
        for (SuppressedLines& s : TakeEnded(nowMs)) ended->push_back(std::move(s));
        if (windows_.size() >= kMaxSources) key = {kOverflowSource, lines};
    }
    auto [it, fresh] = windows_.try_emplace(key, Window{nowMs, 0, 0});
    // A window met again after kWindowMs reports its count and restarts at nowMs: one opened at 0
    // restarts with a line at 10000.
    if (!fresh && nowMs - it->second.startMs >= kWindowMs) {
        if (it->second.suppressed > 0)
            ended->push_back({it->first.first, it->second.suppressed, it->first.second});
        it->second = Window{nowMs, 0, 0};
    }
    Window& w = it->second;
    // The first kBurstLines (20) lines of a window pass; the 21st and later are only counted.
    if (w.passed < kBurstLines) {
        ++w.passed;
        return true;
    }
    ++w.suppressed;
    return false;
}

std::vector<SuppressedLines> CLogRateLimit::TakeEnded(std::int64_t nowMs) {
    std::vector<SuppressedLines> ended;
    for (auto it = windows_.begin(); it != windows_.end();) {
        if (nowMs - it->second.startMs >= kWindowMs) {
            if (it->second.suppressed > 0)
                ended.push_back({it->first.first, it->second.suppressed, it->first.second});
            it = windows_.erase(it);
        } else {
            ++it;
        }
    }
    return ended;
}

std::string SuppressedLinesText(const SuppressedLines& s) {
    const char* about = "";
    switch (s.lines) {
        case LineClass::kOther: break;
        case LineClass::kSessionEnd: about = " about sessions' ends"; break;
        case LineClass::kLockOut: about = " about password lock-outs"; break;
        case LineClass::kDroppedCommands: about = " about dropped commands"; break;
    }
    std::string text =
        std::to_string(s.count) + (s.count == 1 ? " line" : " lines") + about + " suppressed";
    if (!s.source.empty()) text += " (" + s.source + ")";
    return text;
}

}  // namespace server
