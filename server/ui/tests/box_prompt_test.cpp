// The start-up's messages become message boxes of the right kind, and Retry is told apart.
#include <gtest/gtest.h>

#include <functional>

#include "platform/gui/testbench/fake_gui.h"
#include "server/ui/box_prompt.h"

namespace server::testing {
namespace {

using platform::gui::BoxButtons;
using platform::gui::BoxIcon;

// Each row calls one prompt method, sets the answer the box will give, and expects the method's
// result plus the box's buttons and icon. Only RetryCancel returns a result that depends on the
// answer: true for Retry, false for Cancel.
TEST(StartupPrompt, ShowsEachMessageAsItsKindOfBox) {
    const struct {
        std::function<bool(CBoxPrompt&)> show;
        int answer;
        bool result;
        BoxButtons buttons;
        BoxIcon icon;
    } rows[] = {
        {[](CBoxPrompt& p) { return p.RetryCancel(kReceiverNotFoundText); }, platform::gui::kIdRetry, true,
         BoxButtons::kRetryCancel, BoxIcon::kWarning},
        {[](CBoxPrompt& p) { return p.RetryCancel(kReceiverNotFoundText); }, platform::gui::kIdCancel, false,
         BoxButtons::kRetryCancel, BoxIcon::kWarning},
        {[](CBoxPrompt& p) { p.Warning(kDriversNotDetectedText); return false; }, platform::gui::kIdOk, false,
         BoxButtons::kOk, BoxIcon::kWarning},
        {[](CBoxPrompt& p) { p.Error(kFirmwareErrorText); return false; }, platform::gui::kIdOk, false,
         BoxButtons::kOk, BoxIcon::kError},
        {[](CBoxPrompt& p) { p.Message(kCpuNotSupportedText); return false; }, platform::gui::kIdOk, false,
         BoxButtons::kOk, BoxIcon::kNone},
    };
    for (const auto& r : rows) {
        // A new bench per row means boxes holds only the box this row shows; the answer is queued
        // before the call takes it.
        platform::gui::bench::FakeGui fake;
        fake.boxAnswers.push_back(r.answer);
        CBoxPrompt prompt;
        EXPECT_EQ(r.show(prompt), r.result);
        ASSERT_EQ(fake.boxes.size(), 1u);
        // Every kind of box carries the program's title as its caption and some text.
        EXPECT_EQ(fake.boxes[0].caption, kServerAppTitle);
        EXPECT_EQ(fake.boxes[0].buttons, r.buttons);
        EXPECT_EQ(fake.boxes[0].icon, r.icon);
        EXPECT_FALSE(fake.boxes[0].text.empty());
    }
}

}  // namespace
}  // namespace server::testing
