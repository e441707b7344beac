/*
 * Checks that the stream wrappers answer 0 while the shared function table holds null entries, and
 * otherwise pass their arguments on to the table's functions and return their answers. A global
 * records what the fakes were given; the table is saved first and restored at the end, so later
 * tests find it unchanged.
 */
#include <gtest/gtest.h>

#include "engine/receiver/lib_functions.h"

namespace {

struct Seen {
    int transferBytes = 0;
    TolvaneStreamCallback callback = nullptr;
    void* context = nullptr;
    int stops = 0;
} g_seen;

int FakeStart(int transferBytes, TolvaneStreamCallback callback, void* context) {
    g_seen.transferBytes = transferBytes;
    g_seen.callback = callback;
    g_seen.context = context;
    return 1;
}
int FakeStop() {
    ++g_seen.stops;
    return 1;
}
int Callback(unsigned char*, void*) { return 0; }

TEST(LibStreamWrappers, ReturnZeroWhenEmptyAndPassTheArgumentsOn) {
    const LibFunctionTable saved = LibTable();
    LibTable().StartAsyncInput = nullptr;
    LibTable().StopAsyncInput = nullptr;
    // Both wrappers answer 0 here, before any fake is installed.
    EXPECT_EQ(LibStartAsyncInput(6144, Callback, &g_seen), 0);
    EXPECT_EQ(LibStopAsyncInput(), 0);

    LibTable().StartAsyncInput = FakeStart;
    LibTable().StopAsyncInput = FakeStop;
    EXPECT_EQ(LibStartAsyncInput(98304, Callback, &g_seen), 1);
    EXPECT_EQ(g_seen.transferBytes, 98304);
    EXPECT_EQ(g_seen.callback, &Callback);
    EXPECT_EQ(g_seen.context, &g_seen);
    EXPECT_EQ(LibStopAsyncInput(), 1);
    EXPECT_EQ(g_seen.stops, 1);
    LibTable() = saved;
}

}  // namespace
