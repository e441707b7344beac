#pragma once

// Caps on what one session sends to its client over UDP, by server mode (0 LAN, 1 ADSL,
// 2 GPRS). A client chooses its spectrum intervals, sizes and zoom by command; without caps
// an interval of 0 and a one-block hop would make the server send tens of Mbit/s whatever
// line the server is on. So each mode has
// - a shortest interval between two spectrum lines of each kind (the receiver program asks
//   for about these at full speed), and
// - a budget for all of the session's datagrams: audio always goes out and is charged to
//   it, a spectrum line goes out only while the budget has room for it.
// Times are microseconds of one monotonic clock; bytes are UDP payload bytes (datagram
// lengths, headers of the network layers not counted).

#include <array>
#include <cstdint>
#include <mutex>

namespace server {

struct ServerModeCaps {
    std::int64_t mainIntervalUs;  // shortest time between two main spectrum lines
    std::int64_t secIntervalUs;   // the same for passband spectrum lines
    std::int64_t bytesPerSecond;  // the session's datagram budget
};

// The caps of a server mode; a mode outside 0..2 gets the tightest ones (GPRS).
ServerModeCaps CapsOfServerMode(int serverMode);

// Lets lines through at the interval's rate. A line may come up to half an interval early (a
// worker's wake-up jitters), and a late line keeps its place in the schedule for up to
// kCreditLines intervals, so that the line after a frame delayed by a busy machine, which
// comes close behind it, still goes out: in LAN mode the frames come exactly at the cap's
// rate, and without the credit each such pair lost a line. Over any span T at most
// T / interval + kCreditLines + 2 lines pass, and no second holds more lines than a stream
// at exactly the interval puts into one, ceil(1 s / interval), so a burst after a stall
// passes only as far as both allow. Intervals are at least 1 s / kMostLinesPerSecond. Not
// locked: one caller at a time.
class CLineRateCap {
public:
    static constexpr int kCreditLines = 4;
    static constexpr int kMostLinesPerSecond = 128;
    static constexpr std::int64_t kSecondUs = 1000000;

    // True when a line at nowUs may go out under the interval (which may change per call).
    bool Admit(std::int64_t nowUs, std::int64_t intervalUs);

private:
    std::int64_t dueUs_ = 0;  // when the next line is due
    bool started_ = false;
    // When the last lines went out, a ring of the last kMostLinesPerSecond.
    std::array<std::int64_t, kMostLinesPerSecond> sentUs_{};
    int sent_ = 0;  // lines in the ring
    int next_ = 0;  // the ring slot of the next line
};

// A byte budget refilled at bytesPerSecond up to a small reserve: a burst can spend at most
// the reserve at once, and over any span T at most bytesPerSecond x T + reserve bytes pass
// TakeIfRoom. Safe to call from any thread.
class CDataBudget {
public:
    // The reserve holds a quarter second of budget, but never less than one datagram of
    // kLargestDatagram bytes, so that the largest spectrum line can go out at all.
    static constexpr std::int64_t kLargestDatagram = 8200;

    // A new rate keeps the bytes in hand (cut to the new reserve).
    void SetRate(std::int64_t bytesPerSecond);
    // Spends `bytes` when the budget holds them: true; else false and nothing spent.
    bool TakeIfRoom(std::int64_t nowUs, std::int64_t bytes);
    // Spends `bytes` whether or not the budget holds them; the debt (kept down to minus
    // one reserve) holds back the next TakeIfRoom calls.
    void Take(std::int64_t nowUs, std::int64_t bytes);

    std::int64_t Reserve() const;

private:
    void RefillLocked(std::int64_t nowUs);

    mutable std::mutex lock_;
    std::int64_t bytesPerSecond_ = 0;
    std::int64_t reserve_ = kLargestDatagram;
    // Bytes in hand, in millionths of a byte so that every microsecond's refill counts.
    std::int64_t microBytes_ = kLargestDatagram * 1000000;
    std::int64_t lastUs_ = 0;
    bool started_ = false;
};

}  // namespace server
