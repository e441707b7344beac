#pragma once

// Client texts on their way into the log: nickname, location, coordinates, commands and rule
// lines come from outside, so a log line shows at most a bounded number of their characters,
// with everything that is not printable ASCII (and the backslash) written as an escape.

#include <cstddef>
#include <string>
#include <string_view>

namespace server {

// Longest client text a log line shows, before escaping.
constexpr std::size_t kLogTextChars = 80;

// Printable ASCII as it stands; "\\" for a backslash; "\xHH" for any other byte. A text
// longer than maxChars shows its first maxChars characters and "...".
std::string LogText(std::string_view text, std::size_t maxChars = kLogTextChars);

}  // namespace server
