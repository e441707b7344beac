// Fuzz target: "blacklist.txt" as the server reads it, and the matcher. Beyond "no crash",
// each input must give
//   - rule lines of at most kBlacklistLineChars characters holding no line feed, NUL or tab,
//     none a comment or blank;
//   - the same rules whatever the split of the bytes into reads;
//   - for every rule, the key its line gives (after leading blanks, up to a blank, "*", "x"
//     or the end), and a match exactly when the peer's dotted address begins with a key of
//     at most kBlacklistKeyChars characters;
//   - from the list, the first such rule.
#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "server/blacklist.h"

namespace {

using server::BlacklistRule;

[[noreturn]] void Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "blacklist: %s [%s]\n", what, detail.c_str());
    std::abort();
}

std::string Dotted(std::uint32_t a) {
    return std::to_string(a >> 24) + '.' + std::to_string(a >> 16 & 255u) + '.' +
           std::to_string(a >> 8 & 255u) + '.' + std::to_string(a & 255u);
}

// The key as the rule line's text gives it.
std::string_view KeyOf(std::string_view line) {
    const auto start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) return {};
    line = line.substr(start);
    return line.substr(0, line.find_first_of(" *x"));
}

bool TextMatches(std::string_view key, const std::string& dotted) {
    return key.size() <= server::kBlacklistKeyChars && dotted.starts_with(key);
}

// Addresses a key begins, when it can begin any: the key completed in a few ways.
void AddressesOf(std::string_view key, std::vector<std::uint32_t>& out) {
    for (const char* tail : {"", "0", "1", ".0", ".1", "0.0", ".0.0", "0.0.0", ".0.0.0", "5.6.7"}) {
        const std::string text = std::string(key) + tail;
        in_addr a{};
        if (text.size() <= 15 && inet_pton(AF_INET, text.c_str(), &a) == 1) out.push_back(ntohl(a.s_addr));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    server::BlacklistParser whole;
    whole.Feed(text, size);
    const std::vector<BlacklistRule> rules = whole.Finish();

    server::BlacklistParser pieces;
    for (size_t at = 0, step = 1; at < size; at += step, step = step * 2 + 1) {
        pieces.Feed(text + at, std::min(step, size - at));
    }
    const std::vector<BlacklistRule> again = pieces.Finish();
    if (again.size() != rules.size()) Fail("split changed the rule count", "");

    std::vector<std::uint32_t> addresses;
    if (size >= 4) addresses.push_back(data[0] << 24 | data[1] << 16 | data[2] << 8 | data[3]);
    for (size_t i = 0; i < rules.size(); ++i) {
        const BlacklistRule& r = rules[i];
        if (r.line != again[i].line || r.key != again[i].key) Fail("split changed a rule", r.line);
        if (r.line.size() > server::kBlacklistLineChars) Fail("line too long", r.line);
        if (r.line.find_first_of(std::string_view("\n\t\0", 3)) != std::string::npos) {
            Fail("line holds a line feed, tab or NUL", r.line);
        }
        if (r.line.find_first_not_of(" \r") == std::string::npos) Fail("blank line kept", r.line);
        if (r.line.front() == '#') Fail("comment kept", r.line);
        const std::string_view key = KeyOf(r.line);
        if (key.substr(0, server::kBlacklistKeyChars + 1) != r.key) Fail("key differs from the line's", r.line);
        AddressesOf(key, addresses);
    }
    const server::CBlacklist list(rules);
    for (const std::uint32_t a : addresses) {
        const std::string dotted = Dotted(a);
        const BlacklistRule* expected = nullptr;
        for (const auto& r : rules) {
            const bool text = TextMatches(KeyOf(r.line), dotted);
            if (server::RuleMatches(r, dotted) != text) Fail("match differs from the text rule", r.line + " / " + dotted);
            if (text && !expected) expected = &r;
        }
        const BlacklistRule* found = list.Find(htonl(a));
        if (found == nullptr ? expected != nullptr
                             : expected == nullptr || found->line != expected->line) {
            Fail("first matching rule not found", dotted);
        }
    }
    return 0;
}
