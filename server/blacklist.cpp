#include "server/blacklist.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace server {

namespace {

// An address from network order (as sockaddr_in holds it) to host order.
constexpr std::uint32_t HostOrder(std::uint32_t address) {
    if constexpr (std::endian::native == std::endian::big) return address;
    return address >> 24 | (address >> 8 & 0xFF00u) | (address << 8 & 0xFF0000u) | address << 24;
}

// Fills mask and value from the key, or leaves the rule unusable when no dotted address can
// begin with the key at an octet boundary.
void CompileKey(std::string_view key, BlacklistRule& rule) {
    if (key.size() > kBlacklistKeyChars) return;
    std::uint32_t value = 0;
    int octets = 0;
    std::size_t pos = 0;
    while (pos < key.size()) {
        const std::size_t start = pos;
        unsigned octet = 0;
        while (pos < key.size() && pos - start < 4 && key[pos] >= '0' && key[pos] <= '9') {
            octet = octet * 10 + static_cast<unsigned>(key[pos] - '0');
            ++pos;
        }
        const std::size_t digits = pos - start;
        // A dotted address writes each octet in 1 to 3 digits without a leading zero.
        if (digits == 0 || digits > 3 || octet > 255 || (digits > 1 && key[start] == '0')) return;
        value = value << 8 | octet;
        if (++octets > 4) return;
        if (pos == key.size()) break;
        if (key[pos] != '.' || octets == 4) return;
        ++pos;
    }
    rule.mask = octets == 0 ? 0u : ~0u << (32 - 8 * octets);
    rule.value = octets == 0 ? 0u : value << (32 - 8 * octets);
    rule.usable = true;
}

}  // namespace

BlacklistRule MakeBlacklistRule(std::string line) {
    for (char& c : line) {
        if (c == '\t') c = ' ';
    }
    // The first run of blanks shrinks to one blank.
    if (const auto first = line.find(' '); first != std::string::npos) {
        const auto end = line.find_first_not_of(' ', first);
        const auto stop = end == std::string::npos ? line.size() : end;
        line.erase(first + 1, stop - first - 1);
    }
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();

    BlacklistRule rule;
    const auto keyStart = line.find_first_not_of(' ');
    std::string_view key;
    if (keyStart != std::string::npos) {
        key = std::string_view(line).substr(keyStart);
        key = key.substr(0, key.find_first_of(" *x"));
    }
    CompileKey(key, rule);
    rule.line = std::move(line);
    return rule;
}

void BlacklistParser::Feed(const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const char c = bytes[i];
        if (c == '\n') {
            EndLine();
        } else if (!dropping_) {
            if (c == '\0' || line_.size() == kBlacklistLineChars) {
                dropping_ = true;
            } else {
                line_.push_back(c);
            }
        }
    }
}

void BlacklistParser::EndLine() {
    const bool comment = !line_.empty() && line_.front() == '#';
    const bool blank = line_.find_first_not_of(" \t\r") == std::string::npos;
    if (!comment && !blank) rules_.push_back(MakeBlacklistRule(std::move(line_)));
    line_.clear();
    dropping_ = false;
}

std::vector<BlacklistRule> BlacklistParser::Finish() {
    EndLine();
    return std::exchange(rules_, {});
}

const BlacklistRule* CBlacklist::Find(std::uint32_t addressNetworkOrder) const {
    const std::uint32_t address = HostOrder(addressNetworkOrder);
    for (const auto& rule : rules_) {
        if (RuleMatches(rule, address)) return &rule;
    }
    return nullptr;
}

std::shared_ptr<const CBlacklist> LoadBlacklistFile(const std::filesystem::path& path) {
    BlacklistParser parser;
    if (!path.empty()) {
        if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
            char buffer[16384];
            std::size_t got;
            while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) parser.Feed(buffer, got);
            std::fclose(file);
        }
    }
    return std::make_shared<const CBlacklist>(parser.Finish());
}

std::filesystem::path DefaultBlacklistPath() {
    std::filesystem::path data;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && std::filesystem::path(xdg).is_absolute()) {
        data = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        data = std::filesystem::path(home) / ".local" / "share";
    } else {
        return {};
    }
    return data / "tolvane" / "blacklist.txt";
}

CBlacklistStore::CBlacklistStore() : list_(std::make_shared<const CBlacklist>()) {}

int CBlacklistStore::ReadBlacklist(const std::filesystem::path& path) {
    auto fresh = LoadBlacklistFile(path);
    const int count = static_cast<int>(fresh->RuleCount());
    std::shared_ptr<const CBlacklist> old;
    {
        std::lock_guard<std::mutex> hold(lock_);
        old = std::exchange(list_, std::move(fresh));
    }
    return count;  // the old list is freed here, outside the lock, unless a reader holds it
}

std::shared_ptr<const CBlacklist> CBlacklistStore::Current() const {
    std::lock_guard<std::mutex> hold(lock_);
    return list_;
}

std::optional<std::string> CBlacklistStore::FindBlacklistRule(std::uint32_t addressNetworkOrder) const {
    const auto list = Current();
    if (const BlacklistRule* rule = list->Find(addressNetworkOrder)) return rule->line;
    return std::nullopt;
}

}  // namespace server
