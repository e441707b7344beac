#pragma once

// The server's blacklist: "blacklist.txt" in the data folder, one rule per line.
//
// The file is read line by line. A line whose first character is "#" is a comment, however
// long; blank lines are skipped (a blank rule would refuse every client). A rule line holds at
// most kBlacklistLineChars characters, its trailing carriage returns not counted: a longer one
// is no rule (cut, "10.0.0.15..." could become "10.0.0.1"), so it is skipped, and the read
// says so. So is a rule line that holds a NUL byte, which no one types: the file is damaged or
// in another encoding there, and neither the text before the NUL nor the text after it is
// surely the rule its owner wrote. Tabs become blanks, the first run of blanks shrinks to one
// blank and trailing carriage returns go. The rule's key is its text after leading blanks up
// to the first blank, "*", "x" or the end of the line, and the rule refuses every peer whose
// dotted address begins with the key, as text:
//   "10.0.0.7"            10.0.0.7, and 10.0.0.70 to 10.0.0.79 as well;
//   "192.168." "10.0.0.*" every address whose first octets are those;
//   "10.1" "10.1*"        10.1.x.x, 10.12.x.x, 10.100.x.x, ...;
//   "*" or "x..."         every address.
// A key of more than kBlacklistKeyChars characters matches nothing. The first matching rule
// in file order wins. Only IPv4 peers are matched.
//
// A loaded list never changes: a reload builds a new list and swaps it in, so a connection
// being checked during a reload sees the old list or the new one, whole.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server {

// Characters of a rule line at most.
constexpr std::size_t kBlacklistLineChars = 126;
// A key of more characters than this matches no address ("255.255.255.255" has 15).
constexpr std::size_t kBlacklistKeyChars = 15;

struct BlacklistRule {
    std::string line;  // the rule as the log shows it, at most kBlacklistLineChars
    std::string key;   // what a refused peer's dotted address begins with
};

// Whether a rule matches a dotted IPv4 address.
inline bool RuleMatches(const BlacklistRule& rule, std::string_view dottedAddress) {
    return rule.key.size() <= kBlacklistKeyChars && dottedAddress.starts_with(rule.key);
}

// The rule a line of the file gives (after comment and blank-line skipping, see above).
BlacklistRule MakeBlacklistRule(std::string line);

// Splits file bytes into rules. Feed may be called with any split of the bytes; Finish
// takes the last line when it has no line feed.
class BlacklistParser {
public:
    void Feed(const char* bytes, std::size_t count);
    std::vector<BlacklistRule> Finish();

    // Rule lines skipped as longer than kBlacklistLineChars so far, and the number of the
    // first of them (counted from 1).
    std::size_t LongLines() const { return longLines_; }
    std::size_t FirstLongLine() const { return firstLongLine_; }
    // Rule lines no longer than that skipped as holding a NUL byte, and the first of them.
    std::size_t NulLines() const { return nulLines_; }
    std::size_t FirstNulLine() const { return firstNulLine_; }

private:
    void AddToLine(const char* bytes, std::size_t count);
    void EndLine();

    std::vector<BlacklistRule> rules_;
    // The line so far: its first kBlacklistLineChars + 1 characters, which is all a rule line
    // can use.
    std::string line_;
    std::size_t lineChars_ = 0;    // characters of the line read, dropped ones too
    std::size_t trailingCrs_ = 0;  // of them, the carriage returns at its end so far
    bool comment_ = false;         // the line begins with "#"
    bool nul_ = false;             // the line holds a NUL byte
    std::size_t lineNumber_ = 1;   // of the line being read
    std::size_t longLines_ = 0;
    std::size_t firstLongLine_ = 0;
    std::size_t nulLines_ = 0;
    std::size_t firstNulLine_ = 0;
};

// An immutable list of rules.
class CBlacklist {
public:
    CBlacklist() = default;
    explicit CBlacklist(std::vector<BlacklistRule> rules) : rules_(std::move(rules)) {}

    // The first rule that matches the address (network order, as in sockaddr_in), or none.
    const BlacklistRule* Find(std::uint32_t addressNetworkOrder) const;
    std::size_t RuleCount() const { return rules_.size(); }
    const std::vector<BlacklistRule>& Rules() const { return rules_; }

private:
    std::vector<BlacklistRule> rules_;
};

// The largest part of a blacklist file read: some hundred thousand rules. A longer file is read
// up to the last line end within it, and the rest is left unread: a rule cut at the bound
// could read as another rule ("10.0.0.15" cut to "10.0.0.1").
constexpr std::uint64_t kMaxBlacklistBytes = std::uint64_t{4} << 20;

// What a read of a blacklist file left out, for the log and the settings dialog.
struct BlacklistNote {
    enum class Read {
        kWhole,    // the whole file, or no file (missing, or the blacklist switched off)
        kPart,     // the whole lines of its first kMaxBlacklistBytes, the rest not
        kNothing,  // not a regular file, a dangling link, unreadable, or no whole line
                   // within the bound
    };
    Read read = Read::kWhole;
    // Names the file and says what was left out and why; empty when the read was whole.
    std::string why;
    // The log's line on rule lines skipped as too long, naming the file and the first of them
    // ("Blacklist line skipped: line 7 of ... is longer than 126 characters"); empty when
    // none was.
    std::string longLines;
    // The same for rule lines skipped as holding a NUL byte ("Blacklist line skipped: line 2
    // of ... holds a NUL byte").
    std::string nulLines;
};

// Reads a blacklist file. A name that does not exist gives an empty list (the blacklist
// switched off is read from an empty path), and so does one that is not a regular file, which
// is never read (a FIFO is never waited on), or a link to nothing; note, when given, then
// says so.
std::shared_ptr<const CBlacklist> LoadBlacklistFile(const std::filesystem::path& path,
                                                    BlacklistNote* note = nullptr);

// "blacklist.txt" in the data folder, $XDG_DATA_HOME/tolvane ($HOME/.local/share/tolvane when
// the variable is unset or not absolute); empty when no home folder is known.
std::filesystem::path DefaultBlacklistPath();

// The server's current blacklist: readers on the accept thread, reloads from the settings.
class CBlacklistStore {
public:
    CBlacklistStore();

    // Reads the file and swaps the new list in; returns the number of rules read, for the
    // log line, and sets note as LoadBlacklistFile does.
    int ReadBlacklist(const std::filesystem::path& path, BlacklistNote* note = nullptr);

    // The line of the first rule that refuses an address (network order), or none. The line
    // is a copy, so a reload meanwhile cannot pull it away.
    std::optional<std::string> FindBlacklistRule(std::uint32_t addressNetworkOrder) const;

    std::shared_ptr<const CBlacklist> Current() const;

private:
    mutable std::mutex lock_;  // guards the pointer only; the list it points to never changes
    std::shared_ptr<const CBlacklist> list_;
};

}  // namespace server
