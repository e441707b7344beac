/*
 * Implements the per-address time table. Admit finds or claims an entry and returns its index,
 * which the caller passes back to Release, IsExpired and GetUsedSeconds. Tick counts active
 * entries up to the limit, then turns them into lock-outs, and counts the others down until they
 * are freed. Each method does its table work under lock_ and collects its log lines, handing them
 * to log_ only once the lock is left, so the log function never runs under it.
 */
#include "server/last_connections.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/net/ipv4.h"

namespace server {

namespace {

// Output longer than 159 characters is cut by snprintf; the buffer is copied into the returned
// string.
std::string Format(const char* format, auto... values) {
    char text[160];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

}  // namespace

CLastConnectionsList::CLastConnectionsList(LogFunction log) : log_(std::move(log)) {}

void CLastConnectionsList::Emit(const std::vector<std::string>& lines) const {
    if (!log_) return;
    for (const auto& line : lines) log_(line);
}

void CLastConnectionsList::Reset(int reconnectMinutes, int limitMinutes) {
    std::lock_guard<std::mutex> hold(lock_);
    // Negative minutes count as 0; the seconds are worked out once here so that Tick only
    // compares.
    reconnectMinutes_ = std::max(reconnectMinutes, 0);
    limitMinutes_ = std::max(limitMinutes, 0);
    reconnectSeconds_ = reconnectMinutes_ * 60;
    limitSeconds_ = limitMinutes_ * 60;
    entries_.fill(Entry{});
}

int CLastConnectionsList::LimitMinutes() const {
    std::lock_guard<std::mutex> hold(lock_);
    return limitMinutes_;
}

int CLastConnectionsList::Admit(std::uint32_t address, int* secondsToWait) {
    if (secondsToWait) *secondsToWait = 0;
    std::vector<std::string> lines;
    int result;
    {
        std::lock_guard<std::mutex> hold(lock_);
        const std::string dotted = platform::Ipv4Text(address);
        int freeIndex = -1, found = -1;
        // One pass keeps the first free entry and stops at the address's own entry. A free index
        // is only used when the address was not found, and then the whole table has been scanned.
        for (int i = 0; i < kCapacity; ++i) {
            const Entry& e = entries_[i];
            if (e.free) {
                if (freeIndex < 0) freeIndex = i;
            } else if (e.address == address) {
                found = i;
                break;
            }
        }
        // A lock-out wins over untimed mode and over a new claim. Its seconds are the lock-out
        // still to run: 125 reads "2 min and 5 s".
        if (found >= 0 && entries_[found].expired) {
            const int seconds = entries_[found].seconds;
            lines.push_back(Format("Client %s has used all of its server time", dotted.c_str()));
            lines.push_back(Format("Connection will be accepted within %d min and %d s",
                                   seconds / 60, seconds % 60));
            if (secondsToWait) *secondsToWait = seconds;
            result = kLockedOut;
        } else if (limitMinutes_ == 0) {
            // Untimed: an entry would never be ticked free, so none is claimed. An entry
            // found here can only be a lock-out from before a Reset, handled above.
            result = kUntimed;
        } else if (found >= 0) {
            Entry& e = entries_[found];
            lines.push_back(Format("Client %s has recently used %d min and %d s of this server time",
                                   dotted.c_str(), e.seconds / 60, e.seconds % 60));
            // Whole minutes left: with a 30-minute limit and 125 s used this reads 28.
            lines.push_back(Format("Connection will be dropped within %d minutes",
                                   limitMinutes_ - e.seconds / 60));
            // The entry keeps whatever the paying back left, so the count resumes from there.
            e.active = true;
            result = found;
        } else if (freeIndex >= 0) {
            // Fields in declaration order: taken, this address, active, not locked out, 0 seconds.
            entries_[freeIndex] = Entry{false, address, true, false, 0};
            lines.push_back(Format("Client %s can use all of the server timeout", dotted.c_str()));
            lines.push_back(Format("Connection will be dropped within %d minutes", limitMinutes_));
            result = freeIndex;
        } else {
            lines.push_back("Last connections table is full");
            lines.push_back(Format("Connection from %s will be refused", dotted.c_str()));
            result = kTableFull;
        }
    }
    Emit(lines);
    return result;
}

void CLastConnectionsList::Release(int index) {
    // The index is checked before the lock is taken; kTableFull, kLockedOut and kUntimed, all
    // negative, stop here.
    if (!InTable(index)) return;
    std::lock_guard<std::mutex> hold(lock_);
    entries_[index].active = false;
}

void CLastConnectionsList::Tick() {
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (Entry& e : entries_) {
            if (e.free) continue;
            if (e.active) {
                // With a 1-minute limit, six ticks bring an active entry from 0 to 60 s, and the
                // sixth turns it into a lock-out.
                if (e.seconds < limitSeconds_) e.seconds += kTickSeconds;
                if (e.seconds >= limitSeconds_) {
                    const std::string dotted = platform::Ipv4Text(e.address);
                    lines.push_back("Session timeout expired.");
                    lines.push_back(Format("Connections from %s will be disabled for %d minutes.",
                                           dotted.c_str(), reconnectMinutes_));
                    e.active = false;
                    e.expired = true;
                    // From here seconds counts the lock-out down. Active is now false, so the else
                    // branch below runs it down and frees the entry at 0; with a reconnect time of
                    // 0 the next tick frees it.
                    e.seconds = reconnectSeconds_;
                }
            } else {
                // An ended session pays back its time; a lock-out runs down. Either frees the
                // entry at 0 or below, also one that never reached the first tick.
                if (e.seconds > 0) e.seconds -= kTickSeconds;
                if (e.seconds <= 0) {
                    lines.push_back(Format("Connections from %s enabled",
                                           platform::Ipv4Text(e.address).c_str()));
                    // Entry{} marks the slot free again, so Admit can claim it.
                    e = Entry{};
                }
            }
        }
    }
    Emit(lines);
}

int CLastConnectionsList::IsExpired(int index) const {
    if (!InTable(index)) return 0;
    std::lock_guard<std::mutex> hold(lock_);
    return entries_[index].expired ? 1 : 0;
}

int CLastConnectionsList::GetUsedSeconds(int index) const {
    if (!InTable(index)) return 0;
    std::lock_guard<std::mutex> hold(lock_);
    return entries_[index].seconds;
}

}  // namespace server
