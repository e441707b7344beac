/*
 * Reads blacklist text into rules and matches IPv4 peers against them. BlacklistParser takes bytes
 * in pieces of any size through Feed and, at each line end, keeps a rule from a line that is not a
 * comment, not too long, holds no NUL and is not blank, counting long and NUL lines and
 * remembering the first of each. LoadBlacklistFile reads at most the bound plus one byte, feeds
 * only whole lines, and reports in a BlacklistNote what it left out. CBlacklistStore swaps in a
 * freshly loaded list under its mutex and hands out shared pointers, so a lookup keeps the list it
 * started with while another is read.
 */
#include "server/blacklist.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/net/ipv4.h"
#include "platform/regular_file.h"

namespace server {

// Tabs become blanks, the first run of blanks shrinks to one and line ends are cut: "10.1.2.*\tbad
// host\r" becomes "10.1.2.* bad host" with key "10.1.2.".
BlacklistRule MakeBlacklistRule(std::string line) {
    for (char& c : line) {
        if (c == '\t') c = ' ';
    }
    // The first run of blanks shrinks to one blank.
    if (const auto first = line.find(' '); first != std::string::npos) {
        const auto end = line.find_first_not_of(' ', first);
        const auto stop = end == std::string::npos ? line.size() : end;
        // For "a   b": first 1, stop 4, so two blanks go and "a b" is left.
        line.erase(first + 1, stop - first - 1);
    }
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();

    BlacklistRule rule;
    const auto keyStart = line.find_first_not_of(' ');
    if (keyStart != std::string::npos) {
        const std::string_view rest = std::string_view(line).substr(keyStart);
        // One character beyond the longest key that matches is enough to tell it matches none.
        rule.key = rest.substr(0, std::min(rest.find_first_of(" *x"), kBlacklistKeyChars + 1));
    }
    rule.line = std::move(line);
    return rule;
}

// A line may end in a later Feed: its part before the '\n' waits in line_, so one piece or many
// give the same rules.
void BlacklistParser::Feed(const char* bytes, std::size_t count) {
    while (count > 0) {
        const auto* end = static_cast<const char*>(std::memchr(bytes, '\n', count));
        const std::size_t part = end ? static_cast<std::size_t>(end - bytes) : count;
        AddToLine(bytes, part);
        if (!end) return;
        EndLine();
        bytes += part + 1;
        count -= part + 1;
    }
}

void BlacklistParser::AddToLine(const char* bytes, std::size_t count) {
    if (count == 0) return;
    // Only the line's first byte decides a comment; a '#' after blanks does not make one.
    if (lineChars_ == 0) comment_ = bytes[0] == '#';
    lineChars_ += count;
    // A comment's characters matter to nobody, however many there are.
    if (comment_) return;
    std::size_t crs = 0;
    while (crs < count && bytes[count - 1 - crs] == '\r') ++crs;
    // A piece of nothing but CRs extends the run from the piece before, so the run counts every CR
    // at the line's end however the bytes were split.
    trailingCrs_ = crs == count ? trailingCrs_ + crs : crs;
    if (line_.size() > kBlacklistLineChars) return;  // too long already: no rule, NUL or not
    // line_ holds at most one character past the limit, so a line at the limit keeps a trailing
    // '\r' that MakeBlacklistRule strips; further bytes are only counted in lineChars_.
    const std::size_t room = kBlacklistLineChars + 1 - line_.size();
    const std::size_t take = std::min(count, room);
    if (std::memchr(bytes, '\0', take) != nullptr) nul_ = true;
    line_.append(bytes, take);
}

void BlacklistParser::EndLine() {
    if (!comment_) {
        // Trailing CRs do not count toward the length. A long line is counted as long only, even
        // if it also holds a NUL.
        if (lineChars_ - trailingCrs_ > kBlacklistLineChars) {
            if (longLines_++ == 0) firstLongLine_ = lineNumber_;
        } else if (nul_) {
            if (nulLines_++ == 0) firstNulLine_ = lineNumber_;
        } else if (line_.find_first_not_of(" \t\r") != std::string::npos) {
            rules_.push_back(MakeBlacklistRule(std::move(line_)));
        }
    }
    line_.clear();
    lineChars_ = 0;
    trailingCrs_ = 0;
    comment_ = false;
    nul_ = false;
    // Every line, comments and blank ones included, advances the number, so the reported line
    // numbers match the file.
    ++lineNumber_;
}

std::vector<BlacklistRule> BlacklistParser::Finish() {
    // A last line without '\n' still ends; a file ending in '\n' adds nothing here. The counters
    // stay, so the note can be built after this call.
    if (lineChars_ > 0) EndLine();
    return std::exchange(rules_, {});
}

const BlacklistRule* CBlacklist::Find(std::uint32_t addressNetworkOrder) const {
    const std::string dotted = platform::Ipv4Text(addressNetworkOrder);
    for (const auto& rule : rules_) {
        // Rules are tried in file order and the first that matches is returned.
        if (RuleMatches(rule, dotted)) return &rule;
    }
    return nullptr;
}

std::shared_ptr<const CBlacklist> LoadBlacklistFile(const std::filesystem::path& path,
                                                    BlacklistNote* note) {
    BlacklistNote found;
    BlacklistParser parser;
    // One byte beyond the bound tells a longer file, and whether the bound ends a line.
    platform::FileRead read = platform::ReadRegularFileStart(path, kMaxBlacklistBytes + 1);
    if (!read.ok()) {
        // A link to nothing is no blacklist left out on purpose: its owner meant rules.
        if (read.status == platform::FileReadStatus::kMissing)
            read.why = platform::DanglingLink(path);
        // A failure that gives no reason leaves the note at its default; the list below is then
        // empty.
        if (!read.why.empty())
            found = {BlacklistNote::Read::kNothing, std::move(read.why), {}, {}};
    } else if (read.bytes.size() <= kMaxBlacklistBytes) {
        parser.Feed(read.bytes.data(), read.bytes.size());
    } else {
        const std::string bound = platform::ByteCountText(kMaxBlacklistBytes);
        const std::string larger = path.string() + " is larger than " + bound;
        // The line cut at the bound is left out whole, its pieces before the cut too.
        const std::size_t end = read.bytes.rfind('\n');
        if (end == std::string::npos) {
            found = {BlacklistNote::Read::kNothing,
                     larger + " and its first " + bound + " hold no line end",
                     {},
                     {}};
        } else {
            const auto lines =
                std::count(read.bytes.begin(),
                           read.bytes.begin() + static_cast<std::ptrdiff_t>(end) + 1, '\n');
            parser.Feed(read.bytes.data(), end + 1);
            found = {BlacklistNote::Read::kPart,
                     larger + ": its first " + std::to_string(lines) +
                         " lines were read, the rest of it was not",
                     {},
                     {}};
        }
    }
    // Built even when nothing was read, so the caller always gets a list.
    auto list = std::make_shared<const CBlacklist>(parser.Finish());
    // "Blacklist line skipped: line 7 of <file> is ...", or "Blacklist lines skipped: 3 lines
    // of <file> are ..., the first line 7"; empty for none.
    const auto skipped = [&path](std::size_t n, std::size_t first, const std::string& one,
                                 const std::string& many) {
        if (n == 0) return std::string();
        const std::string line = std::to_string(first);
        return n == 1 ? "Blacklist line skipped: line " + line + " of " + path.string() + " " + one
                      : "Blacklist lines skipped: " + std::to_string(n) + " lines of " +
                            path.string() + " " + many + ", the first line " + line;
    };
    const std::string chars = std::to_string(kBlacklistLineChars) + " characters";
    found.longLines = skipped(parser.LongLines(), parser.FirstLongLine(),
                              "is longer than " + chars, "are longer than " + chars);
    found.nulLines = skipped(parser.NulLines(), parser.FirstNulLine(), "holds a NUL byte",
                             "hold NUL bytes");
    if (note) *note = std::move(found);
    return list;
}

std::filesystem::path DefaultBlacklistPath() {
    std::filesystem::path data;
    // XDG_DATA_HOME counts only when absolute; an empty HOME is treated like none, and then there
    // is no default path.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && std::filesystem::path(xdg).is_absolute()) {
        data = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        data = std::filesystem::path(home) / ".local" / "share";
    } else {
        return {};
    }
    return data / "tolvane" / "blacklist.txt";
}

// Starting with an empty list means Current has a list to return before any file is read.
CBlacklistStore::CBlacklistStore() : list_(std::make_shared<const CBlacklist>()) {}

int CBlacklistStore::ReadBlacklist(const std::filesystem::path& path, BlacklistNote* note) {
    // The file is read before taking the lock, so lookups are not held up by the read.
    auto fresh = LoadBlacklistFile(path, note);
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
    // The line is copied while the shared pointer keeps the list alive, even if ReadBlacklist
    // swaps it meanwhile.
    if (const BlacklistRule* rule = list->Find(addressNetworkOrder)) return rule->line;
    return std::nullopt;
}

}  // namespace server
