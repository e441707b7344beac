/*
 * Each case runs in a new thread, which names itself and reads its name back. The main thread's
 * name is compared before and after, to show that only the calling thread changes. Names longer
 * than 15 characters come back cut to their first 15.
 */
#include "platform/thread_name.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

TEST(ThreadName, NamesOnlyTheCallingThreadAndKeepsFifteenCharacters) {
    struct NameCase {
        const char* given;
        const char* shown;
    };
    const NameCase kCases[] = {
        {"sim-bus", "sim-bus"},
        {"exactly-15-char", "exactly-15-char"},
        {"sixteen-chars-xx", "sixteen-chars-x"},
        {"a name far beyond what the kernel keeps", "a name far beyo"},
    };
    const std::string before = platform::CurrentThreadName();
    for (const auto& c : kCases) {
        std::string shown;
        std::thread worker([&] {
            platform::NameCurrentThread(c.given);
            shown = platform::CurrentThreadName();
        });
        worker.join();
        EXPECT_EQ(shown, c.shown) << c.given;
    }
    EXPECT_EQ(platform::CurrentThreadName(), before);
}

}  // namespace
