#include "server/blacklist.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using server::BlacklistNote;
using server::BlacklistParser;
using server::CBlacklistStore;
using server::LoadBlacklistFile;

std::uint32_t Ip(const char* dotted) {
    in_addr a{};
    EXPECT_EQ(inet_pton(AF_INET, dotted, &a), 1) << dotted;
    return a.s_addr;
}

std::vector<server::BlacklistRule> Parse(const std::string& text) {
    BlacklistParser parser;
    parser.Feed(text.data(), text.size());
    return parser.Finish();
}

// Does a one-rule list refuse the address?
bool Refuses(const std::string& ruleLine, const char* address) {
    const server::CBlacklist list(Parse(ruleLine + "\n"));
    return list.Find(Ip(address)) != nullptr;
}

struct MatchCase {
    const char* rule;
    const char* address;
    bool refused;
};
const MatchCase kMatchCases[] = {
    // A rule refuses every address that begins with its key, as text.
    {"192.168.", "192.168.0.1", true},
    {"192.168.", "192.168.100.7", true},
    {"192.168.", "10.192.168.1", false},
    {"10.0.0.*", "10.0.0.1", true},
    {"10.0.0.*", "10.0.0.255", true},
    {"10.0.0.*", "10.0.1.0", false},
    {"10.1", "10.1.0.1", true},
    {"10.1", "10.12.0.1", true},
    {"10.1", "10.2.0.1", false},
    // So a whole address also refuses the longer addresses it begins.
    {"10.0.0.1", "10.0.0.1", true},
    {"10.0.0.1", "10.0.0.10", true},
    {"10.0.0.1", "10.0.0.2", false},
    {"10.0.0.1 noisy neighbour", "10.0.0.1", true},
    // The key ends at a blank, a tab, "*" or "x".
    {"10.0.0.x", "10.0.0.9", true},
    {"10.0.*.5", "10.0.77.1", true},
    {"10.0.1*", "10.0.12.4", true},
    {"\t10.0.0.2\tcomment", "10.0.0.2", true},
    {" \t 172.16.", "172.16.5.5", true},
    // A key that begins with "*" or "x" is empty and refuses everyone.
    {"*", "1.2.3.4", true},
    {"  x", "255.255.255.255", true},
    // Keys no dotted address begins with.
    {"host.example", "10.0.0.1", false},
    {"-10.0.0.1", "10.0.0.1", false},
    {"010.0.0.1", "10.0.0.1", false},
    // Fifteen characters still match; sixteen match nothing.
    {"255.255.255.255", "255.255.255.255", true},
    {"255.255.255.255.", "255.255.255.255", false},
    {"1.1.1.1.........", "1.1.1.1", false},
};

TEST(Blacklist, KeysMatchAsTextPrefixesOfTheDottedAddress) {
    for (const auto& c : kMatchCases) {
        EXPECT_EQ(Refuses(c.rule, c.address), c.refused) << '"' << c.rule << "\" " << c.address;
    }
}

TEST(Blacklist, FirstMatchingRuleWinsAndIsReportedAsWritten) {
    const server::CBlacklist list(Parse("# office\n10.0.0.5\tthe printer\n10.0.\n*   everyone else\n"));
    ASSERT_EQ(list.RuleCount(), 3u);
    EXPECT_EQ(list.Find(Ip("10.0.0.5"))->line, "10.0.0.5 the printer");
    EXPECT_EQ(list.Find(Ip("10.0.3.5"))->line, "10.0.");
    EXPECT_EQ(list.Find(Ip("8.8.8.8"))->line, "* everyone else");
}

// A line is read whole: one that begins with "#" is a comment however long it is, and a rule
// line longer than 126 characters (its carriage returns at the end not counted) is no rule:
// it is skipped and counted, never cut into rules of its own.
TEST(Blacklist, ReaderSkipsCommentsBlankLinesAndRuleLinesTooLongForARule) {
    const std::string longComment = "#" + std::string(125, '-') + "127 is loopback: never block it";
    const std::string exact = "10.7.7.7 " + std::string(117, 'd');  // 126 characters
    const std::string tooLong = exact + "e";
    BlacklistParser parser;
    const std::string text = std::string("#10.0.0.1\r\n\r\n   \n\t\n") +  // lines 1-4
                             longComment + "\n" +                         // 5
                             "#" + std::string(1 << 20, '-') + "\n" +     // 6: 1 MiB of comment
                             tooLong + "\n" +                             // 7
                             "10.0.0.2\r\n 11.0.0.1\n" +                  // 8, 9
                             exact + "\r\r\n" +                           // 10
                             std::string(300, '8') + "\n" +               // 11
                             "12.0.0.1";                                  // 12, without a line feed
    parser.Feed(text.data(), text.size());
    const auto rules = parser.Finish();
    ASSERT_EQ(rules.size(), 4u);
    EXPECT_EQ(rules[0].line, "10.0.0.2");
    EXPECT_EQ(rules[1].line, " 11.0.0.1");  // a comment only when "#" comes first
    EXPECT_EQ(rules[2].line, exact);
    EXPECT_EQ(rules[3].line, "12.0.0.1");  // the last line needs no line feed
    EXPECT_EQ(parser.LongLines(), 2u);
    EXPECT_EQ(parser.FirstLongLine(), 7u);
    const server::CBlacklist list(rules);
    EXPECT_FALSE(list.Find(Ip("127.0.0.1")));
    EXPECT_TRUE(list.Find(Ip("10.7.7.7")));
    EXPECT_FALSE(list.Find(Ip("8.8.8.8")));
    EXPECT_FALSE(list.Find(Ip("10.0.0.1")));
}

TEST(Blacklist, ReaderTakesTheSameRulesWhateverTheSplitOfTheBytes) {
    const std::string text = "1.2.3.4 a\r\n#c" + std::string(200, '#') + "\n\n5.6.\t\tb\r\r\n" +
                             std::string(200, '7') + "\n" + std::string(126, '9') + "\r\n" +
                             std::string("7.\0" "7.\n", 6) + "8.*";
    BlacklistParser whole;
    whole.Feed(text.data(), text.size());
    const auto rules = whole.Finish();
    ASSERT_EQ(rules.size(), 4u);
    EXPECT_EQ(whole.LongLines(), 1u);
    EXPECT_EQ(whole.NulLines(), 1u);
    BlacklistParser parser;
    for (char c : text) parser.Feed(&c, 1);
    const auto split = parser.Finish();
    ASSERT_EQ(split.size(), rules.size());
    for (std::size_t i = 0; i < rules.size(); ++i) EXPECT_EQ(split[i].line, rules[i].line);
    EXPECT_EQ(parser.LongLines(), 1u);
    EXPECT_EQ(parser.FirstLongLine(), 5u);
    EXPECT_EQ(parser.NulLines(), 1u);
    EXPECT_EQ(parser.FirstNulLine(), 7u);
}

// A rule line that holds a NUL byte is no rule: neither what stands before the NUL nor what
// follows it need be the rule its owner wrote. It is skipped and counted, as a long line is;
// a comment stays a comment, and a long line is counted as long.
TEST(Blacklist, ReaderSkipsRuleLinesHoldingANul) {
    using namespace std::string_literals;
    BlacklistParser parser;
    const std::string text = "10.1.2.3\n"s +                      // 1
                             "\0" "127.0.0.1\n"s +                // 2
                             "10.0.0.3\0 hidden\r\n"s +           // 3
                             "#\0 a comment\n"s +                 // 4
                             std::string(130, '9') + "\0\n"s +    // 5
                             "\0\n"s +                            // 6
                             "1\0.\0" "2\0\n"s +                  // 7: two bytes a character
                             "10.4.4.4";                          // 8
    parser.Feed(text.data(), text.size());
    const auto rules = parser.Finish();
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].line, "10.1.2.3");
    EXPECT_EQ(rules[1].line, "10.4.4.4");
    EXPECT_EQ(parser.NulLines(), 4u);
    EXPECT_EQ(parser.FirstNulLine(), 2u);
    EXPECT_EQ(parser.LongLines(), 1u);
    const server::CBlacklist list(rules);
    for (const char* admitted : {"127.0.0.1", "10.0.0.3", "1.2.3.4", "12.0.0.1"})
        EXPECT_FALSE(list.Find(Ip(admitted))) << admitted;
}

class BlacklistFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-bl-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::filesystem::path Write(const std::string& text) {
        const auto path = folder_ / "blacklist.txt";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        return path;
    }
    std::filesystem::path folder_;
};

TEST_F(BlacklistFile, ReadsEveryRuleAndReturnsTheCount) {
    std::string text;
    for (int i = 0; i < 100; ++i) text += "10.0." + std::to_string(i) + ".\n";
    CBlacklistStore store;
    EXPECT_EQ(store.ReadBlacklist(Write(text)), 100);
    // The 65th rule and later ones are kept.
    EXPECT_EQ(store.FindBlacklistRule(Ip("10.0.99.1")).value_or(""), "10.0.99.");
    EXPECT_FALSE(store.FindBlacklistRule(Ip("10.0.100.1")));
}

TEST_F(BlacklistFile, AMissingFileOrEmptyPathGivesNoRules) {
    CBlacklistStore store;
    ASSERT_EQ(store.ReadBlacklist(Write("*\n")), 1);
    EXPECT_TRUE(store.FindBlacklistRule(Ip("127.0.0.1")));
    EXPECT_EQ(store.ReadBlacklist(folder_ / "missing.txt"), 0);
    EXPECT_FALSE(store.FindBlacklistRule(Ip("127.0.0.1")));
    ASSERT_EQ(store.ReadBlacklist(Write("*\n")), 1);
    EXPECT_EQ(store.ReadBlacklist({}), 0);  // the blacklist switched off
    EXPECT_FALSE(store.FindBlacklistRule(Ip("127.0.0.1")));
    EXPECT_EQ(LoadBlacklistFile(folder_)->RuleCount(), 0u);  // a folder is not a file
}

// A rule file that is not a regular file gives no rules at once and is named: /dev/zero is
// never read, a FIFO never waited on. So is a link to nothing, where a missing name is quiet.
TEST_F(BlacklistFile, ANameThatIsNotARegularFileGivesNoRulesAndIsNamed) {
    const std::filesystem::path fifo = folder_ / "fifo.txt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path dangling = folder_ / "dangling.txt";
    std::filesystem::create_symlink(folder_ / "gone.txt", dangling);
    const std::filesystem::path loop = folder_ / "loop.txt";
    std::filesystem::create_symlink(loop, loop);
    const struct {
        std::filesystem::path path;
        std::string why;
    } kCases[] = {
        {"/dev/zero", "/dev/zero is not a regular file (a character device)"},
        {fifo, fifo.string() + " is not a regular file (a FIFO)"},
        {dangling, dangling.string() + " is a link to " + (folder_ / "gone.txt").string() +
                       ", which does not exist"},
        {loop, loop.string() + " cannot be read (Too many levels of symbolic links)"},
        {folder_ / "missing.txt", ""},
    };
    for (const auto& c : kCases) {
        server::BlacklistNote note{BlacklistNote::Read::kPart, "stale", "stale", "stale"};
        EXPECT_EQ(LoadBlacklistFile(c.path, &note)->RuleCount(), 0u) << c.path;
        EXPECT_EQ(note.read,
                  c.why.empty() ? BlacklistNote::Read::kWhole : BlacklistNote::Read::kNothing);
        EXPECT_EQ(note.why, c.why);
        EXPECT_EQ(note.longLines, "");
        EXPECT_EQ(note.nulLines, "");
    }
}

// Rule lines skipped, too long for a rule or holding a NUL byte, are said once a read for
// each reason, however many there are: how many, and the first.
TEST_F(BlacklistFile, RuleLinesSkippedAreSaidOnceWithTheFirst) {
    const std::string tooLong = "10.0.0.1 " + std::string(200, 'x') + "\n";
    const std::string nul = std::string("\0" "127.0.0.1\n", 11);
    const std::string file = (folder_ / "blacklist.txt").string();
    const struct {
        std::string text;
        std::string longSaid;
        std::string nulSaid;
    } kCases[] = {
        {"10.0.0.2\n" + tooLong,
         "Blacklist line skipped: line 2 of " + file + " is longer than 126 characters",
         ""},
        {"#" + std::string(500, '#') + "\n\n" + tooLong + "10.0.0.2\n" + tooLong + tooLong,
         "Blacklist lines skipped: 3 lines of " + file +
             " are longer than 126 characters, the first line 3",
         ""},
        {"#" + std::string(500, '#') + "\n10.0.0.2\n", "", ""},
        {"10.1.2.3\n" + nul, "", "Blacklist line skipped: line 2 of " + file + " holds a NUL byte"},
        {nul + tooLong + "10.0.0.2\n" + nul + nul,
         "Blacklist line skipped: line 2 of " + file + " is longer than 126 characters",
         "Blacklist lines skipped: 3 lines of " + file + " hold NUL bytes, the first line 1"},
    };
    for (const auto& c : kCases) {
        BlacklistNote note;
        EXPECT_EQ(LoadBlacklistFile(Write(c.text), &note)->RuleCount(), 1u);
        EXPECT_EQ(note.read, BlacklistNote::Read::kWhole);
        EXPECT_EQ(note.longLines, c.longSaid);
        EXPECT_EQ(note.nulLines, c.nulSaid);
    }
}

// A file over the bound gives the rules of its whole lines within it, and says the rest was
// not read. The line the bound cuts is left out whole: cut, "10.0.0.15" would read as
// "10.0.0.1", and a long line's pieces before the cut would be rules of their own.
TEST_F(BlacklistFile, AFileOverTheBoundGivesTheRulesOfItsWholeLinesWithinIt) {
    constexpr std::size_t kBound = server::kMaxBlacklistBytes;
    // "127.0.0.1", then comment lines up to `bytes` from the file's start.
    const auto upTo = [](std::size_t bytes) {
        std::string text = "127.0.0.1\n";
        while (text.size() + 64 + 2 <= bytes) text += "#" + std::string(62, '-') + "\n";
        text += "#" + std::string(bytes - text.size() - 2, '-') + "\n";
        return text;
    };
    using Read = BlacklistNote::Read;
    const struct {
        const char* name;
        std::string text;
        std::vector<const char*> refused, admitted;
        Read read;
    } kCases[] = {
        {"the bound cuts a rule",
         upTo(kBound - 8) + "10.0.0.15\n10.0.0.2\n",
         {"127.0.0.1"},
         {"10.0.0.1", "10.0.0.15", "10.0.0.2"},
         Read::kPart},
        {"the bound cuts a long line",
         upTo(kBound - 200) + "10.0.0.3 " + std::string(300, 'z') + "\n",
         {"127.0.0.1"},
         {"10.0.0.3"},
         Read::kPart},
        {"the bound ends a line",
         upTo(kBound - 8) + "10.0.0.7\n10.0.0.2\n",
         {"127.0.0.1", "10.0.0.7"},
         {"10.0.0.2"},
         Read::kPart},
        {"no line ends within the bound",
         std::string(kBound + 1, '1') + "\n7.7.7.7\n",
         {},
         {"11.1.1.1", "7.7.7.7"},
         Read::kNothing},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.text.size(), kBound);
        BlacklistNote note;
        const auto list = LoadBlacklistFile(Write(c.text), &note);
        EXPECT_EQ(list->RuleCount(), c.refused.size());
        for (const char* a : c.refused) EXPECT_TRUE(list->Find(Ip(a))) << a;
        for (const char* a : c.admitted) EXPECT_FALSE(list->Find(Ip(a))) << a;
        EXPECT_EQ(note.read, c.read);
        const std::string larger = (folder_ / "blacklist.txt").string() + " is larger than 4 MiB";
        EXPECT_EQ(note.why.rfind(larger, 0), 0u) << note.why;
        EXPECT_NE(note.why.find(c.read == Read::kPart ? " lines were read, the rest of it was not"
                                                      : "no line end"),
                  std::string::npos)
            << note.why;
    }
}

TEST_F(BlacklistFile, ReloadLeavesAListAlreadyTakenWhole) {
    CBlacklistStore store;
    store.ReadBlacklist(Write("10.\n"));
    const auto before = store.Current();
    store.ReadBlacklist(Write("11.\n"));
    EXPECT_TRUE(before->Find(Ip("10.1.1.1")));
    EXPECT_TRUE(store.FindBlacklistRule(Ip("11.1.1.1")));
    EXPECT_FALSE(store.FindBlacklistRule(Ip("10.1.1.1")));
}

TEST(BlacklistPath, IsInTheDataFolder) {
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", "/srv/data", 1);
    EXPECT_EQ(server::DefaultBlacklistPath(), "/srv/data/tolvane/blacklist.txt");
    setenv("XDG_DATA_HOME", "relative", 1);
    const char* home = std::getenv("HOME");
    if (home && *home) {
        EXPECT_EQ(server::DefaultBlacklistPath(),
                  std::filesystem::path(home) / ".local/share/tolvane/blacklist.txt");
    }
    if (old) {
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
}

}  // namespace
