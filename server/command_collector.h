#pragma once

// The session's text commands on their way from the TCP stream to the command table.
//
// CCommandCollector cuts the stream into commands: "=" ends one; a command keeps at most
// kMaxCommandChars characters, and the byte after those ends it as too long (that byte is
// dropped, the bytes after it start the next command). Commands may span receives and one
// receive may carry many; bytes after the last "=" wait for the next receive.
//
// CCommandBudget caps how fast a session's commands are applied: kCommandsPerSecond in any
// second, and of those at most kHeavyPerSecond heavy ones (a bitstream load or a transform
// re-plan). A command over the budget waits for its turn rather than being dropped, so a
// client's spectrum settings never fall out of step with its decoders.

#include <cstdint>
#include <deque>
#include <string_view>

namespace server {

class CCommandCollector {
public:
    static constexpr int kMaxCommandChars = 65;

    // Feeds received bytes. onCommand(text) for each command ended by "=" (without it);
    // onTooLong(text) with the kMaxCommandChars characters kept of one that ran over.
    template <class OnCommand, class OnTooLong>
    void Feed(const std::uint8_t* bytes, int count, OnCommand&& onCommand, OnTooLong&& onTooLong) {
        for (int i = 0; i < count; ++i) {
            const char c = static_cast<char>(bytes[i]);
            if (c == '=') {
                onCommand(std::string_view(text_, static_cast<std::size_t>(length_)));
                length_ = 0;
            } else if (length_ < kMaxCommandChars) {
                text_[length_++] = c;
            } else {
                onTooLong(std::string_view(text_, static_cast<std::size_t>(length_)));
                length_ = 0;
            }
        }
    }

    void Reset() { length_ = 0; }
    int PendingChars() const { return length_; }

private:
    char text_[kMaxCommandChars] = {};
    int length_ = 0;
};

// True for the commands that reload the bitstream or re-plan a transform: DSP commands 27
// (main spectrum size), 30 (passband spectrum size) and 37 (sample rate).
bool IsHeavyCommand(std::string_view text);

class CCommandBudget {
public:
    static constexpr int kCommandsPerSecond = 50;
    static constexpr int kHeavyPerSecond = 2;
    static constexpr std::int64_t kWindowMs = 1000;

    // Takes a turn for a command at nowMs: true when it may be applied now; false with the
    // time at which to ask again in *retryAtMs.
    bool TryTake(std::int64_t nowMs, bool heavy, std::int64_t* retryAtMs);
    void Reset();

private:
    std::deque<std::int64_t> applied_;  // times of the last kCommandsPerSecond turns
    std::deque<std::int64_t> heavy_;    // times of the last kHeavyPerSecond heavy turns
};

}  // namespace server
