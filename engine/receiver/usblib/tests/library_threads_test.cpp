// Where the library's threads meet: the backend's event thread delivering arrivals, the
// library's arrival thread, and callers on several threads.

#include <gtest/gtest.h>

#include <thread>

#include "engine/receiver/usblib/tests/library_fixture.h"

namespace tolvaneusb {
namespace {

// The fixture as it is, under a name of its own.
class LibraryThreads : public testing::LibraryTest {};

TEST_F(LibraryThreads, DownloadsWaitForTheArrivalAndFreeJoinsTheWatcher) {
    // Two simulated receivers, each of which re-arrives after its firmware starts.
    Start(2);
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(table_.Open(), 1);
        // Each download must wait for the receiver's re-arrival in every round, or the next Open
        // fails.
        ASSERT_EQ(table_.FirmwareDownload(nullptr), 0) << round;
        ASSERT_EQ(table_.Close(), 1);
    }
    TolvaneSlotRecord records[8];
    int count = 8;
    // Both receivers are still listed after three open, download and close rounds.
    EXPECT_EQ(tolvaneusb::EnumDevices(records, &count, 1), 2);
    // Free returns 1 here while the arrival thread runs; TearDown calls it again afterwards.
    EXPECT_EQ(LibraryFree(), 1);
}

TEST_F(LibraryThreads, CommandsFromSeveralThreadsKeepTheirReplies) {
    Start();
    OpenLoaded();
    // The expected reply word is block bytes 1 to 4 read lowest first, so a reply handed to the
    // wrong thread carries the other tag.
    auto worker = [this](std::uint8_t tag, int& mismatches) {
        for (int i = 0; i < 200; ++i) {
            // Byte 0 stays 0 so the stream flag is never set.
            const std::uint8_t block[5] = {0, tag, static_cast<std::uint8_t>(i), tag, tag};
            const auto word = static_cast<std::uint32_t>(table_.Sio(block, 5));
            const std::uint32_t want = tag | (static_cast<std::uint32_t>(i & 0xFF) << 8) |
                                       (static_cast<std::uint32_t>(tag) << 16) |
                                       (static_cast<std::uint32_t>(tag) << 24);
            // Mismatches are counted and checked after the join.
            if (word != want) ++mismatches;
        }
    };
    int bad1 = 0;
    int bad2 = 0;
    // std::ref is needed because std::thread copies its arguments.
    std::thread a(worker, std::uint8_t{0x11}, std::ref(bad1));
    std::thread b(worker, std::uint8_t{0x22}, std::ref(bad2));
    a.join();
    b.join();
    EXPECT_EQ(bad1, 0);
    EXPECT_EQ(bad2, 0);
}

}  // namespace
}  // namespace tolvaneusb
