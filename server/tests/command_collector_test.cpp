/*
 * Tests that the collector cuts a byte stream into commands at each "=", whatever size the
 * receives come in, reports over-long text apart, and passes embedded NUL bytes through. A local
 * Feed helper slices the input into fixed-size pieces and gathers what the two callbacks hand
 * back. The same collector is fed more than once, so bytes left after the last "=" must carry over
 * from one call to the next. The remaining tests fix which command texts count as heavy and how
 * CCommandBudget spaces commands over a one-second window, with times given in milliseconds.
 */
#include "server/command_collector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using server::CCommandBudget;
using server::CCommandCollector;

struct Collected {
    std::vector<std::string> commands;
    std::vector<std::string> tooLong;
};

// Each piece is at most `piece` bytes, and the last may be shorter. The first callback takes
// finished commands and the second takes text ended as too long, so a test can check both lists
// apart.
Collected Feed(CCommandCollector& collector, const std::string& bytes, std::size_t piece) {
    Collected out;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        const std::string part = bytes.substr(at, piece);
        collector.Feed(
            reinterpret_cast<const std::uint8_t*>(part.data()), static_cast<int>(part.size()),
            [&](std::string_view t) { out.commands.emplace_back(t); },
            [&](std::string_view t) { out.tooLong.emplace_back(t); });
    }
    return out;
}

TEST(CCommandCollector, CutsCommandsWhateverTheReceivesLookLike) {
    const std::string stream = "1$34$=0$0$2=1$0$4=1$21$-130=";
    const std::vector<std::string> expected = {"1$34$", "0$0$2", "1$0$4", "1$21$-130"};
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{3}, std::size_t{7}, stream.size()}) {
        CCommandCollector collector;
        // The extra "1$3" has no "=" after it, so it must stay pending rather than come out as a
        // command, whichever piece size split it.
        const Collected out = Feed(collector, stream + "1$3", piece);
        EXPECT_EQ(out.commands, expected) << piece;
        EXPECT_TRUE(out.tooLong.empty());
        // Bytes after the last "=" wait for the next receive.
        EXPECT_EQ(collector.PendingChars(), 3);
        // The three pending bytes "1$3" joined with "4$" make "1$34$", which shows the held bytes
        // really are the start of the next command.
        EXPECT_EQ(Feed(collector, "4$=", 1).commands, std::vector<std::string>{"1$34$"});
    }
}

TEST(CCommandCollector, KeepsSixtyFiveCharactersAndStartsAnewAfterTheSixtySixth) {
    struct Case {
        int length;
        std::vector<std::string> commands;
        std::vector<std::string> tooLong;
    };
    const std::string a65(65, 'a');
    const Case cases[] = {
        {65, {a65}, {}},
        // The 66th character ends the command as too long and is dropped; "=" then ends an
        // empty one, which the table refuses.
        {66, {""}, {a65}},
        {70, {"bbbb"}, {a65}},
    };
    for (const Case& c : cases) {
        std::string text(65, 'a');
        text += std::string(static_cast<std::size_t>(c.length - 65), 'b');
        // With 70 characters the text is 65 'a', then 'X', then "bbbb", then "=": the 'X' ends a65
        // as too long and is dropped, and "bbbb=" gives the command "bbbb".
        if (c.length > 65) text[65] = 'X';
        CCommandCollector collector;
        const Collected out = Feed(collector, text + "=", 1);
        EXPECT_EQ(out.commands, c.commands) << c.length;
        EXPECT_EQ(out.tooLong, c.tooLong) << c.length;
    }
}

TEST(CCommandCollector, PassesAnEmbeddedNulThroughForTheTableToRefuse) {
    CCommandCollector collector;
    const std::string stream("1$0\0$3=", 7);
    const Collected out = Feed(collector, stream, stream.size());
    ASSERT_EQ(out.commands.size(), 1u);
    EXPECT_EQ(out.commands[0], std::string("1$0\0$3", 6));
}

TEST(IsHeavyCommand, NamesTheBitstreamLoadAndTheTransformReplans) {
    struct Case {
        const char* text;
        bool heavy;
    };
    // Going by these cases, only a first field "1" counts, and the second field must equal 27, 30
    // or 37 as a whole: "270" and "3" are not heavy.
    const Case cases[] = {{"1$27$16384$2$1024", true},
                          {"1$30$1024$1", true},
                          {"1$37$2", true},
                          {"1$37", true},
                          {"1$34$", false},
                          {"0$37$2", false},
                          {"1$3$7", false},
                          {"1$270$1", false},
                          {"", false}};
    for (const Case& c : cases) EXPECT_EQ(server::IsHeavyCommand(c.text), c.heavy) << c.text;
}

TEST(CCommandBudget, AppliesFiftyCommandsAndTwoHeavyOnesPerSecond) {
    CCommandBudget budget;
    std::int64_t retry = 0;
    // At time 0 both heavy turns are used, so a third heavy one at 500 must wait until the first
    // turn leaves the window, at 0 + 1000.
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(budget.TryTake(0, true, &retry));
    EXPECT_FALSE(budget.TryTake(500, true, &retry));
    EXPECT_EQ(retry, 1000);
    // Forty-eight light commands at 500 bring the total to 50, so at 999 the next must also wait
    // until 1000.
    for (int i = 2; i < 50; ++i) EXPECT_TRUE(budget.TryTake(500, false, &retry)) << i;
    EXPECT_FALSE(budget.TryTake(999, false, &retry));
    EXPECT_EQ(retry, 1000);
    // The first two turns (at 0) leave the window at 1000.
    EXPECT_TRUE(budget.TryTake(1000, true, &retry));
    EXPECT_TRUE(budget.TryTake(1000, false, &retry));
    // At 1000 the window still holds the 48 commands from 500 plus the two just taken, so the next
    // may come at 500 + 1000 = 1500.
    EXPECT_FALSE(budget.TryTake(1000, false, &retry));
    EXPECT_EQ(retry, 1500);
    budget.Reset();
    // Without Reset this would be refused, since the window holds 50 commands; after Reset it is
    // empty.
    EXPECT_TRUE(budget.TryTake(1000, true, &retry));
}

}  // namespace
