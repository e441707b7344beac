#include "server/output_caps.h"

#include <algorithm>

namespace server {

ServerModeCaps CapsOfServerMode(int serverMode) {
    // Intervals: the main spectrum of the receiver program's display at full speed (8.2 ms)
    // and its passband spectrum (49 ms), stretched for the slower lines. Budgets in bytes
    // per second: 2 Mbit/s, 300 kbit/s and 120 kbit/s.
    switch (serverMode) {
        case 0: return {8200, 49000, 2000000 / 8};
        case 1: return {26000, 80000, 300000 / 8};
        default: return {51000, 125000, 120000 / 8};
    }
}

bool CLineRateCap::Admit(std::int64_t nowUs, std::int64_t intervalUs) {
    if (!started_) {
        started_ = true;
        dueUs_ = nowUs;
    }
    if (nowUs < dueUs_ - intervalUs / 2) return false;
    dueUs_ = std::max(dueUs_, nowUs) + intervalUs;
    return true;
}

void CDataBudget::SetRate(std::int64_t bytesPerSecond) {
    std::lock_guard<std::mutex> guard(lock_);
    bytesPerSecond_ = std::max<std::int64_t>(bytesPerSecond, 0);
    reserve_ = std::max(bytesPerSecond_ / 4, kLargestDatagram);
    microBytes_ = std::min(microBytes_, reserve_ * 1000000);
}

std::int64_t CDataBudget::Reserve() const {
    std::lock_guard<std::mutex> guard(lock_);
    return reserve_;
}

void CDataBudget::RefillLocked(std::int64_t nowUs) {
    if (!started_) {
        started_ = true;
        lastUs_ = nowUs;
    }
    // A clock that stands still or steps back refills nothing.
    const std::int64_t elapsedUs = std::max<std::int64_t>(nowUs - lastUs_, 0);
    lastUs_ = std::max(lastUs_, nowUs);
    // Capped at ten seconds so that the product cannot overflow; the reserve is far less.
    microBytes_ += std::min<std::int64_t>(elapsedUs, 10000000) * bytesPerSecond_;
    microBytes_ = std::min(microBytes_, reserve_ * 1000000);
}

bool CDataBudget::TakeIfRoom(std::int64_t nowUs, std::int64_t bytes) {
    std::lock_guard<std::mutex> guard(lock_);
    RefillLocked(nowUs);
    if (microBytes_ < bytes * 1000000) return false;
    microBytes_ -= bytes * 1000000;
    return true;
}

void CDataBudget::Take(std::int64_t nowUs, std::int64_t bytes) {
    std::lock_guard<std::mutex> guard(lock_);
    RefillLocked(nowUs);
    microBytes_ = std::max(microBytes_ - bytes * 1000000, -reserve_ * 1000000);
}

}  // namespace server
