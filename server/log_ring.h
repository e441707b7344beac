#pragma once

// The log pane's lines as the window shows them: a ring of the last 160 lines, each with its
// highlight flag (the pane's second text colour), oldest first. Lines are cut to 255
// characters, the longest the pane keeps. Any thread may add; the view reads a copy.

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace server {

struct LogLine {
    std::string text;
    bool highlight = false;
};

class CLogRing {
public:
    static constexpr std::size_t kCapacity = 160;
    static constexpr std::size_t kMaxLineChars = 255;

    // Cuts the line to kMaxLineChars and stores it over the oldest when the ring is full.
    void Add(std::string_view line, bool highlight);

    // The stored lines, oldest first (at most kCapacity).
    std::vector<LogLine> Lines() const;

    // Lines added since construction, so a view can tell whether to repaint.
    std::uint64_t AddedCount() const;

private:
    mutable std::mutex lock_;
    std::array<LogLine, kCapacity> lines_;
    std::size_t next_ = 0;    // slot the next line goes to
    std::size_t stored_ = 0;  // 0..kCapacity
    std::uint64_t added_ = 0;
};

}  // namespace server
