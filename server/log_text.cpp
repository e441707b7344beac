/*
 * Turns client text into a bounded, escaped log string. The cut to maxChars comes before escaping,
 * so the result can reach four times maxChars plus the three-dot marker.
 */
#include "server/log_text.h"

namespace server {

std::string LogText(std::string_view text, std::size_t maxChars) {
    static const char kHex[] = "0123456789ABCDEF";
    const bool cut = text.size() > maxChars;
    if (cut) text = text.substr(0, maxChars);
    std::string out;
    out.reserve(text.size() + 3);
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\') {
            out += "\\\\";
        } else if (c >= 0x20 && c < 0x7F) {
            out += ch;
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    if (cut) out += "...";
    return out;
}

}  // namespace server
