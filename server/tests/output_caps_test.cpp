#include "server/output_caps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using server::CapsOfServerMode;
using server::CDataBudget;
using server::CLineRateCap;

TEST(OutputCaps, EachServerModeHasItsFloorsAndBudget) {
    struct Case {
        int mode;
        std::int64_t mainUs, secUs, bytesPerSecond;
    };
    const Case kCases[] = {
        {0, 8192, 49000, 250000},   // LAN, 2 Mbit/s
        {1, 25600, 80000, 37500},   // ADSL, 300 kbit/s
        {2, 51200, 125000, 15000},  // GPRS, 120 kbit/s
        {3, 51200, 125000, 15000},  // unknown modes get the tightest caps
        {-1, 51200, 125000, 15000},
    };
    for (const Case& c : kCases) {
        const auto caps = CapsOfServerMode(c.mode);
        EXPECT_EQ(caps.mainIntervalUs, c.mainUs) << c.mode;
        EXPECT_EQ(caps.secIntervalUs, c.secUs) << c.mode;
        EXPECT_EQ(caps.bytesPerSecond, c.bytesPerSecond) << c.mode;
    }
}

TEST(OutputCaps, LineCapHoldsTheRateAndToleratesJitter) {
    struct Case {
        std::int64_t offeredEveryUs;  // lines offered this often
        std::int64_t jitterUs;        // every other line this much early
        std::int64_t intervalUs;
        int expected;  // lines let through in 10 s
    };
    const Case kCases[] = {
        {1000, 0, 8200, 1220},     // a client's 1 ms interval, held to 8.2 ms
        {0, 0, 8200, 1},           // a burst at one instant: only the first
        {8200, 0, 8200, 1220},     // at the floor: every line
        {8200, 3000, 8200, 1220},  // lines 3 ms early now and then are not lost
        {50000, 0, 8200, 200},     // slower than the floor: every line
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.offeredEveryUs << " " << c.jitterUs);
        CLineRateCap cap;
        int passed = 0;
        const std::int64_t spanUs = 10000000;
        const int offers =
            c.offeredEveryUs == 0 ? 1000 : static_cast<int>(spanUs / c.offeredEveryUs);
        for (int k = 0; k < offers; ++k) {
            const std::int64_t t = k * c.offeredEveryUs - (k % 2 == 1 ? c.jitterUs : 0);
            passed += cap.Admit(t, c.intervalUs) ? 1 : 0;
        }
        EXPECT_NEAR(passed, c.expected, 2);
        // Never more than the span allows, plus two.
        EXPECT_LE(passed, spanUs / c.intervalUs + 2);
    }
}

// Lines at exactly the interval's rate, as a LAN client asks for them (8.192 ms), each
// delayed as a busy machine delays the worker that makes them: none is lost while the delays
// stay within the credit, a burst after a longer stall passes only as far as the credit
// goes, and no second ever holds more than a regular stream at the interval puts into one.
TEST(OutputCaps, LineCapCarriesCreditForLateLinesAndHoldsEverySecond) {
    constexpr std::int64_t kIntervalUs = 8192;
    constexpr int kLines = 2441;         // 20 s
    constexpr int kMostInASecond = 123;  // ceil(1 s / 8.192 ms)
    struct Case {
        const char* name;
        std::int64_t (*delayUs)(int line);
        int lostAtMost;
    };
    const Case kCases[] = {
        {"on time", [](int) -> std::int64_t { return 0; }, 0},
        // Late by most of an interval, so the next line comes close behind.
        {"every fourth late", [](int k) -> std::int64_t { return k % 4 == 3 ? 7000 : 0; }, 0},
        {"late by up to three intervals",
         [](int k) -> std::int64_t { return k == 0 ? 0 : (k * 7919) % 25000; }, 0},
        // Every 100th line starts a stall of ten intervals, whose frames then come in one
        // burst: the credit passes part of it, and the second's limit may cost as much
        // again, but never more lines than the stalls held up.
        {"stalls of ten intervals",
         [](int k) -> std::int64_t {
             return k % 100 > 0 && k % 100 < 10 ? (10 - k % 100) * kIntervalUs : 0;
         },
         24 * 10},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CLineRateCap cap;
        std::vector<std::int64_t> passed;
        for (int k = 0; k < kLines; ++k) {
            const std::int64_t t = k * kIntervalUs + c.delayUs(k);
            if (cap.Admit(t, kIntervalUs)) passed.push_back(t);
        }
        EXPECT_GE(static_cast<int>(passed.size()), kLines - c.lostAtMost);
        std::size_t most = 0;
        for (std::size_t i = 0, j = 0; i < passed.size(); ++i) {
            while (j < passed.size() && passed[j] < passed[i] + CLineRateCap::kSecondUs) ++j;
            most = std::max(most, j - i);
        }
        EXPECT_LE(most, static_cast<std::size_t>(kMostInASecond));
    }
    // A burst after a long stall passes only as far as the credit goes.
    CLineRateCap cap;
    int burst = 0;
    EXPECT_TRUE(cap.Admit(0, kIntervalUs));
    for (int k = 0; k < 20; ++k) burst += cap.Admit(1000000, kIntervalUs) ? 1 : 0;
    EXPECT_EQ(burst, CLineRateCap::kCreditLines + 1);
}

TEST(OutputCaps, BudgetPassesOnlyWhatTheRateAllowsAndAudioGoesIntoDebt) {
    CDataBudget budget;
    budget.SetRate(15000);  // GPRS
    EXPECT_EQ(budget.Reserve(), CDataBudget::kLargestDatagram);
    // Lines of 1000 bytes offered every ms for 10 s: about 15 kB/s pass.
    std::int64_t passed = 0;
    for (std::int64_t t = 0; t < 10000000; t += 1000) {
        if (budget.TakeIfRoom(t, 1000)) passed += 1000;
    }
    EXPECT_LE(passed, 15000 * 10 + budget.Reserve());
    EXPECT_GE(passed, 15000 * 10 - 1000);

    // Audio beyond the budget is taken anyway; lines wait until the debt is paid.
    CDataBudget audio;
    audio.SetRate(15000);
    audio.Take(0, 20000);
    EXPECT_FALSE(audio.TakeIfRoom(0, 100));
    // The debt is at most one reserve: after (8200 + 100) / 15000 s a 100-byte line passes.
    EXPECT_FALSE(audio.TakeIfRoom(500000, 100));
    EXPECT_TRUE(audio.TakeIfRoom(560000, 100));

    // A larger rate gives a quarter second of reserve; a clock that steps back refills
    // nothing.
    CDataBudget lan;
    lan.SetRate(250000);
    EXPECT_EQ(lan.Reserve(), 62500);
    lan.Take(0, 0);  // the clock starts at the first call
    EXPECT_TRUE(lan.TakeIfRoom(1000000, 62500));
    EXPECT_FALSE(lan.TakeIfRoom(500000, 1));
    EXPECT_TRUE(lan.TakeIfRoom(1000004, 1));
}

}  // namespace
