#include "server/output_caps.h"

#include <algorithm>

namespace server {

ServerModeCaps CapsOfServerMode(int serverMode) {
    // Intervals: what the receiver program asks for at most. Its main display takes a
    // frame every 8.192 ms and a line of 1 / ratio frames, its ratio at full speed being 1
    // on a LAN, 0.32 on ADSL and 0.16 on GPRS: a line every 8.192, 25.6 and 51.2 ms. Its
    // passband display asks for 49, 80 and 125 ms. Budgets in bytes per second: 2 Mbit/s,
    // 300 kbit/s and 120 kbit/s.
    switch (serverMode) {
        case 0: return {8192, 49000, 2000000 / 8};
        case 1: return {25600, 80000, 300000 / 8};
        default: return {51200, 125000, 120000 / 8};
    }
}

bool CLineRateCap::Admit(std::int64_t nowUs, std::int64_t intervalUs) {
    intervalUs = std::max(intervalUs, (kSecondUs + kMostLinesPerSecond - 1) / kMostLinesPerSecond);
    if (!started_) {
        started_ = true;
        dueUs_ = nowUs;
    }
    if (nowUs < dueUs_ - intervalUs / 2) return false;
    // The second's limit: the line that many lines back must have gone out a second ago.
    const int perSecond = static_cast<int>((kSecondUs - 1) / intervalUs + 1);
    if (sent_ >= perSecond) {
        const int back = (next_ - perSecond + kMostLinesPerSecond) % kMostLinesPerSecond;
        if (nowUs - sentUs_[static_cast<std::size_t>(back)] < kSecondUs) return false;
    }
    dueUs_ = std::max(dueUs_, nowUs - kCreditLines * intervalUs) + intervalUs;
    sentUs_[static_cast<std::size_t>(next_)] = nowUs;
    next_ = (next_ + 1) % kMostLinesPerSecond;
    sent_ = std::min(sent_ + 1, kMostLinesPerSecond);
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
