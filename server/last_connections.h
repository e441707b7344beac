#pragma once

// CLastConnectionsList: the time that unauthenticated sessions may use, counted per IPv4
// address (so clients behind one NAT share it) in a table of 64 entries.
//
// An entry is claimed when an address starts a session and counts up kTickSeconds per Tick
// while the session runs. When it reaches the limit the address is locked out for the
// reconnect time. After a session ends the used seconds are paid back at the same rate, and
// an entry whose count reaches 0 or below is freed, also one whose session was shorter than
// one tick. With a limit of 0 minutes sessions are untimed and claim no entry.
//
// Tick is driven from outside (the server's 10-second timer; tests call it directly), so the
// list has no clock of its own. Every operation takes the list's lock; log lines are handed
// to the log function after the lock is left.

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace server {

class CLastConnectionsList {
public:
    static constexpr int kCapacity = 64;
    static constexpr int kTickSeconds = 10;

    // Results of Admit besides an entry index.
    static constexpr int kTableFull = -1;
    static constexpr int kLockedOut = -2;
    static constexpr int kUntimed = -3;  // limit 0: admitted, no entry claimed

    using LogFunction = std::function<void(const std::string& line)>;

    explicit CLastConnectionsList(LogFunction log = {});
    virtual ~CLastConnectionsList() = default;

    // Sets the reconnect time and the limit (minutes, 0 or more) and frees every entry.
    void Reset(int reconnectMinutes, int limitMinutes);

    // Admits an address (network order). Returns the entry index, kTableFull, kLockedOut
    // (with the lock-out seconds still to run in *secondsToWait) or kUntimed. *secondsToWait is
    // 0 otherwise; secondsToWait may be null.
    int Admit(std::uint32_t addressNetworkOrder, int* secondsToWait);

    // Ends the session of an entry; nothing for an index outside the table.
    void Release(int index);

    // One kTickSeconds step of every used entry.
    void Tick();

    // 1 when the index names an entry that is locked out, else 0.
    int IsExpired(int index) const;
    // The entry's seconds (used, or lock-out seconds left); 0 for an index outside the table.
    int GetUsedSeconds(int index) const;

    int LimitMinutes() const;

private:
    struct Entry {
        bool free = true;
        std::uint32_t address = 0;  // network order
        bool active = false;        // a session of this address runs
        bool expired = false;       // locked out
        int seconds = 0;
    };

    static bool InTable(int index) { return index >= 0 && index < kCapacity; }
    void Emit(const std::vector<std::string>& lines) const;

    LogFunction log_;
    mutable std::mutex lock_;
    std::array<Entry, kCapacity> entries_{};
    int limitMinutes_ = 0;
    int reconnectMinutes_ = 0;
    int limitSeconds_ = 0;
    int reconnectSeconds_ = 0;
};

}  // namespace server
