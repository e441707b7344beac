/*
 * Checks that a recording notifier keeps each caption and text in the order it was told them, and
 * that Clear empties the list.
 */
#include "engine/receiver/notifier.h"

#include <gtest/gtest.h>

namespace {

TEST(CRecordingNotifier, KeepsMessagesInOrderUntilCleared) {
    CRecordingNotifier notifier;
    notifier.Notify("Open Error", "first");
    notifier.Notify("WaveOut", "second");
    const auto messages = notifier.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].caption, "Open Error");
    EXPECT_EQ(messages[1].text, "second");
    notifier.Clear();
    EXPECT_TRUE(notifier.Messages().empty());
}

}  // namespace
